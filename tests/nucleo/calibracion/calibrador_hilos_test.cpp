// The calibration's three threads at once: the control thread asking and
// reading, the device thread taking requests and playing clicks, the
// worker recording and triggering the analysis. Run under ThreadSanitizer;
// here it checks that restarts never leave the state inconsistent.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "calibracion/calibrador.h"
#include "comun/anillo_spsc.h"

TEST(CalibradorHilos, PeticionesClicsYAnalisisALaVez) {
    constexpr int32_t R = 8000;  // a low rate keeps each run short
    vn::Calibrador cal(R);
    vn::AnilloSpsc<float> anillo(static_cast<size_t>(R), 1);
    std::atomic<bool> fin{false};
    std::atomic<int64_t> producidas{0};
    // The device runs free (far faster than real time) unless the control
    // thread holds it: it plays no block that starts at or past `limite`.
    // `reloj_disp` is the device frames played so far.
    std::atomic<int64_t> limite{INT64_MAX};
    std::atomic<int64_t> reloj_disp{0};

    std::thread dispositivo([&] {
        int64_t reloj = 0, inicio = -1;
        std::vector<float> izq(80), der(80);
        std::vector<float> retraso(400, 0.0f);  // 50 ms round trip
        size_t pos = 0;
        while (!fin.load()) {
            if (reloj >= limite.load()) {
                std::this_thread::yield();
                continue;
            }
            std::fill(izq.begin(), izq.end(), 0.0f);
            std::fill(der.begin(), der.end(), 0.0f);
            cal.tomar_solicitud(reloj, inicio);
            if (vn::Calibrador::sonando(inicio))
                cal.clics_bloque(reloj, inicio, izq.data(), der.data(), 80);
            for (int i = 0; i < 80; ++i) {
                float m = retraso[pos];
                retraso[pos] = 0.5f * izq[static_cast<size_t>(i)];
                pos = (pos + 1) % retraso.size();
                while (anillo.escribir(&m, 1) == 0 && !fin.load()) std::this_thread::yield();
            }
            reloj += 80;
            reloj_disp.store(reloj);
        }
    });
    std::thread trabajador([&] {
        std::vector<float> voz;
        int64_t capturadas = 0, base = 0;
        float x[256];
        while (!fin.load() || anillo.leer(x, 0) != 0) {
            const size_t n = anillo.leer(x, 256);
            if (n == 0) {
                if (fin.load()) break;
                std::this_thread::yield();
                continue;
            }
            voz.insert(voz.end(), x, x + n);
            capturadas += static_cast<int64_t>(n);
            const int64_t s = cal.inicio();
            if (static_cast<int64_t>(voz.size()) > 4 * R) {
                int64_t quitar = static_cast<int64_t>(voz.size()) - 3 * R;
                if (s >= 0) quitar = std::min(quitar, std::max<int64_t>(s - base, 0));
                voz.erase(voz.begin(), voz.begin() + quitar);
                base += quitar;
            }
            cal.disparar(capturadas, base, voz);
            producidas.store(capturadas);
        }
    });

    // Control: requests at random moments, some while a run is going.
    int terminadas = 0;
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0) {
            // Restart a little later: the state must stay "running". The
            // device is held so that the run is surely still going when the
            // state is read: left free, it can play the whole window while
            // this thread is descheduled on a loaded machine.
            const int64_t parada = reloj_disp.load() + 80;
            limite.store(parada);
            while (reloj_disp.load() < parada) std::this_thread::yield();
            const int64_t s = reloj_disp.load();  // the device waits here
            cal.solicitar();
            const int64_t hasta = s + R / 2;  // the run starts at s
            limite.store(hasta);
            while (producidas.load() < hasta) std::this_thread::yield();
            EXPECT_EQ(cal.estado(nullptr, nullptr), 0);
            cal.solicitar();
            limite.store(INT64_MAX);
        } else {
            cal.solicitar();
        }
        double lat = 0;
        int32_t e;
        while ((e = cal.estado(&lat, nullptr)) == 0) std::this_thread::yield();
        EXPECT_EQ(e, 1);
        EXPECT_NEAR(lat, 0.05, 0.002);
        ++terminadas;
    }
    fin.store(true);
    dispositivo.join();
    trabajador.join();
    EXPECT_EQ(terminadas, 6);
}
