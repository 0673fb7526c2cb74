// One compact row of the lyrics editor: the line's start, its text and four
// controls (listen from here, earlier, later, start here). Tapping the row
// elsewhere asks for the correction dialog. Its highlight fades in 200 ms.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;
struct Linea;

class FilaLinea : public QWidget {
    Q_OBJECT
  public:
    explicit FilaLinea(QWidget* padre = nullptr);

    // Shows the line's start (m:ss) and text, semi-bold when edited.
    void mostrar(const Linea& linea);
    // Whether the earlier and later arrows can still move the line.
    void permitir(bool antes, bool despues);
    void retraducir();
    // The background: transparent for none. A change fades over 200 ms.
    void resaltar(QColor color);
    QColor resalte() const { return destino_; }
    QString texto() const;

  Q_SIGNALS:
    void escuchar();
    void antes();
    void despues();
    void empezarAqui();
    void pulsada();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    // The line's text cut with an ellipsis to the width its label has.
    void cortarTexto();

    QLabel* inicio_;
    QLabel* texto_;
    QString completo_;  // the line's whole text
    QToolButton* escuchar_;
    QToolButton* antes_;
    QToolButton* despues_;
    QPushButton* empezar_;
    QVariantAnimation* fundido_;
    QColor actual_ = Qt::transparent;
    QColor destino_ = Qt::transparent;
};
