// The live pitch guide: the song's reference notes scroll from right to left
// under a fixed "now" line at a quarter of the width, with the singer's pitch
// drawn over them as a trail coloured by whether it is in tune.
//
// A painted view fed new values at each rebuild of the screen (`poner`); it
// keeps no per-frame widgets. The glows (golden notes, the now line) are
// blurred images cached by size: a note's width depends only on its length
// and the widget's width, so while the song plays nothing is blurred again.
#pragma once

#include <QHash>
#include <QImage>
#include <QWidget>
#include <optional>
#include <vector>

#include "nucleo/trama.h"
#include "paquete/melodia.h"

class GuiaTono : public QWidget {
    Q_OBJECT
  public:
    // Seconds shown before and after the now line.
    static constexpr double kAntes = 2.0;
    static constexpr double kDespues = 6.0;

    // The mapping of one drawing area: song seconds to x, MIDI pitch to y.
    struct Geometria {
        double ancho = 0, alto = 0;
        double pos = 0;
        double min = 48, max = 72;
        double x(double t) const { return (t - (pos - kAntes)) / (kAntes + kDespues) * ancho; }
        double y(double p) const { return alto - (p - min) / (max - min) * alto; }
        // Height of one semitone row, kept within 4..18 pixels.
        double fila() const;
    };

    explicit GuiaTono(QWidget* padre = nullptr);

    // The song's notes; the range is computed from all of them.
    void ponerNotas(std::vector<NotaRef> notas);
    // The values of one rebuild: the frame window, the song position in
    // seconds and the key shift in semitones. Asks for a repaint.
    void poner(const std::vector<Trama>& tramas, double pos, double tono);

    const std::vector<NotaRef>& notas() const { return notas_; }
    // The vertical range: lowest note + tono - 3 to highest note + tono + 3;
    // 48 to 72 without notes.
    double minimo() const;
    double maximo() const;
    Geometria geometria(QSizeF area) const;

    // The pitch at which a frame is drawn: none for an unvoiced frame or one
    // without a pitch above 0; otherwise the frame's pitch, folded by whole
    // octaves to within 6 semitones of its expected note (+ tono) when the
    // frame names a note of `notas`.
    static std::optional<double> tonoTrazo(const Trama& t, const std::vector<NotaRef>& notas,
                                           double tono);

    // The colour the widget fills its box with before painting.
    void ponerFondo(QColor fondo);

    // Paints the guide into `area` over what is there (also used for images
    // and benchmarks).
    void pintar(QPainter& p, const QRectF& area);

    QSize sizeHint() const override { return {800, 300}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    const QImage& brilloNota(int ancho, int alto);
    const QImage& brilloAhora(int alto);

    std::vector<NotaRef> notas_;
    double notaMin_ = 0, notaMax_ = 0;  // over all notes, before the key shift
    std::vector<Trama> tramas_;
    double pos_ = 0;
    double tono_ = 0;
    QColor fondo_ = Qt::black;
    // Blurred glow images by their bar size (width << 16 | height), and the
    // now line's by height. Bounded: cleared when a resize fills them.
    QHash<quint32, QImage> brillosNota_;
    QHash<int, QImage> brillosAhora_;
};
