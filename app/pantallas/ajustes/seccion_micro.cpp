/*
 * Turns the phone-microphone receiver on and off and mirrors its state in the widgets. A turn of
 * the switch goes to activar, which opens or closes the environment's receiver asynchronously, and
 * the outcome leads back to reconstruir, which reads the receiver afresh. The switch thus ends up
 * showing what the receiver does, not what was asked of it. reconstruir has to run once before the
 * switch has an effect, because it stores the environment that activar uses.
 */
#include "pantallas/ajustes/seccion_micro.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "comun/escena.h"
#include "comun/iconos.h"
#include "comun/interruptor.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "fiesta/fiesta.h"
#include "fiesta/receptor_micro.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"

SeccionMicro::SeccionMicro(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("seccionMicro"));
    fabrica_ = [](MotorNucleo& motor) { return std::make_unique<ReceptorMicro>(motor); };
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    QWidget* fila = piezasAjustes::filaInterruptor(this, &titulo_, &nota_, &interruptor_);
    interruptor_->setObjectName(QStringLiteral("microWifi"));
    v->addWidget(fila);
    connect(interruptor_, &Interruptor::toggled, this, [this](bool on) {
        // The inner lambda captures by reference, so vigilar has to run it before it returns.
        if (!actualizando_) vigilar("ajustes.micro", [&] { activar(on); });
    });

    tarjeta_ = piezasAjustes::tarjeta(QStringLiteral("tarjetaMicro"), this);
    auto* t = new QHBoxLayout(tarjeta_);
    t->setContentsMargins(16, 12, 16, 12);
    t->setSpacing(16);
    icono_ = new QLabel(tarjeta_);
    icono_->setFixedSize(40, 40);
    t->addWidget(icono_, 0, Qt::AlignTop);
    auto* c = new QVBoxLayout;
    c->setSpacing(4);
    codigo_ = piezasAjustes::texto(Escena::RolTexto::titularPequeno, tarjeta_);
    codigo_->setObjectName(QStringLiteral("codigoMicro"));
    direccion_ = piezasAjustes::texto(Escena::RolTexto::cuerpoMedio, tarjeta_);
    direccion_->setObjectName(QStringLiteral("direccionMicro"));
    conexion_ = piezasAjustes::texto(Escena::RolTexto::cuerpoMedio, tarjeta_);
    conexion_->setObjectName(QStringLiteral("conexionMicro"));
    c->addWidget(codigo_);
    c->addWidget(direccion_);
    c->addWidget(conexion_);
    t->addLayout(c, 1);
    v->addWidget(tarjeta_);
}

void SeccionMicro::reconstruir(Entorno& entorno) {
    // Only a pointer is kept, so the environment has to outlive its use here.
    entorno_ = &entorno;
    const auto& tr = l10n::tr();
    titulo_->setText(tr.movilComoMicroWifi());
    nota_->setText(tr.abreAppMovilAjustesUsar());
    ReceptorRemoto* r = entorno.receptor();
    const bool on = r && r->escuchando();
    {
        // Without the block, setting the switch to the real state would emit toggled, as if the
        // user had turned it.
        const QSignalBlocker b(interruptor_);
        actualizando_ = true;
        interruptor_->setChecked(on);
        actualizando_ = false;
    }
    tarjeta_->setVisible(on);
    // With the receiver off the card is hidden, so its labels may keep old text. Below this line r
    // is not null, since on implies it.
    if (!on) return;
    const bool conectado = r->conectado();
    icono_->setPixmap(iconos::icono(conectado ? iconos::Forma::microfono : iconos::Forma::onda, 40,
                                    QColor::fromRgba(Escena::color::primario))
                          .pixmap(40, 40));
    codigo_->setText(tr.codigo(r->codigo()));
    direccion_->setVisible(ip_.has_value());
    if (ip_) direccion_->setText(tr.direccion(*ip_));
    if (conectado) {
        QString linea = tr.conectadoMovil(r->nombreMovil().value_or(QString()));
        // While latenciaRedS is unset, the line also carries the hint to calibrate, after a space.
        if (!entorno.ajustes().latenciaRedS)
            linea += QLatin1Char(' ') + tr.calibraAhoraLatenciaMovil();
        conexion_->setText(linea);
    } else {
        conexion_->setText(tr.esperandoMovil());
    }
}

void SeccionMicro::activar(bool on) {
    if (!entorno_) return;
    Entorno& e = *entorno_;
    if (!on) {
        if (e.receptor()) {
            e.receptor()->cerrar().then(this, [this] {
                if (entorno_) reconstruir(*entorno_);
            });
        }
        return;
    }
    // An existing receiver is reused, so the engine is asked for only when a receiver has to be
    // made.
    if (!e.receptor()) {
        MotorNucleo* motor = nullptr;
        try {
            motor = &e.nucleo();
        } catch (const std::exception& ex) {
            // No engine: the switch stays off and nothing is shown.
            registrarFallo("ajustes.micro", ex.what());
            reconstruir(e);
            return;
        }
        e.ponerReceptor(fabrica_(*motor));
    }
    // The guarded pointer lets fallo do nothing once the section is destroyed. Otherwise it
    // reports the error and rebuilds, which puts the switch back to off if the receiver is not
    // listening.
    QPointer<SeccionMicro> yo(this);
    auto fallo = [yo](const QString& texto) {
        if (!yo) return;
        Q_EMIT yo->error(l10n::tr().noPudoActivarMicroWifi(texto));
        if (yo->entorno_) yo->reconstruir(*yo->entorno_);
    };
    e.receptor()
        ->abrir()
        .then(this,
              [this, fallo] {
                  // The address is looked up only after the receiver has opened. This future needs
                  // its own onFailed: the continuation does not return it, so the outer handler
                  // would not see its failure.
                  Fiesta::ipLocal()
                      .then(this,
                            [this](std::optional<QString> ip) {
                                ip_ = ip;
                                if (entorno_) reconstruir(*entorno_);
                            })
                      .onFailed(this, [fallo](const std::exception& ex) {
                          fallo(QString::fromUtf8(ex.what()));
                      });
              })
        .onFailed(this, [fallo](const std::exception& ex) { fallo(QString::fromUtf8(ex.what())); });
}
