// The heat map of a take: one cell per reference phrase, as wide as the
// phrase is long, coloured by the stars the phrase earned.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "nucleo/resultado_frase.h"
#include "paquete/melodia.h"

class MapaCalor : public QWidget {
    Q_OBJECT
  public:
    struct Celda {
        int peso = 1;  // phrase duration in tenths of a second, at least 1
        QColor color;
        QString ayuda;  // the tooltip as plain text
        bool puntuada = false;
    };

    // The cells of `frases` in phrase order. A result belongs to a phrase
    // when their starts differ by less than 0.01 s; of several, the last one
    // in result order wins. `practica`: the tooltip of a scored cell ends
    // with the line "Toca para practicarla".
    static std::vector<Celda> celdas(const std::vector<FraseRef>& frases,
                                     const std::vector<ResultadoFrase>& resultados,
                                     const std::function<QString(int)>& textoFrase, bool practica);
    // The blend from 0xFFFF4F7B (0 stars) to 0xFF3EE6B5 (5 stars).
    static QColor colorEstrellas(int estrellas);
    // A tooltip text as Qt is made to show it: escaped and wrapped in markup,
    // so a lyric that looks like markup ("<img src=...>") shows as typed and
    // line breaks and double blanks survive.
    static QString ayudaHtml(const QString& texto);

    // `practicar` is called with a scored phrase's index when its cell is
    // tapped; without it, taps do nothing.
    MapaCalor(const std::vector<FraseRef>& frases, const std::vector<ResultadoFrase>& resultados,
              const std::function<QString(int)>& textoFrase, std::function<void(int)> practicar,
              QWidget* padre = nullptr);

    const std::vector<Celda>& celdas() const { return celdas_; }
    // Where cell `i` is drawn at the widget's present size.
    QRectF rectCelda(int i) const;
    // The cell under `punto`, if any.
    std::optional<int> celdaEn(QPointF punto) const;
    // The tooltip shown over cell `i` (rich text, see `ayudaHtml`).
    QString ayudaDe(int i) const { return ayudaHtml(celdas_.at(static_cast<size_t>(i)).ayuda); }

  protected:
    // One widget paints every cell: a song of hundreds of phrases would
    // otherwise make as many styled child widgets, and the dialog would open
    // slowly.
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    std::vector<Celda> celdas_;
    std::function<void(int)> practicar_;
    int pesoTotal_ = 0;
};
