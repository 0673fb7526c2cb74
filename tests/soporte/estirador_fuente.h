// Helpers for the tests and benchmarks of the key and tempo stage: a source
// that plays prepared buffers the way the engine's feed plays the stems, and
// a driver that runs the stage block by block and records, before every
// block, the source frame it reports for that block's first output frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/estirador.h"

namespace velisto::prueba {

// Main pair and lead vocal as separate mono buffers (the vocal may be
// empty). Frames past the end are silence. When the stage passes voice
// buffers the vocal goes there, otherwise it is added to the main pair.
struct FuenteBuffers {
    std::vector<float> izq, der, voz_izq, voz_der;
    int64_t pos = 0;
    int64_t pulls = 0;
    bool pidio_voz = false;

    float en(const std::vector<float>& v, int64_t i) const {
        return i >= 0 && i < static_cast<int64_t>(v.size()) ? v[static_cast<size_t>(i)] : 0.0f;
    }
    void operator()(float* l, float* r, float* vl, float* vr, int32_t n) {
        ++pulls;
        if (vl != nullptr) pidio_voz = true;
        for (int32_t i = 0; i < n; ++i, ++pos) {
            const float a = en(voz_izq, pos), b = en(voz_der, pos);
            l[i] = en(izq, pos);
            r[i] = en(der, pos);
            if (vl != nullptr && vr != nullptr) {
                vl[i] = a;
                vr[i] = b;
            } else {
                l[i] += a;
                r[i] += b;
            }
        }
    }
};

// Runs `bloques` blocks of `n` frames, as the engine does: `fuente_pos`
// stands for the engine's source position, which starts at the source's
// position and grows by what each call consumed.
struct Recorrido {
    std::vector<float> izq, der;
    std::vector<double> origen;  // per block: consumed − latencia() before it
    int64_t consumidas = 0;
};

inline Recorrido recorrer(vn::Estirador& e, FuenteBuffers& f, int bloques, int32_t n) {
    Recorrido r;
    r.izq.resize(static_cast<size_t>(bloques) * n);
    r.der.resize(r.izq.size());
    int64_t pos_fuente = f.pos;
    for (int b = 0; b < bloques; ++b) {
        r.origen.push_back(static_cast<double>(pos_fuente - e.latencia()));
        const int32_t c =
            e.procesar(n, r.izq.data() + static_cast<size_t>(b) * n,
                       r.der.data() + static_cast<size_t>(b) * n, vn::Estirador::Fuente(f));
        pos_fuente += c;
        r.consumidas += c;
    }
    return r;
}

// Deterministic broadband clicks: a 5 ms burst of decaying noise with a sharp
// attack at each given frame, on both channels.
inline std::vector<float> clics(int64_t largo, const std::vector<int64_t>& en) {
    std::vector<float> v(static_cast<size_t>(largo), 0.0f);
    uint32_t semilla = 12345;
    for (int64_t c : en) {
        for (int i = 0; i < 240 && c + i < largo; ++i) {
            semilla = semilla * 1664525u + 1013904223u;
            const float ruido = static_cast<float>(semilla >> 8) / 8388608.0f - 1.0f;
            v[static_cast<size_t>(c + i)] = 0.8f * ruido * std::exp(-i / 60.0f);
        }
    }
    return v;
}

// Energy centroid of `x` over [desde, hasta), in frames; -1 when silent.
// A phase vocoder smears a click over its window, partly before the true
// onset; the centroid of the smeared click still sits where the click's own
// centroid maps to, so it is the robust measure of where the click came.
inline double centro(const std::vector<float>& x, int64_t desde, int64_t hasta) {
    desde = std::max<int64_t>(desde, 0);
    hasta = std::min<int64_t>(hasta, static_cast<int64_t>(x.size()));
    double s = 0, w = 0;
    for (int64_t i = desde; i < hasta; ++i) {
        const double e = double(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
        s += e * static_cast<double>(i);
        w += e;
    }
    return w > 1e-12 ? s / w : -1.0;
}

// Where the clicks of `clics` sit relative to their start: the centroid of
// one click, in source frames.
inline double centroDeClic() {
    const std::vector<float> uno = clics(2000, {0});
    return centro(uno, 0, 2000);
}

// Output frame at which the recorded positions reach source frame `c`
// (block origins interpolated at `tempo` source frames per output frame).
inline double salidaDeOrigen(const Recorrido& r, double c, int32_t n, double tempo) {
    for (size_t b = 0; b + 1 < r.origen.size(); ++b) {
        if (r.origen[b] <= c && c < r.origen[b + 1]) {
            return static_cast<double>(b) * n + (c - r.origen[b]) / tempo;
        }
    }
    return -1;
}

}  // namespace velisto::prueba
