/*
 * Switches the TV server through the environment and shows its state. The constructor builds the
 * fixed widgets; reconstruir fills them from the server and makes the rows of paired TVs anew each
 * time. The user's turn of the switch goes to activar, which waits for the server, looks up the
 * local address if it is not known yet and then calls reconstruir. Until a first reconstruir has
 * stored the environment, the switch does nothing.
 */
#include "pantallas/ajustes/seccion_tele.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/escena.h"
#include "comun/iconos.h"
#include "comun/interruptor.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "fiesta/fiesta.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"
#include "pantallas/elementos_tarjeta.h"
#include "tele/servidor_tele.h"

SeccionTele::SeccionTele(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("seccionTele"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    auto* fila = new QWidget(this);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(16);
    auto* icono = new QLabel(fila);
    icono->setPixmap(
        iconos::icono(iconos::Forma::biblioteca, 24, QColor::fromRgba(Escena::color::sobreVariante))
            .pixmap(24, 24));
    h->addWidget(icono, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    titulo_ = piezasAjustes::texto(Escena::RolTexto::cuerpoGrande, fila);
    nota_ = piezasAjustes::nota(fila);
    textos->addWidget(titulo_);
    textos->addWidget(nota_);
    h->addLayout(textos, 1);
    interruptor_ = new Interruptor(fila);
    interruptor_->setObjectName(QStringLiteral("servirTele"));
    h->addWidget(interruptor_, 0, Qt::AlignVCenter);
    v->addWidget(fila);
    connect(interruptor_, &Interruptor::toggled, this, [this](bool on) {
        // vigilar has to run the lambda before it returns, as the parameter on is captured by
        // reference.
        if (!actualizando_) vigilar("ajustes.tele", [&] { activar(on); });
    });

    tarjeta_ = piezasAjustes::tarjeta(QStringLiteral("tarjetaTele"), this);
    auto* c = new QVBoxLayout(tarjeta_);
    c->setContentsMargins(16, 12, 16, 12);
    c->setSpacing(4);
    codigo_ = piezasAjustes::texto(Escena::RolTexto::tituloGrande, tarjeta_);
    codigo_->setObjectName(QStringLiteral("codigoTele"));
    direccion_ = piezasAjustes::texto(Escena::RolTexto::cuerpoMedio, tarjeta_);
    direccion_->setObjectName(QStringLiteral("direccionTele"));
    emparejadas_ = piezasAjustes::texto(Escena::RolTexto::tituloPequeno, tarjeta_);
    c->addWidget(codigo_);
    c->addWidget(direccion_);
    c->addSpacing(12);
    c->addWidget(emparejadas_);
    // The rows have a widget and a layout of their own, so that reconstruir can empty filas_
    // without touching the labels above.
    lista_ = new QWidget(tarjeta_);
    filas_ = new QVBoxLayout(lista_);
    filas_->setContentsMargins(0, 0, 0, 0);
    filas_->setSpacing(0);
    c->addWidget(lista_);
    v->addWidget(tarjeta_);
}

void SeccionTele::reconstruir(Entorno& entorno) {
    entorno_ = &entorno;
    const auto& tr = l10n::tr();
    titulo_->setText(tr.servirTele());
    nota_->setText(tr.servirTeleExplicacion());
    ServidorTele* t = entorno.tele();
    // The server counts as on only when it exists and has a port, which is why the port can be
    // dereferenced below.
    const bool on = t && t->puerto();
    {
        // Keeps setChecked from emitting toggled, which stands for a turn by the user.
        const QSignalBlocker b(interruptor_);
        interruptor_->setChecked(on);
    }
    tarjeta_->setVisible(on);
    if (!on) return;
    codigo_->setText(tr.codigoParaTele(t->codigo()));
    // Hidden until a lookup has delivered an address; then the line reads address, colon, port.
    direccion_->setVisible(ip_.has_value());
    if (ip_)
        direccion_->setText(tr.direccion(*ip_ + QLatin1Char(':') + QString::number(*t->puerto())));
    emparejadas_->setText(tr.telesEmparejadas());

    // takeAt hands the layout item over, so it is deleted here. Its widget goes through
    // deleteLater because this can run inside the clicked handler of a button in that very row,
    // which must live until the handler returns.
    while (QLayoutItem* i = filas_->takeAt(0)) {
        if (i->widget()) i->widget()->deleteLater();
        delete i;
    }
    const std::vector<TeleEmparejada> teles = t->teles();
    if (teles.empty()) {
        auto* vacia = piezasAjustes::nota(lista_);
        vacia->setObjectName(QStringLiteral("ningunaTele"));
        vacia->setText(tr.ningunaTele());
        filas_->addWidget(vacia);
        return;
    }
    for (const TeleEmparejada& tele : teles) {
        auto* fila = new QWidget(lista_);
        fila->setObjectName(QStringLiteral("filaTele"));
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(12);
        auto* icono = new QLabel(fila);
        icono->setPixmap(iconos::icono(iconos::Forma::biblioteca, 20,
                                       QColor::fromRgba(Escena::color::sobreVariante))
                             .pixmap(20, 20));
        auto* nombre = piezasAjustes::texto(Escena::RolTexto::cuerpoGrande, fila);
        nombre->setText(tele.nombre);
        // A single & in a button's text would be taken as the mark of a shortcut letter.
        auto* olvidar = new QPushButton(elementos_tarjeta::doblarAmpersand(tr.olvidarTele()), fila);
        olvidar->setObjectName(QStringLiteral("olvidarTele"));
        olvidar->setProperty("variante", QStringLiteral("texto"));
        // The TV is captured by value: the vector it comes from no longer exists when the button
        // is clicked.
        connect(olvidar, &QPushButton::clicked, this, [this, tele] {
            vigilar("ajustes.olvidarTele", [&] {
                if (!entorno_ || !entorno_->tele()) return;
                entorno_->tele()->olvidar(tele);
                reconstruir(*entorno_);
            });
        });
        h->addWidget(icono);
        h->addWidget(nombre, 1);
        h->addWidget(olvidar);
        filas_->addWidget(fila);
    }
}

void SeccionTele::activar(bool on) {
    if (!entorno_) return;
    QPointer<SeccionTele> yo(this);
    // Runs after a successful switch in either direction. The guarded pointer covers a section
    // destroyed while the server was starting or stopping.
    auto listo = [yo] {
        if (!yo || !yo->entorno_) return;
        // An address found earlier is reused, so later turns of the switch rebuild at once.
        if (yo->ip_) return yo->reconstruir(*yo->entorno_);
        Fiesta::ipLocal()
            .then(yo.data(),
                  [yo](std::optional<QString> ip) {
                      if (!yo) return;
                      yo->ip_ = ip;
                      if (yo->entorno_) yo->reconstruir(*yo->entorno_);
                  })
            .onFailed(yo.data(), [yo](const std::exception& e) {
                if (!yo) return;
                Q_EMIT yo->error(l10n::tr().noPudoServirTele(QString::fromUtf8(e.what())));
            });
    };
    // After a failure the error is reported first; the rebuild then returns the switch to the
    // server's real state.
    entorno_->servirTele(on).then(this, listo).onFailed(this, [yo](const std::exception& e) {
        if (!yo) return;
        Q_EMIT yo->error(l10n::tr().noPudoServirTele(QString::fromUtf8(e.what())));
        if (yo->entorno_) yo->reconstruir(*yo->entorno_);
    });
}
