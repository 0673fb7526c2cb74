/*
 * Puts a divider and one labelled switch in a column and emits cambiada when the user turns it;
 * storing the choice is left to the signal's handler.
 */
#include "pantallas/ajustes/seccion_subida.h"

#include <QLabel>
#include <QVBoxLayout>

#include "comun/interruptor.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"

SeccionSubida::SeccionSubida(QWidget* padre) : QWidget(padre) {
    auto* c = new QVBoxLayout(this);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addWidget(piezasAjustes::divisor(this));
    c->addWidget(piezasAjustes::filaInterruptor(this, &titulo_, &nota_, &interruptor_));
    interruptor_->setObjectName(QStringLiteral("subirTemas"));
    connect(interruptor_, &Interruptor::toggled, this, [this](bool on) {
        if (!mostrando_) Q_EMIT cambiada(on);
    });
}

void SeccionSubida::retraducir() {
    const auto& t = l10n::tr();
    titulo_->setText(t.subirTemas());
    nota_->setText(t.subirTemasExplicacion());
}

void SeccionSubida::mostrar(bool activa) {
    // Raised around setChecked because toggled can fire for a change made in code too, which must
    // not be reported as the user's.
    mostrando_ = true;
    interruptor_->setChecked(activa);
    mostrando_ = false;
}
