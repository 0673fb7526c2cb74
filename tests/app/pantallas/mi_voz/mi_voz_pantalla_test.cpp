// The my-voice screen offscreen with a scripted engine: the test's steps
// through its buttons, what is stored and announced, failures shown on the
// card, leaving mid-test, and the progress and achievements cards.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "arnes_mi_voz.h"
#include "comun/archivo_json.h"
#include "comun/aviso.h"
#include "pantallas/mi_voz/grafica_puntos.h"
#include "pantallas/mi_voz/pantalla_mi_voz.h"
#include "pantallas/mi_voz/tarjeta_progreso.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/motor_guion.h"

using namespace velisto::prueba;

namespace {

// A missing child is recorded as a test failure but does not stop the test, and null is still
// returned. A caller that uses the pointer straight away depends on the child being there;
// `cifra`, in the last test, checks it first.
template <class W = QWidget>
W* hijo(QWidget* p, const QString& nombre) {
    W* w = p->findChild<W*>(nombre);
    EXPECT_NE(w, nullptr) << nombre.toStdString();
    return w;
}

QString textoDe(QWidget* p, const char* nombre) {
    auto* l = p->findChild<QLabel*>(QLatin1String(nombre));
    return l ? l->text() : QStringLiteral("<none>");
}

// The ASSERT leaves only this helper, so after a missing button the calling test goes on with its
// next line. Events are processed once after the click, so what the click queued has a chance to
// run before the caller's checks.
void pulsar(QWidget* p, const char* nombre) {
    auto* b = p->findChild<QPushButton*>(QLatin1String(nombre));
    ASSERT_NE(b, nullptr) << nombre;
    b->click();
    QCoreApplication::processEvents();
}

// Each test drives the screen from both ends: it clicks the screen's buttons by object name and
// puts frames into `motor.tramas`. It then reads the labels, the state in `prueba()` and the
// orders noted in `motor.registro`.
class MiVoz : public ::testing::Test {
  protected:
    // The scripted engine outlives the window, so the screen's last
    // switch-off on closing reaches it.
    MotorGuion motor;
    std::unique_ptr<VentanaPrueba> v;
    // The window's navigation holds the screen; this is only a view of it. A test that leaves the
    // screen and pushes another must set it again before using the helpers.
    PantallaMiVoz* p = nullptr;
    // Read when the screen asks for permission, not when the screen is opened. The answer comes
    // inside the request itself, so a start click knows the result before it returns.
    bool permiso = true;

    // The engine and the permission answer are set before the screen is pushed, so it is never
    // shown without them. The engine function returns a reference to the fixture's own `motor`,
    // which is how the tests can script it.
    void abrir(const std::string& nombre) {
        v = std::make_unique<VentanaPrueba>(nombre);
        p = new PantallaMiVoz;
        p->fijarMotor([this]() -> MotorNucleo& { return motor; });
        p->fijarPermiso([this](std::function<void(bool)> r) { r(permiso); });
        v->empujar(p);
    }
    void TearDown() override { v.reset(); }

    // Sings `midi` for `n` frames and waits until the screen's buffer has
    // taken them in.
    void cantar(double midi, int n = 150) {
        // The size before singing is kept to prove below that frames were added. The new frames
        // start 0.01 after the last one in the buffer, so time keeps rising between calls: after a
        // last frame at 1.50 the next batch begins at 1.51, and an empty buffer begins at 0.
        const std::size_t antes = p->prueba().tramas().size();
        const double desde = antes ? p->prueba().tramas().back().tiempo + 0.01 : 0.0;
        motor.tramas.push_back(tramasA(n, midi, desde));
        // An empty queue shows that the engine handed the frames over; the size check after it
        // shows that the screen kept them.
        ASSERT_TRUE(esperarHasta([&] { return motor.tramas.empty(); }));
        ASSERT_GT(p->prueba().tramas().size(), antes);
    }

    // Runs the whole test with two held notes. The state after the last click is left unchecked,
    // so tests in which saving fails can use it too. `agudo` must lie far enough above `grave`: 50
    // and 60 pass, while 50 and 52 are refused, as the cancel test shows.
    void hacerTest(double grave, double agudo) {
        pulsar(p, "empezarTest");
        ASSERT_TRUE(p->escuchando());
        cantar(grave);
        pulsar(p, "listoTest");
        ASSERT_EQ(p->prueba().paso(), PruebaVoz::Paso::agudo);
        cantar(agudo);
        pulsar(p, "listoTest");
    }

    // Removes the notice on show, so that a later null from `Aviso::actual` means no new one was
    // raised.
    void sinAviso() {
        if (Aviso* a = Aviso::actual(p)) delete a;
    }
};

}  // namespace

TEST_F(MiVoz, ElTestGuardaElPerfilAnunciaLosLogrosYUnaRepeticionNoAvisa) {
    abrir("mivoz_test_completo");
    EXPECT_EQ(hijo<QPushButton>(p, "empezarTest")->text(), "Hacer el test");
    EXPECT_EQ(textoDe(p, "textoTest"), l10n::tr().cantaTuNotaMasGrave());
    v->foto("mi_voz_inicio.png");

    pulsar(p, "empezarTest");
    // The whole list is compared: playback is paused before listening is switched on, and nothing
    // else is asked of the engine.
    EXPECT_EQ(motor.registro, (std::vector<std::string>{"pausar", "escucha 1"}));
    // A dash stands here until a first note is heard.
    EXPECT_EQ(textoDe(p, "notaActual"), QStringLiteral("\u2014"));
    cantar(45.0);
    EXPECT_EQ(textoDe(p, "notaActual"), "la2");
    v->foto("mi_voz_paso1.png");
    pulsar(p, "listoTest");
    EXPECT_EQ(textoDe(p, "notaGrave"), "Grave: la2");
    // 69.2 is named after its nearest note, 69 or la4, but the fraction is kept in the stored
    // profile.
    cantar(69.2);
    v->foto("mi_voz_paso2.png");
    pulsar(p, "listoTest");

    EXPECT_FALSE(p->escuchando());
    EXPECT_EQ(motor.registro.back(), "escucha 0");
    ASSERT_TRUE(v->entorno->ajustes().perfilVoz);
    const Json guardado = leerJson(v->rutaAjustes())["perfil_voz"];
    EXPECT_NEAR(guardado["grave"].get<double>(), 45.0, 0.1);
    EXPECT_NEAR(guardado["agudo"].get<double>(), 69.2, 0.1);
    // 24.2 semitones: "voz" and "octavas", in catalogue order, in one notice.
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_EQ(Aviso::actual(p)->texto(), "Logro conseguido: Conócete, Dos octavas");
    v->entorno->historial().esperarDisco();  // written off this thread
    const Json historial = leerJson(v->entorno->carpetaDatos() + "/historial.json");
    EXPECT_TRUE(historial["logros"].contains("voz"));
    EXPECT_TRUE(historial["logros"].contains("octavas"));
    EXPECT_EQ(hijo<QPushButton>(p, "empezarTest")->text(), "Repetir el test");
    // Middle 57.1: baritone or tenor.
    EXPECT_EQ(textoDe(p, "textoTest"),
              l10n::tr().tuRangoSemitonosVoz("la2", "la4", 24, l10n::tr().mediaBaritonoTenor()));
    EXPECT_EQ(textoDe(p, "tituloLogros"), "Logros (2 de 15)");
    v->foto("mi_voz_perfil.png");

    sinAviso();
    // The second range spans only 10 semitones and earns nothing new, so no notice may appear. It
    // still replaces the wider profile: the stored high note goes from 69.2 down to 60.
    hacerTest(50, 60);
    EXPECT_EQ(Aviso::actual(p), nullptr);
    EXPECT_NEAR(leerJson(v->rutaAjustes())["perfil_voz"]["agudo"].get<double>(), 60, 1e-9);
}

TEST_F(MiVoz, CancelarNoGuardaNadaYDejaLaPista) {
    abrir("mivoz_cancelar");
    pulsar(p, "empezarTest");
    cantar(50);
    pulsar(p, "listoTest");
    // Two semitones above the low note is not enough, so the next click leaves the test waiting
    // for a high note and shows the hint.
    cantar(52);
    pulsar(p, "listoTest");  // too close: the hint
    const QString pista = textoDe(p, "mensajeTest");
    EXPECT_EQ(pista, l10n::tr().notaAgudaTieneEstarEncima("mi3", "re3"));
    pulsar(p, "cancelarTest");
    EXPECT_FALSE(p->escuchando());
    EXPECT_EQ(p->prueba().paso(), PruebaVoz::Paso::reposo);
    EXPECT_EQ(motor.registro.back(), "escucha 0");
    // Neither the settings in memory nor the file on disk may change.
    EXPECT_FALSE(v->entorno->ajustes().perfilVoz);
    EXPECT_FALSE(QFile::exists(v->rutaAjustes()));
    // The hint stays under the start button until the next start.
    EXPECT_EQ(textoDe(p, "mensajeTest"), pista);
}

TEST_F(MiVoz, SalirEnElPaso2ApagaLaEscuchaYNoGuardaNada) {
    abrir("mivoz_salir");
    pulsar(p, "empezarTest");
    cantar(50);
    pulsar(p, "listoTest");
    ASSERT_EQ(p->prueba().paso(), PruebaVoz::Paso::agudo);
    // Cleared so that the comparison below sees only what leaving causes: exactly one switch-off.
    motor.registro.clear();
    v->nav->volver();
    ASSERT_TRUE(esperarHasta([&] { return v->nav->profundidad() == 1; }));
    EXPECT_EQ(motor.registro, std::vector<std::string>{"escucha 0"});
    EXPECT_FALSE(QFile::exists(v->rutaAjustes()));
}

TEST_F(MiVoz, AlCerrarLaAplicacionElTestSeDetiene) {
    abrir("mivoz_cierre");
    pulsar(p, "empezarTest");
    // The signal is sent by hand while the window still stands, so the stop comes from the screen
    // answering it and not from its destruction.
    Q_EMIT v->entorno->cerrando();
    EXPECT_FALSE(p->escuchando());
    EXPECT_EQ(motor.registro.back(), "escucha 0");
}

TEST_F(MiVoz, SinPermisoNoEscucha) {
    permiso = false;
    abrir("mivoz_permiso");
    pulsar(p, "empezarTest");
    EXPECT_FALSE(p->escuchando());
    // Without permission the engine is left alone altogether; not even the pause is sent.
    EXPECT_TRUE(motor.registro.empty());
    EXPECT_EQ(textoDe(p, "mensajeTest"), l10n::tr().sinPermisoMicrofonoNoPuede());
}

TEST_F(MiVoz, UnFalloAlGuardarSeMuestraEnLaTarjeta) {
    abrir("mivoz_fallo_guardar");
    // The settings file cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(v->rutaAjustes()));
    hacerTest(48, 62);
    EXPECT_FALSE(p->escuchando());
    EXPECT_EQ(p->prueba().paso(), PruebaVoz::Paso::reposo);
    // Two checks, because the label must exist and also say something; the wording itself is left
    // open.
    EXPECT_NE(textoDe(p, "mensajeTest"), "<none>");
    EXPECT_FALSE(textoDe(p, "mensajeTest").isEmpty());
    // Done before the failure: the profile in memory.
    EXPECT_TRUE(v->entorno->ajustes().perfilVoz);
}

// The achievements of a test whose history write fails are still announced
// (they once were stamped and never told); the failure is the environment's
// notice.
TEST_F(MiVoz, UnFalloAlGuardarElHistorialDejaGuardadoElPerfil) {
    abrir("mivoz_fallo_historial");
    const QString historial = v->entorno->carpetaDatos() + "/historial.json";
    ASSERT_TRUE(QDir().mkpath(historial));  // the rename over it fails
    hacerTest(48, 62);
    EXPECT_EQ(p->prueba().paso(), PruebaVoz::Paso::reposo);
    // The settings were saved before the history failed.
    EXPECT_NEAR(leerJson(v->rutaAjustes())["perfil_voz"]["agudo"].get<double>(), 62, 1e-9);
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_EQ(Aviso::actual(p)->texto(), "Logro conseguido: Conócete");
    // The history is written on another thread, so its failure may arrive after the click has
    // returned. Each poll takes the waiting notices out of the environment, and they are gathered
    // here so that none is lost between polls.
    std::vector<QString> avisos;
    ASSERT_TRUE(esperarHasta([&] {
        for (const QString& a : v->entorno->tomarAvisos()) avisos.push_back(a);
        return !avisos.empty();
    }));
    // One failed write must give one notice, not one for each achievement or attempt.
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_TRUE(avisos[0].startsWith("No se pudo guardar el historial: " + historial))
        << avisos[0].toStdString();
}

TEST_F(MiVoz, UnMotorQueNoSeAbreSeMuestraEnLaTarjeta) {
    // Built by hand instead of with `abrir`, because here the engine function throws. The error's
    // own text must reach the card unchanged.
    v = std::make_unique<VentanaPrueba>("mivoz_fallo_motor");
    p = new PantallaMiVoz;
    p->fijarMotor([]() -> MotorNucleo& { throw ErrorNucleo(QStringLiteral("sin audio")); });
    v->empujar(p);
    pulsar(p, "empezarTest");
    EXPECT_FALSE(p->escuchando());
    EXPECT_EQ(textoDe(p, "mensajeTest"), "sin audio");
}

TEST_F(MiVoz, ProgresoYLogrosDeUnHistorial) {
    abrir("mivoz_progreso");
    EXPECT_EQ(textoDe(p, "sinIntentos"), l10n::tr().aunNoHasCantadoNinguna());
    Historial& h = v->entorno->historial();
    // Song a climbs from 2950 to 7450 (gold); song b stays at silver.
    for (int i = 0; i < 12; ++i) {
        // Every third attempt, from i = 0, goes to song b with 5000, 5100, 5200 and 5300 points;
        // the other eight go to song a. The last argument, 1 + i / 4, puts four attempts on each
        // of the days 1 to 3.
        const bool a = i % 3 != 0;
        h.anadir(intento(a ? "a" : "b", a ? 2500 + 450 * i : 5000 + 100 * i / 3, Modo::solo, 1.0,
                         1 + i / 4),
                 std::nullopt);
    }
    // The thirteenth attempt falls on day 4, which makes the best run four days, and being a duo
    // it earns that achievement.
    h.anadir(intento("a", 9000, Modo::duo, 1.0, 4), std::nullopt);
    // The screen is left and built anew, so its cards are filled from the history just added. No
    // permission answer is set this time because the test does not start listening.
    v->nav->volver();
    ASSERT_TRUE(esperarHasta([&] { return v->nav->profundidad() == 1; }));
    p = new PantallaMiVoz;
    p->fijarMotor([this]() -> MotorNucleo& { return motor; });
    v->empujar(p);
    // Joins a figure's number and its caption, so that one comparison covers both.
    auto cifra = [&](const char* nombre) {
        QWidget* w = hijo(p, nombre);
        return w ? w->findChild<QLabel*>("valor")->text() + " " +
                       w->findChild<QLabel*>("etiqueta")->text()
                 : QString();
    };
    EXPECT_EQ(cifra("cifraIntentos"), "13 intentos");
    EXPECT_EQ(cifra("cifraCanciones"), "2 canciones");
    EXPECT_EQ(cifra("cifraRacha"), "4 días seguidos (mejor racha)");
    EXPECT_EQ(cifra("cifraPasadas"), "0 pasadas de práctica");
    EXPECT_EQ(cifra("cifraOro"), "1 oro");
    EXPECT_EQ(cifra("cifraPlata"), "1 plata");
    // Each song counts once, at its best medal: a as gold, b as silver. A medal with no songs has
    // no figure at all, whereas the practice figure is shown with 0.
    EXPECT_EQ(p->findChild<QWidget*>("cifraBronce"), nullptr);
    ASSERT_NE(p->tarjetaProgreso()->grafica(), nullptr);
    // Twelve totals against thirteen stored attempts: the chart does not hold a point for every
    // attempt.
    EXPECT_EQ(p->tarjetaProgreso()->grafica()->totales().size(), 12u);
    // Earned: primera, bronce, plata, oro, mejora, racha3, duo.
    EXPECT_EQ(textoDe(p, "tituloLogros"), "Logros (7 de 15)");
    EXPECT_TRUE(hijo(p, "logro_oro")->property("ganado").toBool());
    EXPECT_FALSE(hijo(p, "logro_voz")->property("ganado").toBool());
    // The resizing serves only the picture; no check follows it.
    p->resize(900, 1800);
    v->scope->resize(900, 1900);
    v->foto("mi_voz_progreso.png");
}
