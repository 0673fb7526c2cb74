// The binding against the real core on its null audio device: one play and
// one take, end to end through the application's types.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "nucleo/nucleo.h"
#include "soporte/fixtures.h"

namespace {

// Polls every 5 ms until the condition holds or the time runs out. The condition is tested before
// the deadline, so one that already holds succeeds at once. The steady clock ignores changes to
// the system time.
bool esperar(const std::function<bool()>& hecho, int ms = 8000) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!hecho()) {
        if (std::chrono::steady_clock::now() > fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A three-second stereo sine at 440 Hz, which is A4 or midi 69, the pitch the reference note below
// asks for.
std::string cancion() {
    return velisto::prueba::fixture("enlace_real_a4_3s.wav",
                                    "sox -R -n -r 48000 -c 2 -b 16 {} synth 3 sine 440 gain -12");
}

}  // namespace

TEST(NucleoReal, TomaLaBibliotecaJuntoAlEjecutable) {
    EXPECT_TRUE(QFileInfo(Nucleo::rutaDll()).isAbsolute()) << Nucleo::rutaDll().toStdString();
    EXPECT_EQ(Nucleo::version(), "0.1.0");
    ASSERT_FALSE(cancion().empty());
    const auto d = Nucleo::duracionArchivo(QString::fromStdString(cancion()));
    ASSERT_TRUE(d);
    EXPECT_NEAR(*d, 3.0, 0.01);
    EXPECT_FALSE(Nucleo::duracionArchivo("/no/existe.opus"));
    // The effect defaults come from the core itself (its header's values).
    const Efectos e = Nucleo::efectosDefecto();
    EXPECT_FLOAT_EQ(e.reverb, 0.18f);
    EXPECT_TRUE(e.nivelador);
    EXPECT_EQ(e.voces, 1);
    EXPECT_EQ(e.eco, 0.0);
}

TEST(NucleoReal, UnaReproduccionYUnaToma) {
    const QString dir = QString::fromStdString(velisto::prueba::carpetaTemporal("enlace_real"));
    const QString wav = QDir(dir).filePath("toma.wav");
    // The null device's test loopback plays the song back into the
    // microphone, so the take hears an A4 sung.
    setenv("VELISTO_NULO_LAZO", "retardo_ms=20,ganancia=1", 1);
    // The loopback variable is set just for this creation and removed right after it, so engines
    // made later in the process do not inherit it.
    std::unique_ptr<Nucleo> n = Nucleo::crear(true);
    unsetenv("VELISTO_NULO_LAZO");

    try {
        n->cargarPista(0, "/no/existe.opus");
        ADD_FAILURE() << "a missing stem loaded";
    } catch (const ErrorNucleo& e) {
        EXPECT_EQ(e.mensaje(), "no se puede leer la pista: /no/existe.opus");
    }
    // The same slot is used again: the failed load above must leave the engine able to take a
    // valid track.
    n->cargarPista(0, QString::fromStdString(cancion()));
    EXPECT_NEAR(n->duracion(), 3.0, 0.01);
    n->formantes();
    n->ganancia(0, 1.0);

    NotaRef nota;
    nota.inicio = 0.1;
    nota.fin = 2.9;
    nota.midi = 69;
    nota.confianza = 1;
    n->referencia({nota}, {FraseRef{0.0, 3.0}});
    n->tomaIniciar(1, wav);
    n->reproducir();
    EXPECT_TRUE(n->reproduciendo());
    ASSERT_TRUE(esperar([&] { return n->tomaActiva(); }));
    std::vector<Trama> tramas;
    // The condition also drains the pending frames on each poll, so they are collected in order
    // while the song plays. Stopping just past 2 s leaves the take running.
    ASSERT_TRUE(esperar([&] {
        auto t = n->leerTramas();
        tramas.insert(tramas.end(), t.begin(), t.end());
        return n->posicion() > 2.0;
    }));
    // The result is read in the middle of a take, with room for a single phrase.
    const Resultado enCurso = n->resultado(1);
    EXPECT_LE(enCurso.frases.size(), 1u);
    n->tomaParar();
    // Stopping is not immediate, so the test waits before it reads the final result and the file
    // size.
    ASSERT_TRUE(esperar([&] { return !n->tomaActiva(); }));

    ASSERT_FALSE(tramas.empty());
    int afinadas = 0;
    for (const Trama& t : tramas) {
        // Counts voiced frames within half a semitone of A4.
        if (t.sonora && std::abs(t.midi - 69) < 0.5) ++afinadas;
    }
    EXPECT_GT(afinadas, 0) << "the loopback's A4 was not heard";
    const Resultado r = n->resultado();
    ASSERT_EQ(r.frases.size(), 1u);
    EXPECT_GE(r.total, 0);
    EXPECT_LE(r.total, 10000);
    // A plain PCM WAV header takes 44 bytes, so a larger file contains audio.
    EXPECT_GT(QFileInfo(wav).size(), 44);

    n->destruir();
    EXPECT_FALSE(n->reproduciendo());
}
