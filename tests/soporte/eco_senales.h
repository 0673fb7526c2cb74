// Signals for the echo canceller's and the calibration's tests: audio made
// by sox and espeak-ng, read back as float samples, and synthetic rooms
// (impulse responses) applied with sox's own FIR filter, so the echo path
// is computed by a tool independent of the code under test.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "soporte/fixtures.h"

namespace velisto::prueba {

constexpr int32_t kTasaEco = 48000;

// Any audio file as mono float samples at `tasa` (sox converts).
inline std::vector<float> leerMono(const std::string& ruta, int32_t tasa = kTasaEco) {
    const std::string crudo =
        salidaDe("sox -R '" + ruta + "' -t f32 -c 1 -r " + std::to_string(tasa) + " - 2>/dev/null");
    std::vector<float> x(crudo.size() / sizeof(float));
    if (!x.empty()) std::memcpy(x.data(), crudo.data(), x.size() * sizeof(float));
    return x;
}

// Writes float samples as a raw f32 file sox can read back.
inline void escribirCrudo(const std::string& ruta, const std::vector<float>& x) {
    std::ofstream f(ruta, std::ios::binary);
    f.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(x.size() * 4));
}

// The fixtures below are made with sox -R (a fixed seed for its noise and
// its dither): in a fresh build tree several test processes make one at
// once, each renaming its copy into place, and a test that opens the file
// twice (two engines loading one song) must read the same audio both times.

// 12 s of busy accompaniment at about -19 dBFS RMS: a sweeping saw bass,
// two detuned tones, pink noise for the cymbals, with a beat-like tremolo.
inline std::string rutaAcompanamiento() {
    return fixture("eco_acompanamiento.wav",
                   "sox -R -n -r 48000 -c 4 -t sox - synth 12 sawtooth 110:220 sine 330 "
                   "square 440.7 pinknoise tremolo 2 60 | "
                   "sox -R -t sox - -c 1 -b 16 {} remix - gain -n -8 2>/dev/null");
}

// A second, different accompaniment, for the change of song.
inline std::string rutaAcompanamientoOtro() {
    return fixture("eco_acompanamiento_otro.wav",
                   "sox -R -n -r 48000 -c 3 -t sox - synth 8 triangle 196:98 sine 523 "
                   "brownnoise tremolo 3 50 | "
                   "sox -R -t sox - -c 1 -b 16 {} remix - gain -n -8 2>/dev/null");
}

// A spoken sentence (the near-end talker) at 48 kHz.
inline std::string rutaVozCercana() {
    return fixture("eco_voz_cercana.wav",
                   "espeak-ng -v es --stdout 'la canción empieza con una nota larga y "
                   "sigue con palabras rápidas' | sox -R -t wav - -r 48000 -c 1 -b 16 {} gain -n "
                   "-3 2>/dev/null");
}

// A synthetic room: a direct path of gain 0.5 after `predemora` samples,
// three early reflections and an exponentially decaying noise tail of
// `rt60` seconds whose energy is `cola_db` relative to the direct path.
inline std::vector<float> sala(double rt60, double cola_db, int64_t predemora = 240,
                               uint32_t semilla = 7) {
    const int64_t largo = predemora + static_cast<int64_t>(std::ceil(rt60 * kTasaEco));
    std::vector<float> h(static_cast<size_t>(largo), 0.0f);
    h[static_cast<size_t>(predemora)] = 0.5f;
    const int64_t reflejos[] = {150, 410, 790};  // 3, 9, 16 ms
    const float ganancias[] = {-0.25f, 0.18f, -0.12f};
    for (int i = 0; i < 3; ++i)
        if (predemora + reflejos[i] < largo)
            h[static_cast<size_t>(predemora + reflejos[i])] += ganancias[i];
    std::mt19937 gen(semilla);
    std::normal_distribution<double> ruido(0.0, 1.0);
    std::vector<double> cola(static_cast<size_t>(largo), 0.0);
    double energia = 0.0;
    const double k = 3.0 * std::log(10.0) / (rt60 * kTasaEco);  // amplitude decay per sample
    for (int64_t i = predemora + 1; i < largo; ++i) {
        const double v = ruido(gen) * std::exp(-k * static_cast<double>(i - predemora));
        cola[static_cast<size_t>(i)] = v;
        energia += v * v;
    }
    const double escala = std::sqrt(0.25 * std::pow(10.0, cola_db / 10.0) / energia);
    for (int64_t i = 0; i < largo; ++i)
        h[static_cast<size_t>(i)] += static_cast<float>(cola[static_cast<size_t>(i)] * escala);
    return h;
}

// x filtered by the impulse response h (same length as x), via sox fir.
inline std::vector<float> filtrar(const std::vector<float>& x, const std::vector<float>& h,
                                  const std::string& nombre) {
    const std::string dir = carpetaTemporal(nombre);
    {
        // sox fir treats its taps as a linear-phase filter and advances the
        // output by (taps − 1) / 2; leading zeros as many as the taps less
        // one cancel that, leaving the causal convolution.
        std::ofstream c(dir + "/h.txt");
        c.precision(9);
        for (size_t i = 1; i < h.size(); ++i) c << "0\n";
        for (float v : h) c << v << "\n";
    }
    escribirCrudo(dir + "/x.f32", x);
    // sox fir keeps the length of the input.
    ejecutar("sox -R -t f32 -r 48000 -c 1 '" + dir + "/x.f32' -t f32 '" + dir + "/y.f32' fir '" +
             dir + "/h.txt' 2>/dev/null");
    std::ifstream f(dir + "/y.f32", std::ios::binary);
    std::vector<float> y(x.size(), 0.0f);
    f.read(reinterpret_cast<char*>(y.data()), static_cast<std::streamsize>(y.size() * 4));
    return y;
}

inline double energia(const std::vector<float>& x, size_t desde, size_t hasta) {
    double e = 0.0;
    for (size_t i = desde; i < hasta && i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
    return e;
}

inline double decibelios(double a, double b) {
    return 10.0 * std::log10((a + 1e-30) / (b + 1e-30));
}

}  // namespace velisto::prueba
