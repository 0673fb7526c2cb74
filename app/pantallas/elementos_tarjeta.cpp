#include "pantallas/elementos_tarjeta.h"

#include <QLayout>
#include <QWidget>

namespace elementos_tarjeta {

QLabel* texto(Escena::RolTexto rol, QWidget* padre, std::optional<QRgb> color) {
    auto* l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    const Escena::EstiloTexto e = Escena::estilo(rol);
    l->setFont(e.fuente);
    if (color || e.color) {
        const QColor c = color ? QColor::fromRgba(*color) : *e.color;
        l->setStyleSheet(
            QStringLiteral("color: %1; background: transparent; border: none;").arg(c.name()));
    } else {
        l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    }
    return l;
}

QLabel* encabezado(const QString& titulo, QWidget* padre) {
    QLabel* l = texto(Escena::RolTexto::tituloGrande, padre);
    l->setText(titulo);
    return l;
}

void vaciar(QLayout* capa) {
    while (QLayoutItem* item = capa->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deleted later: the widget may be the button whose click is
            // rebuilding the card. Unparented now, so that lookups by name
            // find only the new widgets.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) vaciar(l);
        delete item;
    }
}

QString doblarAmpersand(QString texto) {
    return texto.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace elementos_tarjeta
