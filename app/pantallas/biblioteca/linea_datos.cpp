#include "pantallas/biblioteca/linea_datos.h"

#include <QFontMetrics>
#include <algorithm>

#include "entorno.h"
#include "pantallas/biblioteca/modelo_biblioteca.h"

namespace {

// Outside text: a line break would draw a second line.
std::optional<QString> enUnaLinea(const std::optional<QString>& texto) {
    if (!texto) return std::nullopt;
    QString una = *texto;
    una.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return una;
}

}  // namespace

LineaDatos::LineaDatos(const std::optional<QString>& artista, double duracion,
                       const QString& separador, const QFont& fuente, QColor color, QWidget* padre)
    : TextoCortado(ModeloBiblioteca::lineaDatos(enUnaLinea(artista), duracion, separador), fuente,
                   color, padre),
      artista_(enUnaLinea(artista)),
      separador_(separador),
      largo_(formatoTiempo(duracion)) {}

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
