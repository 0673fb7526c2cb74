// The voice test on the real core's null audio device, with the singer's
// voice fed as tones through the external-microphone input at real-time pace.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <cmath>

#include "comun/archivo_json.h"
#include "comun/aviso.h"
#include "pantallas/mi_voz/pantalla_mi_voz.h"
#include "soporte/ajustes_ventana.h"

using namespace velisto::prueba;

namespace {

// Three seconds of a sung-like tone (three harmonics) as 16-bit mono PCM at
// 48000 Hz; undithered, so every run hears the same samples.
QByteArray tono(double hz) {
    const std::string nombre = "mi_voz/tono_" + std::to_string(static_cast<int>(hz)) + ".raw";
    const std::string ruta =
        fixture(nombre, "sox -R -n -r 48000 -c 1 -b 16 -e signed-integer -t raw {} synth 3 sine " +
                            std::to_string(hz) + " sine " + std::to_string(2 * hz) + " sine " +
                            std::to_string(3 * hz) + " remix 1v0.5,2v0.2,3v0.1");
    QFile f(QString::fromStdString(ruta));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ruta;
    return f.readAll();
}

double midiDe(double hz) {
    return 69 + 12 * std::log2(hz / 440.0);
}

// Writes `pcm` into the engine's external microphone no faster than real
// time (at most 200 ms ahead), looping over it, while the event loop runs,
// until `listo` holds or `ms` pass.
bool cantarHasta(Nucleo& n, const QByteArray& pcm, const std::function<bool()>& listo,
                 int ms = 15000) {
    QElapsedTimer reloj;
    reloj.start();
    qint64 escritas = 0;  // samples
    return esperarHasta(
        [&] {
            const qint64 debidas = reloj.elapsed() * 48 + 9600;
            while (escritas < debidas) {
                const qint64 desde = (escritas * 2) % pcm.size();
                const qint64 largo = std::min<qint64>(9600, pcm.size() - desde);
                n.escribirMicroExterno(QByteArrayView(pcm.constData() + desde, largo));
                escritas += largo / 2;
            }
            return listo();
        },
        ms);
}

int sonorasCerca(const PantallaMiVoz* p, double midi) {
    int c = 0;
    for (const Trama& t : p->prueba().tramas())
        if (t.sonora && std::abs(t.midi - midi) <= 0.5) ++c;
    return c;
}

void pulsar(QWidget* p, const char* nombre) {
    auto* b = p->findChild<QPushButton*>(QLatin1String(nombre));
    ASSERT_NE(b, nullptr) << nombre;
    b->click();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(MiVozNucleo, DosTonosMantenidosGuardanElPerfilYLosLogros) {
    VentanaPrueba v("mivoz_nucleo_perfil");
    Nucleo& n = v.entorno->nucleo();
    n.microExterno(true);
    auto* p = v.empujar(new PantallaMiVoz);
    pulsar(p, "empezarTest");
    ASSERT_TRUE(p->escuchando());

    const double grave = midiDe(110), agudo = midiDe(440);
    ASSERT_TRUE(cantarHasta(n, tono(110), [&] { return sonorasCerca(p, grave) >= 150; }))
        << p->prueba().tramas().size() << " frames";
    pulsar(p, "listoTest");
    ASSERT_EQ(p->prueba().paso(), PruebaVoz::Paso::agudo)
        << p->prueba().mensaje().value_or("").toStdString();
    ASSERT_TRUE(cantarHasta(n, tono(440), [&] { return sonorasCerca(p, agudo) >= 150; }));
    pulsar(p, "listoTest");

    ASSERT_EQ(p->prueba().paso(), PruebaVoz::Paso::reposo)
        << p->prueba().mensaje().value_or("").toStdString();
    const Json perfil = leerJson(v.rutaAjustes())["perfil_voz"];
    EXPECT_NEAR(perfil["grave"].get<double>(), grave, 0.1);
    EXPECT_NEAR(perfil["agudo"].get<double>(), agudo, 0.1);
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_EQ(Aviso::actual(p)->texto(), "Logro conseguido: Conócete, Dos octavas");
}

TEST(MiVozNucleo, SalirEnElPaso2ApagaElAnalisis) {
    VentanaPrueba v("mivoz_nucleo_salir");
    Nucleo& n = v.entorno->nucleo();
    n.microExterno(true);
    auto* p = v.empujar(new PantallaMiVoz);
    pulsar(p, "empezarTest");
    const QByteArray pcm = tono(220);
    ASSERT_TRUE(cantarHasta(n, pcm, [&] { return sonorasCerca(p, midiDe(220)) >= 120; }));
    pulsar(p, "listoTest");
    ASSERT_EQ(p->prueba().paso(), PruebaVoz::Paso::agudo);

    v.nav->volver();
    ASSERT_TRUE(esperarHasta([&] { return v.nav->profundidad() == 1; }));
    (void)n.leerTramas();
    // A second of singing after leaving: no frame is queued.
    QElapsedTimer reloj;
    reloj.start();
    ASSERT_TRUE(cantarHasta(n, pcm, [&] { return reloj.elapsed() >= 1000; }));
    EXPECT_TRUE(n.leerTramas().empty());
    EXPECT_FALSE(QFile::exists(v.rutaAjustes()));
    // The same input with the analysis on does give frames.
    n.escucha(true);
    std::size_t llegadas = 0;
    EXPECT_TRUE(cantarHasta(n, pcm, [&] { return (llegadas += n.leerTramas().size()) > 0; }));
    n.escucha(false);
}
