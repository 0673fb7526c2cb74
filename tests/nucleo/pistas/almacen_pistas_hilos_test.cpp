// The stem store with its real decoder thread, on real files: every frame
// the consumer reads must be the file's own frame at that song position, in
// step across stems, through seeks, reloads and the end of the file. Runs
// under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archivos/archivo_audio.h"
#include "pistas/almacen_pistas.h"
#include "pistas/ganancias_pistas.h"
#include "soporte/fixtures.h"

using velisto::prueba::fixture;
using vn::AlmacenPistas;

namespace {

constexpr int32_t kTasa = 48000;

// 3 s of noise, so that a frame from the wrong position never matches.
std::string ruido() {
    return fixture("alm_ruido_48.wav",
                   "sox -R -n -r 48000 -c 2 -b 16 {} synth 3 whitenoise vol 0.7");
}
// 2 s of different noise at 44.1 kHz (converted to 48 kHz by the store).
std::string ruidoCorto44() {
    return fixture("alm_ruido_44.wav",
                   "sox -R -n -r 44100 -c 2 -b 16 {} synth 2 pinknoise vol 0.7");
}

// The file as the store must hold it: 16-bit stereo at kTasa.
std::vector<int16_t> referencia(const std::string& ruta, int64_t tramas) {
    std::vector<float> f;
    std::string error;
    EXPECT_TRUE(vn::decodificar_archivo(ruta, kTasa, 0, tramas, f, error));
    std::vector<int16_t> r(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        r[i] = static_cast<int16_t>(std::lround(std::clamp(f[i] * 32767.0f, -32768.0f, 32767.0f)));
    }
    return r;
}

// Sample `i` of the interleaved reference; silence past its end.
int16_t valor(const std::vector<int16_t>& ref, int64_t i) {
    return i < static_cast<int64_t>(ref.size()) ? ref[i] : 0;
}

// Waits (as a real consumer would not, but a test may) until `n` frames are
// ready at `p`. False after 10 s.
bool esperar(const AlmacenPistas& a, int64_t p, int64_t n) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (a.disponibles(p) < n) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool esperarLista(const AlmacenPistas& a, int pista) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!a.lista(pista)) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Plays [desde, hasta) of stem `pista` in blocks of `bloque` frames,
// publishing the read position like the engine, and checks every frame
// against `ref` (silence past its end).
void reproducirYComparar(AlmacenPistas& a, int pista, int64_t desde, int64_t hasta,
                         const std::vector<int16_t>& ref, int64_t bloque = 480) {
    std::vector<int16_t> buf(2 * bloque);
    for (int64_t p = desde; p < hasta; p += bloque) {
        ASSERT_TRUE(esperar(a, p, bloque)) << "stalled at " << p;
        ASSERT_TRUE(a.lista(pista));
        ASSERT_TRUE(a.leer(pista, p, bloque, buf.data()));
        for (int64_t i = 0; i < bloque; ++i) {
            const int64_t f = p + i;
            ASSERT_EQ(buf[2 * i], valor(ref, 2 * f)) << "frame " << f;
            ASSERT_EQ(buf[2 * i + 1], valor(ref, 2 * f + 1)) << "frame " << f;
        }
        a.fijar_pos_lectura(p + bloque);
    }
}

}  // namespace

TEST(AlmacenPistas, CargaLeeCadaTramaYSilencioTrasElFinal) {
    const std::string ruta = ruido();
    const auto ref = referencia(ruta, 144000);
    AlmacenPistas a(kTasa, 2.0);
    EXPECT_EQ(a.capacidad(), 96000);
    EXPECT_EQ(a.duracion(), 0);
    std::string error;
    ASSERT_TRUE(a.cargar(0, ruta, error));
    EXPECT_EQ(a.duracion(), 144000);
    ASSERT_TRUE(esperarLista(a, 0));
    // Past the ring's length and past the end of the file (3 s) by 1 s.
    reproducirYComparar(a, 0, 0, 192000, ref);
    EXPECT_TRUE(error.empty());
}

TEST(AlmacenPistas, TasaDistintaSeConvierteYLaDuracionEsLaDelMasLargo) {
    const std::string corta = ruidoCorto44();
    AlmacenPistas a(kTasa, 2.0);
    std::string error;
    ASSERT_TRUE(a.cargar(2, corta, error));
    EXPECT_EQ(a.duracion(), 96000);  // 2 s at 48 kHz
    ASSERT_TRUE(a.cargar(0, ruido(), error));
    EXPECT_EQ(a.duracion(), 144000);
    a.cerrar(0);
    EXPECT_EQ(a.duracion(), 96000);
    ASSERT_TRUE(esperarLista(a, 2));
    reproducirYComparar(a, 2, 0, 110400, referencia(corta, 96000));
}

TEST(AlmacenPistas, BuscarSirveDesdeLaTramaPedida) {
    const std::string ruta = ruido();
    const auto ref = referencia(ruta, 144000);
    AlmacenPistas a(kTasa, 2.0);
    std::string error;
    ASSERT_TRUE(a.cargar(0, ruta, error));
    ASSERT_TRUE(esperarLista(a, 0));
    reproducirYComparar(a, 0, 0, 9600, ref);
    for (int64_t destino : {int64_t{100000}, int64_t{12345}, int64_t{0}, int64_t{143000}}) {
        a.buscar(destino);
        EXPECT_EQ(a.pos_lectura(), destino);
        reproducirYComparar(a, 0, destino, destino + 4800, ref);
    }
    // Several requests before the thread looks are served once, at the last.
    a.buscar(5000);
    a.buscar(70000);
    reproducirYComparar(a, 0, 70000, 75000, ref);
}

TEST(AlmacenPistas, PistaCargadaDuranteLaReproduccionEntraAlPasoDeLasOtras) {
    const std::string ruta = ruido();
    const auto ref = referencia(ruta, 144000);
    AlmacenPistas a(kTasa, 2.0);
    std::string error;
    ASSERT_TRUE(a.cargar(0, ruta, error));
    ASSERT_TRUE(esperarLista(a, 0));
    reproducirYComparar(a, 0, 0, 48000, ref);
    // Let the thread run ahead, so that the new stem must fill what slot 0
    // already holds for the consumer.
    ASSERT_TRUE(esperar(a, 48000, 40000));
    ASSERT_TRUE(a.cargar(1, ruta, error));
    int64_t p = 48000;
    std::vector<int16_t> cero(960), uno(960);
    while (!a.lista(1)) {  // stem 1 is skipped by the consumer until ready
        ASSERT_TRUE(esperar(a, p, 480));
        ASSERT_TRUE(a.leer(0, p, 480, cero.data()));
        p += 480;
        a.fijar_pos_lectura(p);
    }
    // From the next frame on both stems carry the same frame of the file.
    for (int k = 0; k < 100; ++k, p += 480) {
        ASSERT_TRUE(esperar(a, p, 480));
        ASSERT_TRUE(a.leer(0, p, 480, cero.data()));
        ASSERT_TRUE(a.leer(1, p, 480, uno.data()));
        ASSERT_EQ(cero, uno) << "at " << p;
        for (int i = 0; i < 960; ++i) ASSERT_EQ(uno[i], valor(ref, 2 * p + i)) << p << " " << i;
        a.fijar_pos_lectura(p + 480);
    }
}

TEST(AlmacenPistas, FallosDeCargaDejanLaPistaAnterior) {
    const std::string ruta = ruido();
    const auto ref = referencia(ruta, 144000);
    const std::string vacio = fixture("dur_cero.wav", "sox -R -n -r 48000 -c 1 {} trim 0 0");
    AlmacenPistas a(kTasa, 2.0);
    std::string error = "previo";
    EXPECT_FALSE(a.cargar(3, ruta, error));
    EXPECT_FALSE(a.cargar(-1, ruta, error));
    EXPECT_EQ(error, "previo");
    ASSERT_TRUE(a.cargar(0, ruta, error));
    ASSERT_TRUE(esperarLista(a, 0));

    EXPECT_FALSE(a.cargar(0, "/no/existe.opus", error));
    EXPECT_EQ(error, "no se puede leer la pista: /no/existe.opus");
    ASSERT_FALSE(vacio.empty());
    EXPECT_FALSE(a.cargar(0, vacio, error));
    EXPECT_EQ(error, "no se conoce la duración de la pista: " + vacio);

    EXPECT_TRUE(a.lista(0));
    EXPECT_EQ(a.duracion(), 144000);
    reproducirYComparar(a, 0, 0, 20000, ref);
}

TEST(AlmacenPistas, CerrarNadaMasCargarDejaLaRanuraVacia) {
    AlmacenPistas a(kTasa, 2.0);
    std::string error;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(a.cargar(1, ruido(), error));
        a.cerrar(1);
        EXPECT_FALSE(a.lista(1));
        EXPECT_EQ(a.duracion(), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(a.lista(1));
    a.cerrar(7);  // ignored
}

TEST(AlmacenPistas, BuscarEnParadoNoDaNadaHastaRellenar) {
    AlmacenPistas a(kTasa, 2.0);
    std::string error;
    ASSERT_TRUE(a.cargar(0, ruido(), error));
    ASSERT_TRUE(esperar(a, 0, 40000));
    a.buscar(0);
    // Either not yet served (nothing) or served and refilling from frame 0;
    // never the frames decoded before the seek beyond what was refilled.
    const int64_t d = a.disponibles(0);
    EXPECT_TRUE(d == 0 || d % AlmacenPistas::kBloque == 0) << d;
    ASSERT_TRUE(esperar(a, 0, 4096));
}

// Stress: a consumer plays and seeks at random while the control thread
// reloads and closes stems; every frame read from a ready stem must still be
// the file's frame at that position. Under ThreadSanitizer this also checks
// the hand-over itself.
TEST(AlmacenPistas, CargasYBusquedasConcurrentesNuncaDanTramasAjenas) {
    const std::string ruta = ruido();
    const auto ref = referencia(ruta, 144000);
    AlmacenPistas a(kTasa, 0.5);
    std::string error;
    ASSERT_TRUE(a.cargar(0, ruta, error));

    std::atomic<bool> fin{false};
    std::atomic<int64_t> bloques{0}, malas{0};
    std::thread consumidor([&] {
        std::mt19937 azar(7);
        std::vector<int16_t> buf(2 * 1024);
        int64_t p = 0;
        while (!fin.load()) {
            if (azar() % 50 == 0) {
                p = static_cast<int64_t>(azar() % 150000);
                a.buscar(p);
            }
            const int64_t n = 64 + static_cast<int64_t>(azar() % 960);
            if (a.disponibles(p) < n) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            for (int s = 0; s < AlmacenPistas::kPistas; ++s) {
                if (!a.lista(s) || !a.leer(s, p, n, buf.data())) continue;
                for (int64_t i = 0; i < n; ++i) {
                    if (buf[2 * i] != valor(ref, 2 * (p + i))) {
                        malas.fetch_add(1);
                        break;
                    }
                }
            }
            p += n;
            a.fijar_pos_lectura(p);
            bloques.fetch_add(1);
        }
    });
    for (int i = 0; i < 60; ++i) {
        const int s = i % 3;
        if (i % 4 == 3) {
            a.cerrar(s);
        } else {
            ASSERT_TRUE(a.cargar(s, ruta, error));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (bloques.load() < 500 && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fin.store(true);
    consumidor.join();
    EXPECT_GE(bloques.load(), 500);
    EXPECT_EQ(malas.load(), 0);
}

// Gains set from the control thread while the audio thread mixes: every
// block is a straight ramp from the gain the previous block ended on to one
// of the values asked for, never a torn or stale mixture.
TEST(GananciasPistas, FijarDuranteLaMezclaDaRampasEntreValoresPedidos) {
    vn::GananciasPistas g;
    constexpr int kTramas = 64;
    std::vector<int16_t> uno(2 * kTramas, 16384);  // 0.5 full scale
    const int16_t* fuentes[3] = {uno.data(), nullptr, nullptr};
    std::atomic<bool> fin{false};
    std::thread control([&] {
        for (int i = 0; !fin.load(); ++i) {
            g.fijar(0, (i % 5) * 0.25f);  // 0, 0.25, ..., 1
            std::this_thread::yield();
        }
    });
    std::vector<float> izq(kTramas), der(kTramas);
    float previa = 1.0f;
    int malas = 0;
    for (int b = 0; b < 20000; ++b) {
        g.mezclar(fuentes, kTramas, izq.data(), der.data(), nullptr, nullptr);
        // Frame j = 0.5 × (b + (c − b) j / n); recover c from the last frame.
        const float c = previa + (2.0f * izq[kTramas - 1] - previa) * kTramas / (kTramas - 1);
        const float k = std::round(c * 4.0f) / 4.0f;
        if (std::abs(c - k) > 1e-3f || k < 0.0f || k > 1.0f) ++malas;
        for (int j = 0; j < kTramas; ++j) {
            const float esperado = 0.5f * (previa + (k - previa) * j / kTramas);
            if (std::abs(izq[j] - esperado) > 1e-5f) {
                ++malas;
                break;
            }
        }
        previa = k;
    }
    fin.store(true);
    control.join();
    EXPECT_EQ(malas, 0);
}
