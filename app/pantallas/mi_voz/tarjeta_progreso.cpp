/*
 * Builds the progress card anew from a ProgresoVoz on each call of mostrar. The constructor makes
 * just the empty frame and its layout; mostrar empties that layout, adds the heading and then
 * either one line of text when there are no attempts or the figures and, with enough scores, the
 * chart. The chart pointer behind grafica() is reset on each rebuild, so a caller must ask for it
 * again after mostrar.
 */
#include "pantallas/mi_voz/tarjeta_progreso.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "comun/escena.h"
#include "l10n/idioma.h"
#include "pantallas/elementos_tarjeta.h"
#include "pantallas/mi_voz/grafica_puntos.h"

using namespace elementos_tarjeta;

namespace {

// A large bold number above its small label.
QWidget* cifra(int valor, const QString& etiqueta, const QString& nombre, QWidget* padre) {
    auto* w = new QWidget(padre);
    w->setObjectName(nombre);
    auto* v = new QVBoxLayout(w);
    // The right margin of 24 is what separates neighbouring figures, since the rows that hold them
    // have a spacing of 0.
    v->setContentsMargins(0, 0, 24, 0);
    v->setSpacing(0);
    auto* numero = new QLabel(QString::number(valor), w);
    numero->setObjectName(QStringLiteral("valor"));
    numero->setFont(Escena::cifra(28).fuente);
    QLabel* texto =
        elementos_tarjeta::texto(Escena::RolTexto::cuerpoPequeno, w, Escena::color::sobreVariante);
    texto->setObjectName(QStringLiteral("etiqueta"));
    texto->setWordWrap(false);
    texto->setText(etiqueta);
    v->addWidget(numero);
    v->addWidget(texto);
    return w;
}

}  // namespace

TarjetaProgreso::TarjetaProgreso(QWidget* padre) : QFrame(padre) {
    setObjectName(QStringLiteral("tarjetaProgreso"));
    setProperty("tarjeta", true);
    capa_ = new QVBoxLayout(this);
    capa_->setContentsMargins(20, 18, 20, 18);
    capa_->setSpacing(10);
}

void TarjetaProgreso::mostrar(const ProgresoVoz& p) {
    vaciar(capa_);
    // Reset before the early return below, so that grafica() gives null on both paths that build
    // no chart and does not keep pointing at the previous one.
    grafica_ = nullptr;
    const auto& t = l10n::tr();
    capa_->addWidget(encabezado(t.progreso(), this));
    if (p.intentos == 0) {
        QLabel* nada = texto(Escena::RolTexto::cuerpoGrande, this, Escena::color::sobreVariante);
        nada->setObjectName(QStringLiteral("sinIntentos"));
        nada->setText(t.aunNoHasCantadoNinguna());
        capa_->addWidget(nada);
        return;
    }
    // A row that wraps by itself is not worth a custom layout for at most
    // seven figures: two rows of at most four.
    auto* cifras = new QWidget(this);
    cifras->setObjectName(QStringLiteral("cifras"));
    auto* v = new QVBoxLayout(cifras);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    std::vector<QWidget*> lista{
        cifra(p.intentos, QStringLiteral("intentos"), QStringLiteral("cifraIntentos"), cifras),
        cifra(p.canciones, QStringLiteral("canciones"), QStringLiteral("cifraCanciones"), cifras),
        cifra(p.racha, t.diasSeguidosMejorRacha(), QStringLiteral("cifraRacha"), cifras),
        cifra(p.pasadas, t.pasadasPractica(), QStringLiteral("cifraPasadas"), cifras),
    };
    // A medal count of zero gets no figure, so the list holds between four and seven entries.
    if (p.oro > 0)
        lista.push_back(cifra(p.oro, QStringLiteral("oro"), QStringLiteral("cifraOro"), cifras));
    if (p.plata > 0)
        lista.push_back(
            cifra(p.plata, QStringLiteral("plata"), QStringLiteral("cifraPlata"), cifras));
    if (p.bronce > 0)
        lista.push_back(
            cifra(p.bronce, QStringLiteral("bronce"), QStringLiteral("cifraBronce"), cifras));
    QHBoxLayout* fila = nullptr;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        // Every fourth figure opens a row. With seven figures, i = 0 and i = 4 open rows; with
        // five, the second row holds just the last one.
        if (i % 4 == 0) {
            fila = new QHBoxLayout;
            fila->setSpacing(0);
            v->addLayout(fila);
        }
        fila->addWidget(lista[i]);
        // The stretch after the last figure of a row keeps the figures packed to the left. With
        // five figures it is added at i = 3 and again at i = 4, where the list ends.
        if (i % 4 == 3 || i + 1 == lista.size()) fila->addStretch();
    }
    capa_->addWidget(cifras);

    if (p.grafica.size() >= 2) {
        capa_->addSpacing(6);
        capa_->addWidget(encabezado(t.tusUltimasPuntuaciones(), this));
        grafica_ = new GraficaPuntos(this);
        grafica_->ponerTotales(p.grafica);
        capa_->addWidget(grafica_);
    }
}
