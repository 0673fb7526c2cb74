/*
 * Shows one labelled switch and emits cambiado when the user turns it, without storing or applying
 * the choice itself.
 */
#include "pantallas/ajustes/seccion_sin_cascos.h"

#include <QLabel>
#include <QVBoxLayout>

#include "comun/interruptor.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"

SeccionSinCascos::SeccionSinCascos(QWidget* padre) : QWidget(padre) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(piezasAjustes::filaInterruptor(this, &titulo_, &nota_, &interruptor_));
    interruptor_->setObjectName(QStringLiteral("sinCascos"));
    connect(interruptor_, &Interruptor::toggled, this, [this](bool on) {
        if (!mostrando_) Q_EMIT cambiado(on);
    });
}

void SeccionSinCascos::retraducir() {
    const auto& t = l10n::tr();
    titulo_->setText(t.cantarSinCascos());
    nota_->setText(t.musicaSaleAltavozRestaMicro());
}

void SeccionSinCascos::mostrar(bool activo, bool habilitado) {
    // setChecked can emit toggled before it returns. The flag stops that from going out as
    // cambiado, so a handler of cambiado may call mostrar without setting off another signal.
    mostrando_ = true;
    interruptor_->setChecked(activo);
    interruptor_->setEnabled(habilitado);
    mostrando_ = false;
}
