/*
 * Turns an options text into settings, then imitates the path from loudspeaker to microphone over
 * a ring of mono frames. The constructor fixes the delay, the reflections and the ring size. After
 * that each block calls microfono first, which reads only frames of earlier blocks, and then
 * reproducido with the same n, which stores the output.
 */
#include "motor/lazo_prueba.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vn {

namespace {

// A state of zero would stay zero for good, so the constructor turns seed 0 into 1.
uint32_t siguiente(uint32_t& x) {  // xorshift32: deterministic, no allocation
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

double uniforme(uint32_t& x) {  // in [0, 1)
    return static_cast<double>(siguiente(x)) / 4294967296.0;
}

}  // namespace

OpcionesLazo OpcionesLazo::leer(const std::string& texto) {
    OpcionesLazo o;
    size_t i = 0;
    while (i < texto.size()) {
        size_t fin = texto.find_first_of(",;", i);
        if (fin == std::string::npos) fin = texto.size();
        const std::string par = texto.substr(i, fin - i);
        i = fin + 1;
        const size_t igual = par.find('=');
        if (igual == std::string::npos) continue;
        const std::string clave = par.substr(0, igual);
        const std::string valor = par.substr(igual + 1);
        char* resto = nullptr;
        const double v = std::strtod(valor.c_str(), &resto);
        // Text after the number is let through: "retardo_ms=80ms" gives 0.08 s.
        if (resto == valor.c_str() || !std::isfinite(v) || v < 0) continue;
        if (clave == "retardo_ms")
            o.retardo_s = v / 1000.0;
        else if (clave == "ganancia")
            o.ganancia = v;
        else if (clave == "eco")
            o.eco = v;
        else if (clave == "sala_ms")
            o.sala_s = v / 1000.0;
        else if (clave == "ruido")
            o.ruido = v;
        else if (clave == "semilla" && v >= 1)
            o.semilla = static_cast<uint32_t>(v);
    }
    return o;
}

LazoPrueba::LazoPrueba(const OpcionesLazo& o, int32_t tasa, int32_t periodo)
    : ganancia_(static_cast<float>(o.ganancia)), estado_(o.semilla == 0 ? 1 : o.semilla) {
    const double r = std::min(o.retardo_s, 10.0);
    // At 48000 Hz with a period of 480, 0.1 s gives 4800 frames, while 5 ms gives 240 and is
    // raised to 480.
    retardo_ = std::max<int64_t>(std::llround(r * tasa), periodo);
    // White noise of the asked RMS from a uniform source: RMS of U(-a, a) is a/√3.
    nivel_ruido_ = static_cast<float>(o.ruido * std::sqrt(3.0));
    int64_t cola = 0;
    if (o.eco > 0 && o.sala_s > 0) {
        // 48 reflections spread over the decay time, each weaker by the
        // room's exponential decay (-60 dB at sala_s), with random signs.
        const int64_t largo = std::max<int64_t>(std::llround(std::min(o.sala_s, 2.0) * tasa), 1);
        // A generator of its own leaves the noise sequence the same with or without reflections.
        uint32_t x = estado_ ^ 0x9e3779b9u;
        for (int k = 0; k < 48; ++k) {
            const int64_t d = 1 + static_cast<int64_t>(uniforme(x) * static_cast<double>(largo));
            // d runs from 1 to largo: a reflection at half the decay time has about 0.032 of eco,
            // one at its end 0.001.
            const double g = o.eco * std::pow(10.0, -3.0 * static_cast<double>(d) / largo);
            reflejos_.push_back({d, static_cast<float>(uniforme(x) < 0.5 ? -g : g)});
            cola = std::max(cola, d);
        }
    }
    // The oldest frame read lies retardo_ + cola behind reloj_; a ring shorter than that would
    // have overwritten it.
    historia_.assign(static_cast<size_t>(retardo_ + cola + periodo + 1), 0.0f);
}

float LazoPrueba::historia(int64_t trama) const {
    if (trama < 0) return 0.0f;
    return historia_[static_cast<size_t>(trama % static_cast<int64_t>(historia_.size()))];
}

float LazoPrueba::ruido() {
    return nivel_ruido_ * static_cast<float>(2.0 * uniforme(estado_) - 1.0);
}

void LazoPrueba::microfono(float* micro, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int64_t f = reloj_ + i - retardo_;
        float v = ganancia_ * historia(f);
        for (const Reflejo& r : reflejos_) v += r.ganancia * historia(f - r.retardo);
        micro[i] = v + (nivel_ruido_ > 0 ? ruido() : 0.0f);
    }
}

void LazoPrueba::reproducido(const float* salida, int32_t n) {
    const int64_t largo = static_cast<int64_t>(historia_.size());
    for (int32_t i = 0; i < n; ++i) {
        historia_[static_cast<size_t>((reloj_ + i) % largo)] =
            0.5f * (salida[2 * i] + salida[2 * i + 1]);
    }
    // The clock moves only here, so calling this before microfono would make the block's echo
    // arrive n frames early.
    reloj_ += n;
}

}  // namespace vn
