#include "pantallas/biblioteca/linea_datos.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "entorno.h"
#include "pantallas/biblioteca/modelo_biblioteca.h"

LineaDatos::LineaDatos(const std::optional<QString>& artista, double duracion,
                       const QString& separador, const QFont& fuente, QColor color, QWidget* padre)
    : QWidget(padre),
      duracion_(duracion),
      separador_(separador),
      largo_(formatoTiempo(duracion)),
      color_(color) {
    setFont(fuente);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (artista) {
        // Outside text: a line break would draw a second line.
        QString una = *artista;
        una.replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        artista_ = una;
    }
}

QString LineaDatos::texto() const {
    return ModeloBiblioteca::lineaDatos(artista_, duracion_, separador_);
}

QString LineaDatos::visible() const {
    if (!artista_) return largo_;
    const QFontMetrics fm = fontMetrics();
    // The artist gets what the separator and the length leave; when not even
    // its ellipsis fits, the length shows alone.
    const QString cola = separador_ + largo_;
    const QString artista =
        fm.elidedText(*artista_, Qt::ElideRight, std::max(0, width() - fm.horizontalAdvance(cola)));
    return artista.isEmpty() ? largo_ : artista + cola;
}

QSize LineaDatos::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(texto()), fm.height()};
}

QSize LineaDatos::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void LineaDatos::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, visible());
}
