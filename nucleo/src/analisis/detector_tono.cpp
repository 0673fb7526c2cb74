#include "analisis/detector_tono.h"

#include <cmath>
#include <cstring>

#include "analisis/matematica.h"

namespace vn {

namespace {

constexpr int32_t mitad_filtro = 31;  // taps -31..31
constexpr int32_t taps = 2 * mitad_filtro + 1;
constexpr int32_t retardo_min = 14;  // lags below 14 (above ~1.1 kHz) are never chosen
constexpr double umbral_yin = 0.15;
constexpr double umbral_sordo = 0.35;
constexpr double f_min = 60.0;
constexpr double f_max = 1100.0;
// Batches in which the front of the buffers is cut: input samples no longer
// needed by the filter, and 16 kHz samples before the next frame.
constexpr int64_t lote_entrada = 4096;
constexpr int64_t lote_diezmada = 8192;
// Zeros kept before the first input sample: the filter centred on 0 reaches
// back to -31.
constexpr int64_t relleno_inicial = 32;

// Finite samples within +-1e6 keep every sum of the analysis finite.
inline float sanear(float x) {
    if (!(x == x)) return 0.0f;
    if (x > 1e6f) return 1e6f;
    if (x < -1e6f) return -1e6f;
    return x;
}

typedef float v8 __attribute__((vector_size(32)));

// Unaligned load; by reference, since returning a 32-byte vector by value
// would depend on the AVX calling convention.
inline void cargar(v8& v, const float* p) {
    std::memcpy(&v, p, sizeof v);
}

// d[t-1] = sum_{j=0}^{511} (x[j] - x[j+t])^2 for t = 1..320, each sum taken
// in f32 in ascending j, exactly as the plain double loop would. The lags are
// computed 32 at a time across vector lanes, so each lane keeps its own
// sequential sum and the result does not depend on the vector width.
inline __attribute__((always_inline)) void diferencias_cuerpo(const float* x, float* d) {
    constexpr int32_t ancho = 32;
    static_assert(DetectorTono::retardo_max % ancho == 0);
    for (int32_t t0 = 1; t0 <= DetectorTono::retardo_max; t0 += ancho) {
        v8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
        const float* y = x + t0;
        for (int32_t j = 0; j < DetectorTono::analizadas; ++j) {
            const float xj = x[j];
            const v8 b = {xj, xj, xj, xj, xj, xj, xj, xj};
            v8 c0, c1, c2, c3;
            cargar(c0, y + j);
            cargar(c1, y + j + 8);
            cargar(c2, y + j + 16);
            cargar(c3, y + j + 24);
            const v8 e0 = b - c0, e1 = b - c1, e2 = b - c2, e3 = b - c3;
            a0 += e0 * e0;
            a1 += e1 * e1;
            a2 += e2 * e2;
            a3 += e3 * e3;
        }
        std::memcpy(d + t0 - 1, &a0, sizeof a0);
        std::memcpy(d + t0 - 1 + 8, &a1, sizeof a1);
        std::memcpy(d + t0 - 1 + 16, &a2, sizeof a2);
        std::memcpy(d + t0 - 1 + 24, &a3, sizeof a3);
    }
}

// The same loop built twice, for AVX2 and for the baseline x86-64 vector
// unit; both give the same bits (no fused multiply-add, same order per lane).
// Chosen once by a plain CPU check rather than an ifunc resolver, which
// the sanitizers' run-time cannot cope with.
__attribute__((target("avx2"))) void diferencias_avx2(const float* x, float* d) {
    diferencias_cuerpo(x, d);
}
void diferencias_base(const float* x, float* d) {
    diferencias_cuerpo(x, d);
}
using FuncionDiferencias = void (*)(const float*, float*);
FuncionDiferencias elegir_diferencias() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? diferencias_avx2 : diferencias_base;
}
// Chosen at load time, so the analysis never pays for the check.
const FuncionDiferencias diferencias = elegir_diferencias();

}  // namespace

DetectorTono::DetectorTono(int32_t tasa, float umbral_nivel)
    : tasa_(tasa), umbral_nivel_(umbral_nivel) {
    if (tasa_ > 0 && tasa_ != tasa_analisis) {
        // Windowed-sinc low pass at 7 kHz; the Hann window reaches zero at
        // +-32, so all 63 taps are non-zero.
        constexpr double pi = 3.14159265358979323846;
        const double fc = 7000.0 / tasa_;
        filtro_.resize(taps);
        for (int32_t i = -mitad_filtro; i <= mitad_filtro; ++i) {
            const double h = i == 0 ? 2.0 * fc : seno(2.0 * pi * fc * i) / (pi * i);
            const double w = 0.5 + 0.5 * coseno(pi * i / 32.0);
            filtro_[i + mitad_filtro] = static_cast<float>(h * w);
        }
        // Unity gain at 0 Hz, summed over the rounded taps.
        double suma = 0.0;
        for (float t : filtro_) suma += t;
        for (float& t : filtro_) t = static_cast<float>(t / suma);
    }
}

void DetectorTono::reiniciar() {
    entrada_.clear();
    diezmada_.clear();
    base_ = 0;
    producidas_ = 0;
    descartadas_ = 0;
    emitidas_ = 0;
}

void DetectorTono::analizar(const float* muestras, size_t n, std::vector<TramaTono>& salida) {
    if (tasa_ <= 0 || muestras == nullptr || n == 0) return;
    if (tasa_ == tasa_analisis) {
        const size_t antes = diezmada_.size();
        diezmada_.resize(antes + n);
        for (size_t i = 0; i < n; ++i) diezmada_[antes + i] = sanear(muestras[i]);
    } else {
        diezmar(muestras, n);
    }
    enmarcar(salida);
}

void DetectorTono::diezmar(const float* muestras, size_t n) {
    if (base_ == 0 && entrada_.empty()) {
        // The terms before the first sample are left out of the filter sums;
        // zeros in their place add nothing (they come last in each sum), so
        // every output takes the same path.
        entrada_.assign(relleno_inicial, 0.0f);
        base_ = -relleno_inicial;
    }
    const size_t antes = entrada_.size();
    entrada_.resize(antes + n);
    for (size_t i = 0; i < n; ++i) entrada_[antes + i] = sanear(muestras[i]);

    const int64_t fin = base_ + static_cast<int64_t>(entrada_.size());
    const float* h = filtro_.data();
    // Output k lies at input position P = k * tasa / 16000 with fraction
    // phi; it interpolates the filter centred on P and on P + 1, each
    // sum_j tap[j] x[c + 31 - j] in f32 and ascending j. Four outputs are
    // summed side by side: eight independent chains instead of one long
    // dependency, with each sum still taken in its own order.
    constexpr int lote = 4;
    for (;;) {
        int64_t p[lote];
        float fase[lote];
        int cuantas = 0;
        for (; cuantas < lote; ++cuantas) {
            const int64_t producto = (producidas_ + cuantas) * tasa_;
            p[cuantas] = producto / tasa_analisis;
            if (p[cuantas] + 32 >= fin) break;
            fase[cuantas] = static_cast<float>(producto % tasa_analisis) / tasa_analisis;
        }
        if (cuantas == 0) break;
        const float* x = entrada_.data() - base_ + mitad_filtro;  // x[c] is c + 31
        float y0[lote] = {}, y1[lote] = {};
        if (cuantas == lote) {
            const float* c0 = x + p[0];
            const float* c1 = x + p[1];
            const float* c2 = x + p[2];
            const float* c3 = x + p[3];
            for (int32_t j = 0; j < taps; ++j) {
                const float t = h[j];
                y0[0] += t * c0[-j];
                y1[0] += t * c0[1 - j];
                y0[1] += t * c1[-j];
                y1[1] += t * c1[1 - j];
                y0[2] += t * c2[-j];
                y1[2] += t * c2[1 - j];
                y0[3] += t * c3[-j];
                y1[3] += t * c3[1 - j];
            }
        } else {
            for (int q = 0; q < cuantas; ++q) {
                const float* c = x + p[q];
                for (int32_t j = 0; j < taps; ++j) {
                    y0[q] += h[j] * c[-j];
                    y1[q] += h[j] * c[1 - j];
                }
            }
        }
        for (int q = 0; q < cuantas; ++q) diezmada_.push_back(y0[q] + (y1[q] - y0[q]) * fase[q]);
        producidas_ += cuantas;
        if (cuantas < lote) break;
    }
    const int64_t necesaria = producidas_ * tasa_ / tasa_analisis - 32;
    if (necesaria > base_ + lote_entrada) {
        entrada_.erase(entrada_.begin(), entrada_.begin() + (necesaria - base_));
        base_ = necesaria;
    }
}

void DetectorTono::enmarcar(std::vector<TramaTono>& salida) {
    for (;;) {
        const int64_t inicio = emitidas_ * salto - descartadas_;
        if (inicio + ventana > static_cast<int64_t>(diezmada_.size())) break;
        TramaTono t;
        analizar_ventana(diezmada_.data() + inicio, umbral_nivel_, t);
        t.tiempo = static_cast<double>(emitidas_ * salto + analizadas / 2) / tasa_analisis;
        salida.push_back(t);
        ++emitidas_;
    }
    const int64_t siguiente = emitidas_ * salto - descartadas_;
    if (siguiente > lote_diezmada) {
        diezmada_.erase(diezmada_.begin(), diezmada_.begin() + siguiente);
        descartadas_ += siguiente;
    }
}

void DetectorTono::analizar_ventana(const float* x, float umbral_nivel, TramaTono& trama) {
    trama = TramaTono{};
    double energia = 0.0;
    for (int32_t j = 0; j < analizadas; ++j) energia += static_cast<double>(x[j]) * x[j];
    trama.rms = static_cast<float>(std::sqrt(energia / analizadas));

    // d[t] for t = 0..320 (d[0] unused); dn[t] the cumulative mean
    // normalised difference.
    float d[retardo_max + 1];
    double dn[retardo_max + 1];
    d[0] = 0.0f;
    diferencias(x, d + 1);
    dn[0] = 1.0;
    double acumulada = 0.0;
    for (int32_t t = 1; t <= retardo_max; ++t) {
        acumulada += d[t];
        dn[t] = acumulada > 0.0 ? d[t] * static_cast<double>(t) / acumulada : 1.0;
    }

    constexpr int32_t ultimo = retardo_max - 1;  // 319: tau + 1 must stay in range
    int32_t tau = -1;
    for (int32_t t = retardo_min; t <= ultimo; ++t) {
        if (dn[t] < umbral_yin) {
            tau = t;
            while (tau < ultimo && dn[tau + 1] < dn[tau]) ++tau;
            break;
        }
    }
    if (tau < 0) {
        int32_t mejor = retardo_min;
        for (int32_t t = retardo_min + 1; t <= ultimo; ++t)
            if (dn[t] < dn[mejor]) mejor = t;
        if (dn[mejor] >= umbral_sordo) {
            trama.claridad = static_cast<float>(1.0 - dn[mejor]);
            return;
        }
        tau = mejor;
    }
    trama.claridad = static_cast<float>(1.0 - dn[tau]);

    // Parabolic refinement on the raw difference.
    const double dm = d[tau - 1], d0 = d[tau], dp = d[tau + 1];
    const double den = dm - 2.0 * d0 + dp;
    double delta = den != 0.0 ? (dm - dp) * 0.5 / den : 0.0;
    if (delta < -1.0) delta = -1.0;
    if (delta > 1.0) delta = 1.0;

    if (trama.rms < umbral_nivel) return;
    const double f = tasa_analisis / (tau + delta);
    if (f < f_min || f > f_max) return;
    trama.sonora = true;
    trama.midi = static_cast<float>(69.0 + 12.0 * log2_serie(f / 440.0));
}

}  // namespace vn
