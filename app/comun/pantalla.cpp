#include "comun/pantalla.h"

#include "comun/navegador.h"

Pantalla::Pantalla(QWidget* padre) : QWidget(padre) {}

void Pantalla::cerrar(const QVariant& resultado) {
    if (navegador_) navegador_->cerrar(this, resultado);
}

void Pantalla::fijarActiva(bool activa) {
    if (activa == activa_) return;
    activa_ = activa;
    Q_EMIT activaCambio(activa);
}
