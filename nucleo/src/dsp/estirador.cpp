#include "dsp/estirador.h"

#include <algorithm>
#include <cmath>

#include "dsp/estirador_instancia.h"

namespace vn {

Estirador::Estirador(int32_t tasa, int32_t bloque_max) : tasa_(tasa), bloque_max_(bloque_max) {}
Estirador::~Estirador() = default;
void Estirador::configurar(float semitonos, float tempo) {
    semitonos_ = std::clamp(semitonos, -12.0f, 12.0f);
    tempo_ = std::clamp(tempo, 0.5f, 1.5f);
}
void Estirador::fijar_formantes(bool activo) {
    if (activo == formantes_) return;
    formantes_ = activo;
    cebado_ = false;
}
void Estirador::reiniciar() {
    cebado_ = false;
}
int32_t Estirador::latencia() const {
    return 0;
}
int32_t Estirador::latencia_salida() const {
    return 0;
}
int32_t Estirador::procesar(int32_t tramas, float* izq, float* der, Fuente fuente) {
    fuente(izq, der, nullptr, nullptr, tramas);
    return tramas;
}
int32_t Estirador::procesar(int32_t tramas, float* izq, float* der, FuenteEstereo fuente) {
    auto f = [&](float* i, float* d, float*, float*, int32_t n) { fuente(i, d, n); };
    return procesar(tramas, izq, der, Fuente(f));
}

}  // namespace vn
