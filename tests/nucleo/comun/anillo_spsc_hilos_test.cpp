// The SPSC ring: whole capacity usable, wrapping in two pieces, contiguous
// zones, and a producer and consumer on two threads that never lose, repeat
// or reorder a frame (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "comun/anillo_spsc.h"

using vn::AnilloSpsc;

TEST(AnilloSpsc, TodaLaCapacidadSeUsaYLasEscriturasSeParten) {
    AnilloSpsc<float> a(5, 2);
    EXPECT_EQ(a.capacidad(), 5u);
    EXPECT_EQ(a.espacio(), 5u);
    const float datos[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(a.escribir(datos, 7), 5u);  // full: all five frames taken
    EXPECT_EQ(a.espacio(), 0u);
    EXPECT_EQ(a.disponibles(), 5u);
    float salida[14] = {};
    EXPECT_EQ(a.leer(salida, 3), 3u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(salida[i], i);
    // Wraps: two of the three new frames go to the start of the storage.
    EXPECT_EQ(a.escribir(datos + 8, 3), 3u);
    EXPECT_EQ(a.leer(salida, 10), 5u);
    const float esperado[10] = {6, 7, 8, 9, 8, 9, 10, 11, 12, 13};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(salida[i], esperado[i]) << i;
    EXPECT_EQ(a.leer(salida, 1), 0u);
}

TEST(AnilloSpsc, ZonasContiguasSaltarYVaciar) {
    AnilloSpsc<int> a(8);
    int* zona = nullptr;
    EXPECT_EQ(a.adquirir_escritura(zona, 6), 6u);
    for (int i = 0; i < 6; ++i) zona[i] = i;
    EXPECT_EQ(a.disponibles(), 0u);  // nothing published yet
    a.confirmar_escritura(6);
    EXPECT_EQ(a.saltar(4), 4u);
    // Free run up to the end of the storage only: 2 frames, then 4 more.
    EXPECT_EQ(a.adquirir_escritura(zona, 10), 2u);
    a.confirmar_escritura(2);
    EXPECT_EQ(a.adquirir_escritura(zona, 10), 4u);
    const int* lectura = nullptr;
    EXPECT_EQ(a.adquirir_lectura(lectura, 100), 4u);  // frames 4..7, up to the end
    EXPECT_EQ(lectura[0], 4);
    a.confirmar_lectura(4);
    a.vaciar();
    EXPECT_EQ(a.disponibles(), 0u);
    EXPECT_EQ(a.espacio(), 8u);
}

TEST(AnilloSpsc, DosHilosNoPierdenNiRepitenTramas) {
    // A small odd capacity so the counters wrap the storage many times (over
    // 5000). Each wrap needs the other thread to have run: where the two
    // share a busy core that is a turn of the scheduler, a few ms, so the
    // count is kept to what such a run finishes well within its time limit
    // (2 million frames once took 170 s at a load of 27 on 15 cores).
    AnilloSpsc<uint64_t> a(37, 2);
    constexpr uint64_t kTotal = 200'000;
    std::atomic<bool> bien{true};
    // Each side counts the operations that moved frames; a side that finds
    // the ring empty (or full) sleeps until the other has moved. Spinning on
    // yield instead keeps both threads runnable and taking turns at the
    // scheduler's pace even on separate cores.
    std::atomic<uint32_t> lecturas{0}, escrituras{0};
    std::thread consumidor([&] {
        uint64_t siguiente = 0;
        std::vector<uint64_t> buf(2 * 23);
        while (siguiente < kTotal) {
            const uint32_t visto = escrituras.load();
            const size_t n = a.leer(buf.data(), 1 + siguiente % 23);
            for (size_t i = 0; i < n; ++i, ++siguiente) {
                if (buf[2 * i] != siguiente || buf[2 * i + 1] != ~siguiente) bien.store(false);
            }
            if (n == 0) {
                escrituras.wait(visto);
            } else {
                lecturas.fetch_add(1);
                lecturas.notify_one();
            }
        }
    });
    uint64_t escrito = 0;
    while (escrito < kTotal) {
        const uint32_t visto = lecturas.load();
        uint64_t* zona = nullptr;
        const size_t n = a.adquirir_escritura(zona, std::min<uint64_t>(kTotal - escrito, 19));
        for (size_t i = 0; i < n; ++i) {
            zona[2 * i] = escrito + i;
            zona[2 * i + 1] = ~(escrito + i);
        }
        a.confirmar_escritura(n);
        escrito += n;
        if (n == 0) {
            lecturas.wait(visto);
        } else {
            escrituras.fetch_add(1);
            escrituras.notify_one();
        }
    }
    consumidor.join();
    EXPECT_TRUE(bien.load());
    EXPECT_EQ(a.disponibles(), 0u);
}
