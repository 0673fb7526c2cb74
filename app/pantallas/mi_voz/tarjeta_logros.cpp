/*
 * Shows the whole achievement catalogue, marking which entries the history holds as earned. The
 * constructor sets up only an empty column; mostrar then clears it and builds the heading and one
 * row per entry, so the card keeps no copy of the data and has to be called again when the history
 * changes.
 */
#include "pantallas/mi_voz/tarjeta_logros.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "comun/escena.h"
#include "comun/iconos.h"
#include "l10n/idioma.h"
#include "pantallas/elementos_tarjeta.h"
#include "practica/historial.h"
#include "practica/logro.h"

using namespace elementos_tarjeta;

namespace {
const QColor kOro(255, 193, 77);
}

TarjetaLogros::TarjetaLogros(QWidget* padre) : QFrame(padre) {
    setObjectName(QStringLiteral("tarjetaLogros"));
    setProperty("tarjeta", true);
    capa_ = new QVBoxLayout(this);
    capa_->setContentsMargins(20, 18, 20, 18);
    capa_->setSpacing(12);
}

void TarjetaLogros::mostrar(const Historial& historial) {
    // Removes what an earlier call built; otherwise each refresh would add another heading and
    // list below the old one.
    vaciar(capa_);
    const std::vector<Logro> catalogo = kLogros();
    const auto& ganados = historial.logros();
    QLabel* titulo = encabezado(
        l10n::tr().logros(static_cast<int>(ganados.size()), static_cast<int>(catalogo.size())),
        this);
    titulo->setObjectName(QStringLiteral("tituloLogros"));
    capa_->addWidget(titulo);
    for (const Logro& l : catalogo) {
        // Earned achievements are looked up by id, while the texts come from the catalogue, so
        // rows follow catalogue order and not the order of earning.
        const bool ganado = ganados.find(l.id) != ganados.end();
        auto* fila = new QWidget(this);
        fila->setObjectName(QStringLiteral("logro_") + l.id);
        // Together with the object name, this lets a row be found and its state read without
        // examining the icon.
        fila->setProperty("ganado", ganado);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(14);
        auto* icono = new QLabel(fila);
        icono->setObjectName(QStringLiteral("icono"));
        // Both icons have the same size, so the text column starts at the same place in earned and
        // locked rows.
        const QIcon i = ganado ? iconos::icono(iconos::Forma::trofeo, 28, kOro)
                               : iconos::icono(iconos::Forma::candado, 28,
                                               QColor::fromRgba(Escena::color::pista));
        icono->setPixmap(i.pixmap(28, 28));
        h->addWidget(icono, 0, Qt::AlignTop);
        // Created without a parent: addLayout below hands it to the row's layout, which then owns
        // it.
        auto* v = new QVBoxLayout;
        v->setSpacing(2);
        QLabel* nombre = texto(Escena::RolTexto::tituloMedio, fila);
        nombre->setText(l.titulo);
        QLabel* descripcion =
            texto(Escena::RolTexto::cuerpoMedio, fila, Escena::color::sobreVariante);
        descripcion->setText(l.descripcion);
        v->addWidget(nombre);
        v->addWidget(descripcion);
        // The stretch of 1 gives the texts all the width the icon leaves free.
        h->addLayout(v, 1);
        capa_->addWidget(fila);
    }
}
