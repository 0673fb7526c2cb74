/*
 * Adds a stereo reverberation of one mono signal to two output channels. The constructor sizes the
 * delay lines; after that each input sample is scaled down, fed to both channels' combs, and the
 * sum of the combs runs through the all-passes before being mixed in. Line contents, indices and
 * damping states persist between calls, so successive blocks of a signal must go through the same
 * instance in order.
 */
#include "dsp/efectos/reverberador.h"

#include <algorithm>

namespace vn {

namespace {

// Freeverb's tunings in samples at 44100 Hz; the right channel's combs and
// all-passes are 23 samples longer, which decorrelates the two sides.
constexpr std::array<int, 8> kPeines = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kPasatodos = {556, 441, 341, 225};
constexpr int kSeparacion = 23;
constexpr float kGananciaEntrada = 0.015f;

std::vector<float> linea(int afinacion, double escala) {
    // At 48000 Hz the tuning 1116 gives 1214 samples, the fraction being dropped. At least one
    // sample is kept so that index 0 exists.
    const auto n = static_cast<size_t>(afinacion * escala);
    return std::vector<float>(std::max<size_t>(n, 1), 0.0f);
}

}  // namespace

// A sala of 0.7 gives a feedback of 0.7 + 0.196 = 0.896; the largest, 0.98, stays below one so
// that the combs die away.
Reverberador::Reverberador(int32_t tasa, float sala, float amortiguacion, float mezcla)
    : amortiguacion_(amortiguacion < 0.0f ? 0.0f : 0.4f * std::min(amortiguacion, 1.0f)),
      realimentacion_(sala < 0.0f ? 0.7f : 0.7f + 0.28f * std::min(sala, 1.0f)),
      mojado_(3.0f * std::min(mezcla, 1.0f)) {
    const double escala = static_cast<double>(tasa) / 44100.0;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 8; ++i)
            canales_[c].peines[i].linea = linea(kPeines[i] + c * kSeparacion, escala);
        for (int i = 0; i < 4; ++i)
            canales_[c].pasatodos[i].linea = linea(kPasatodos[i] + c * kSeparacion, escala);
    }
}

float Reverberador::procesar_canal(Canal& c, float entrada) {
    const float d = amortiguacion_;
    float salida = 0.0f;
    for (Peine& p : c.peines) {
        // Read before the slot is overwritten: it holds what was stored one full line length ago.
        const float y = p.linea[p.indice];
        // The two weights add up to one, so damping darkens the repeats without raising the loop
        // gain above realimentacion_.
        p.estado = p.estado * d + y * (1.0f - d);
        p.linea[p.indice] = p.estado * realimentacion_ + entrada;
        if (++p.indice == p.linea.size()) p.indice = 0;
        salida += y;
    }
    for (PasaTodo& a : c.pasatodos) {
        const float y = a.linea[a.indice];
        // The line needs the incoming value, so it is stored before salida is replaced by this
        // stage's output.
        a.linea[a.indice] = salida + y * 0.5f;
        salida = y - salida;
        if (++a.indice == a.linea.size()) a.indice = 0;
    }
    return salida;
}

void Reverberador::procesar(const float* entrada, float* izq, float* der, size_t n) {
    for (size_t j = 0; j < n; ++j) {
        const float x = entrada[j] * kGananciaEntrada;
        izq[j] += procesar_canal(canales_[0], x) * mojado_;
        der[j] += procesar_canal(canales_[1], x) * mojado_;
    }
}

void reverberar(const std::vector<float>& voz, int32_t tasa, float sala, float amortiguacion,
                float mezcla, std::vector<float>& izq, std::vector<float>& der) {
    if (!(mezcla > 0.0f)) return;
    // The shortest of the three lengths bounds every access.
    const size_t n = std::min({voz.size(), izq.size(), der.size()});
    Reverberador(tasa, sala, amortiguacion, mezcla).procesar(voz.data(), izq.data(), der.data(), n);
}

}  // namespace vn
