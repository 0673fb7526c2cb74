// A layout that places its items left to right in rows that wrap at the
// available width, each row centred: the singing screen's controls panel.
#pragma once

#include <QLayout>
#include <QList>

class CapaFluida : public QLayout {
  public:
    CapaFluida(int espacioH, int espacioV, QWidget* padre = nullptr);
    ~CapaFluida() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override { return colocar(QRect(0, 0, ancho, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& r) override;

  private:
    // Places the visible items in `r` (or only measures); answers the height.
    int colocar(const QRect& r, bool aplicar) const;

    QList<QLayoutItem*> items_;
    int espacioH_, espacioV_;
};
