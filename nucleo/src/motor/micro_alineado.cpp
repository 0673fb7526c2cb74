/*
 * Queues captured samples in a ring and hands them out in engine blocks, shifting the pairing of
 * sample and frame when the measured delay drifts. medir turns the drift into a shift, and
 * desplazar applies what it can at once and leaves the rest as a debt: silencio_, paid by
 * entregar, or descarte_, paid by recibir. At most one of the two is above zero.
 */
#include "motor/micro_alineado.h"

#include <algorithm>
#include <cstring>

namespace vn {

MicroAlineado::MicroAlineado(int32_t capacidad, int32_t tolerancia)
    : anillo_(static_cast<size_t>(std::max(capacidad, 1)), 1),
      tolerancia_(std::max(tolerancia, 0)) {}

void MicroAlineado::recibir(const float* x, int32_t n) {
    while (n > 0) {
        // A drop still pending (the ring held less than it) takes the
        // arrivals: they are the oldest samples not yet handed out.
        if (descarte_ > 0) {
            // With 300 still to drop and 480 arriving, 300 are counted as received and read, and
            // 180 go on to the ring.
            const int64_t d = std::min<int64_t>(descarte_, n);
            descarte_ -= d;
            leidas_ += d;
            recibidas_ += d;
            if (x) x += d;
            n -= static_cast<int32_t>(d);
            continue;
        }
        if (anillo_.espacio() == 0) {
            // Full: the oldest waiting samples make room.
            const size_t hueco = std::min<size_t>(static_cast<size_t>(n), anillo_.capacidad());
            // Skipping is the reader's side of the ring; it can be done here because one thread
            // both fills and drains it.
            anillo_.saltar(hueco);
            leidas_ += static_cast<int64_t>(hueco);
            sin_sitio_.fetch_add(static_cast<int64_t>(hueco), std::memory_order_relaxed);
        }
        float* zona = nullptr;
        const size_t k = anillo_.adquirir_escritura(zona, static_cast<size_t>(n));
        if (x) {
            std::memcpy(zona, x, k * sizeof(float));
            x += k;
        } else {
            std::memset(zona, 0, k * sizeof(float));
        }
        anillo_.confirmar_escritura(k);
        recibidas_ += static_cast<int64_t>(k);
        n -= static_cast<int32_t>(k);
    }
}

int32_t MicroAlineado::entregar(float* destino, int32_t n) {
    int32_t hechas = 0;
    const int32_t relleno = static_cast<int32_t>(std::min<int64_t>(silencio_, n));
    if (relleno > 0) {
        std::memset(destino, 0, static_cast<size_t>(relleno) * sizeof(float));
        silencio_ -= relleno;
        hechas = relleno;
    }
    if (hechas < n) {
        const size_t k = anillo_.leer(destino + hechas, static_cast<size_t>(n - hechas));
        leidas_ += static_cast<int64_t>(k);
        hechas += static_cast<int32_t>(k);
    }
    const int32_t faltan = n - hechas;
    if (faltan > 0) std::memset(destino + hechas, 0, static_cast<size_t>(faltan) * sizeof(float));
    // A shortfall still advances the engine count by all of n: with 400 waiting for 480, desfase
    // grows by 80.
    entregadas_ += n;
    return faltan;
}

void MicroAlineado::rellenar(int64_t tramas) {
    if (tramas > 0) desplazar(-tramas);
}

// Debts count as already paid, so a shift shows here at once and paying it later changes nothing.
int64_t MicroAlineado::desfase() const {
    // The next captured sample to be handed out has the index
    // leidas_ + descarte_ and goes out as engine frame entregadas_ + silencio_.
    return entregadas_ + silencio_ - leidas_ - descarte_;
}

// Lowers desfase by exactly tramas. For 500 with 100 of silence pending and 250 waiting, 100 are
// cancelled, 250 skipped and 150 left in descarte_.
void MicroAlineado::desplazar(int64_t tramas) {
    if (tramas > 0) {
        // Silence not yet handed out goes first, then waiting samples.
        const int64_t s = std::min(silencio_, tramas);
        silencio_ -= s;
        const size_t d = anillo_.saltar(static_cast<size_t>(tramas - s));
        leidas_ += static_cast<int64_t>(d);
        descarte_ += tramas - s - static_cast<int64_t>(d);
    } else if (tramas < 0) {
        // Padding first cancels drops not yet made: -200 against a descarte_ of 150 leaves 50 of
        // silence.
        const int64_t d = std::min(descarte_, -tramas);
        descarte_ -= d;
        silencio_ += -tramas - d;
    }
}

void MicroAlineado::fijar_objetivo(int64_t d) {
    objetivo_ = d;
    con_objetivo_ = true;
}

int64_t MicroAlineado::medir(int64_t d) {
    if (!con_objetivo_) return 0;
    const int64_t error = d - objetivo_;
    if (error >= -tolerancia_ && error <= tolerancia_) return 0;
    // The whole error is removed, not just the part beyond the tolerance: target 4800, tolerance
    // 48 and d 4900 drop 100.
    desplazar(error);
    correcciones_.fetch_add(1, std::memory_order_relaxed);
    corregidas_.fetch_add(error, std::memory_order_relaxed);
    return error;
}

}  // namespace vn
