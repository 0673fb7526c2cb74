// The settings screen offscreen, with the real core on its null audio device:
// calibration, latency routing, monitoring, singing without headphones,
// difficulty, language and the about section.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "comun/archivo_json.h"
#include "comun/funciones_edicion.h"
#include "comun/interruptor.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "preparar/componentes.h"
#include "soporte/ajustes_ventana.h"

using velisto::prueba::esperarHasta;
using velisto::prueba::ReceptorPrueba;
using velisto::prueba::VentanaPrueba;

namespace {

// Stands in for the engine with a fixed list of calibration states. Each poll takes the next one
// and the last is repeated: a list of 0, 0, 1 reads as 0, 0, 1, 1 and so on. The list must be
// filled before the first poll, since front() needs an element.
class MotorGuion : public MotorCalibracion {
  public:
    void pausar() override {}
    bool calibrarIniciar() override { return true; }
    EstadoCalibracion calibrarEstado() override {
        EstadoCalibracion e = estados.front();
        if (estados.size() > 1) estados.pop_front();
        return e;
    }
    QString ultimoError() override { return {}; }
    std::deque<EstadoCalibracion> estados;
};

// Finds a widget at any depth by type and object name. A missing one is reported by name, with
// EXPECT because the function returns a value.
template <class W>
W* hijo(QWidget* p, const char* nombre) {
    W* w = p->findChild<W*>(QLatin1String(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
}

QString estadoLatencia(PantallaAjustes* p) {
    return hijo<QLabel>(p, "estadoLatencia")->text();
}

Json leerAjustes(const QString& ruta) {
    return leerJson(ruta);
}

TEST(PantallaAjustes, CalibrarConElMicroMudoDelDispositivoNuloTerminaEnElFallo) {
    VentanaPrueba v("ajustes_calibrar_nulo");
    auto* p = v.empujar(new PantallaAjustes);
    EXPECT_EQ(estadoLatencia(p), QStringLiteral("Sin calibrar"));
    auto* boton = hijo<QPushButton>(p, "calibrar");
    boton->click();
    // Starting may fail, in which case the status label explains why, so its text is added to the
    // failure message.
    ASSERT_TRUE(p->calibracion().calibrando()) << estadoLatencia(p).toStdString();
    EXPECT_FALSE(boton->isEnabled());
    // isHidden reads the widget's own flag, so the check does not depend on the window being on
    // screen.
    EXPECT_FALSE(hijo<QProgressBar>(p, "progresoCalibracion")->isHidden());
    EXPECT_EQ(estadoLatencia(p), QStringLiteral("Escuchando los clics…"));
    v.foto("ajustes_calibrando.png");

    // Eight clicks and the analysis window: about five seconds.
    ASSERT_TRUE(esperarHasta([&] { return !p->calibracion().calibrando(); }, 20000));
    EXPECT_EQ(estadoLatencia(p), QStringLiteral("No se oyeron bien los clics. Sube el volumen, "
                                                "acerca el micro al altavoz y repite."));
    EXPECT_TRUE(boton->isEnabled());
    EXPECT_TRUE(hijo<QProgressBar>(p, "progresoCalibracion")->isHidden());
    // A failed calibration must leave no trace, neither in the settings in memory nor as a file.
    EXPECT_FALSE(v.entorno->ajustes().latenciaS.has_value());
    EXPECT_FALSE(QFile::exists(v.rutaAjustes()));
}

TEST(PantallaAjustes, CalibrarConElLazoDePruebaMideSuRetardoYLoGuarda) {
    // The null device returns its output to its microphone 120 ms later.
    setenv("VELISTO_NULO_LAZO", "retardo_ms=120,ganancia=0.5", 1);
    VentanaPrueba v("ajustes_calibrar_lazo");
    auto* p = v.empujar(new PantallaAjustes);
    hijo<QPushButton>(p, "calibrar")->click();
    // The engine is made on the first click, with the loopback in place.
    unsetenv("VELISTO_NULO_LAZO");
    ASSERT_TRUE(p->calibracion().calibrando());
    ASSERT_TRUE(esperarHasta([&] { return !p->calibracion().calibrando(); }, 20000));
    // The value is copied before it is tested, and the later checks compare the label and the file
    // with this same measurement.
    const std::optional<double> latencia = v.entorno->ajustes().latenciaS;
    ASSERT_TRUE(latencia.has_value()) << estadoLatencia(p).toStdString();
    // The loop delay is 120 ms, and the measurement may be off by up to 30 ms.
    EXPECT_NEAR(*latencia, 0.120, 0.03);
    // The label shows whole milliseconds, so 0.1204 s would read 120. The dispersion varies
    // between runs, so only the start of the text is compared.
    EXPECT_TRUE(estadoLatencia(p).startsWith(
        QStringLiteral("Latencia: %1 ms (dispersión ").arg(std::llround(*latencia * 1000))))
        << estadoLatencia(p).toStdString();
    // Exact equality is intended: the number must come back from the JSON file unchanged.
    EXPECT_EQ(leerAjustes(v.rutaAjustes())["latencia_s"].get<double>(), *latencia);
    EXPECT_TRUE(leerAjustes(v.rutaAjustes())["latencia_red_s"].is_null());
}

TEST(PantallaAjustes, ConUnMovilConectadoLaLatenciaVaAlMicroPorRed) {
    VentanaPrueba v("ajustes_calibrar_movil");
    // The computer gets a latency of its own, so a value shown or stored on the wrong side would
    // be noticed.
    v.entorno->ajustes().latenciaS = 0.05;
    auto receptor = std::make_unique<ReceptorPrueba>();
    // The environment takes ownership of the receiver just below. This plain pointer is kept so
    // the test can disconnect the phone later.
    ReceptorPrueba* movil = receptor.get();
    v.entorno->ponerReceptor(std::move(receptor));

    MotorGuion guion;
    // The fields are state, latency and dispersion. Two polls report a calibration in progress,
    // then the third ends it with 0.0834 s and 1.26 ms, which the label rounds to 83 ms and 1.3
    // ms.
    guion.estados = {{0, 0, 0}, {0, 0, 0}, {1, 0.0834, 1.26}};
    auto* p = new PantallaAjustes;
    // The scripted engine is installed before the page is shown and before the first click, so the
    // real one plays no part in this calibration.
    p->fijarMotorCalibracion([&guion]() -> MotorCalibracion& { return guion; });
    v.empujar(p);
    // The phone's latency is unset, even though the computer's is.
    EXPECT_EQ(estadoLatencia(p), QStringLiteral("Sin calibrar"));
    // Singing without headphones needs the latency of the microphone in use. The computer's 50 ms
    // do not count while the phone is connected.
    EXPECT_FALSE(hijo<Interruptor>(p, "sinCascos")->isEnabled());

    hijo<QPushButton>(p, "calibrar")->click();
    ASSERT_TRUE(esperarHasta([&] { return !p->calibracion().calibrando(); }));
    EXPECT_EQ(estadoLatencia(p), QStringLiteral("Latencia: 83 ms (dispersión 1.3 ms)"));
    EXPECT_EQ(v.entorno->ajustes().latenciaRedS, 0.0834);
    EXPECT_EQ(v.entorno->ajustes().latenciaS, 0.05);
    const Json guardado = leerAjustes(v.rutaAjustes());
    EXPECT_EQ(guardado["latencia_red_s"].get<double>(), 0.0834);
    EXPECT_EQ(guardado["latencia_s"].get<double>(), 0.05);
    EXPECT_TRUE(hijo<Interruptor>(p, "sinCascos")->isEnabled());

    // Reopened, the row shows the stored latency of the phone.
    v.nav->volver();
    auto* otra = v.empujar(new PantallaAjustes);
    // The dispersion belongs to the calibration that has just run. A new page knows only the
    // stored latency and names the microphone instead.
    EXPECT_EQ(estadoLatencia(otra), QStringLiteral("Latencia: 83 ms (con el móvil como micro)"));
    // The phone goes: the computer's latency applies again.
    movil->conectadoAhora = false;
    // The state is changed before the signal goes out, because the page reads it again when it is
    // notified.
    movil->cambiado();
    EXPECT_EQ(estadoLatencia(otra), QStringLiteral("Latencia: 50 ms"));
}

TEST(PantallaAjustes, CerrarLaPantallaDejaSinGuardarLaCalibracionEnCurso) {
    VentanaPrueba v("ajustes_calibrar_cerrar");
    MotorGuion guion;
    // The second state would finish the calibration with 70 ms, so one poll too many would store a
    // latency.
    guion.estados = {{0, 0, 0}, {1, 0.07, 1.0}};
    auto* p = new PantallaAjustes;
    int sondeos = 0;
    p->fijarMotorCalibracion([&]() -> MotorCalibracion& {
        // The page asks for its engine through this function whenever it needs it, so the counter
        // reveals polls that go on after closing.
        ++sondeos;
        return guion;
    });
    v.empujar(p);
    hijo<QPushButton>(p, "calibrar")->click();
    ASSERT_TRUE(p->calibracion().calibrando());
    v.nav->volver();
    // Three polling periods give a timer that survived the page enough time to show itself.
    QTest::qWait(3 * Calibracion::kPeriodoMs);
    EXPECT_EQ(sondeos, 1);  // the start only
    EXPECT_FALSE(v.entorno->ajustes().latenciaS.has_value());
    EXPECT_FALSE(QFile::exists(v.rutaAjustes()));
}

TEST(PantallaAjustes, ElRetornoSeOyeAlArrastrarYSeGuardaSoloAlSoltar) {
    VentanaPrueba v("ajustes_retorno");
    auto* p = v.empujar(new PantallaAjustes);
    auto* barra = hijo<QSlider>(p, "retorno");
    int avisos = 0;
    QObject::connect(v.entorno.get(), &Entorno::cambiado, [&] { ++avisos; });

    // Marks the handle as held, so the following values count as a drag and not as finished
    // changes.
    barra->setSliderDown(true);
    barra->setValue(3);
    barra->setValue(7);
    // A slider step is worth 0.05, so position 7 gives 0.35.
    EXPECT_DOUBLE_EQ(v.entorno->ajustes().retorno, 0.35);
    EXPECT_EQ(avisos, 2);  // live, for every value
    EXPECT_FALSE(QFile::exists(v.rutaAjustes()));
    EXPECT_EQ(barra->value(), 7);  // the rebuilds left the dragged slider alone
    bool etiqueta = false;
    // The percentage is looked for among the page's labels by its text, not by an object name.
    for (QLabel* l : p->findChildren<QLabel*>()) etiqueta |= l->text() == QStringLiteral("35 %");
    EXPECT_TRUE(etiqueta);

    barra->setSliderDown(false);  // the release
    ASSERT_TRUE(QFile::exists(v.rutaAjustes()));
    EXPECT_EQ(leerAjustes(v.rutaAjustes())["retorno"].get<double>(), 0.35);

    // A step by key is a whole change: saved at once.
    QFile::remove(v.rutaAjustes());
    // The handle is not held now, so moving from 7 to 8 saves 0.4 at once. The file was removed
    // just before, so its return proves the write.
    barra->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(leerAjustes(v.rutaAjustes())["retorno"].get<double>(), 0.4);
}

TEST(PantallaAjustes, SinCascosSoloConLatenciaYApagaElRetornoDelMotor) {
    VentanaPrueba v("ajustes_sin_cascos");
    auto* p = v.empujar(new PantallaAjustes);
    auto* interruptor = hijo<Interruptor>(p, "sinCascos");
    EXPECT_FALSE(interruptor->isEnabled());

    // The fields are set directly, which notifies nobody. The page follows when guardarAjustes
    // announces the change.
    v.entorno->ajustes().latenciaS = 0.09;
    v.entorno->ajustes().retorno = 0.5;
    v.entorno->guardarAjustes();  // announces: the screen rebuilds
    EXPECT_TRUE(interruptor->isEnabled());
    EXPECT_EQ(estadoLatencia(p), QStringLiteral("Latencia: 90 ms"));

    interruptor->click();
    EXPECT_TRUE(v.entorno->ajustes().sinCascos);
    EXPECT_TRUE(leerAjustes(v.rutaAjustes())["sin_cascos"].get<bool>());
    // The stored monitoring level stays; only the engine's goes to 0.
    EXPECT_DOUBLE_EQ(v.entorno->ajustes().retorno, 0.5);
    // While singing without headphones is on, the monitoring slider is locked. The second click
    // below frees it again.
    EXPECT_FALSE(hijo<QSlider>(p, "retorno")->isEnabled());
    interruptor->click();
    EXPECT_FALSE(leerAjustes(v.rutaAjustes())["sin_cascos"].get<bool>());
    EXPECT_TRUE(hijo<QSlider>(p, "retorno")->isEnabled());
}

TEST(PantallaAjustes, DificultadExpertaSegunLaEdicion) {
    VentanaPrueba v("ajustes_dificultad");
    // The expert level is stored before the page is built, as if the settings came from an edition
    // that offers it.
    v.entorno->ajustes().dificultad = 2;
    auto* p = v.empujar(new PantallaAjustes);
    const bool experto = funcionesEdicion().dificultadExperto;
    // isVisibleTo asks whether the button would show if the page did, which works for an offscreen
    // page.
    EXPECT_EQ(hijo<QRadioButton>(p, "dificultad2")->isVisibleTo(p), experto);
    // An edition without the expert level marks level 1 in its place, while the stored 2 stays as
    // it is.
    EXPECT_TRUE(hijo<QRadioButton>(p, experto ? "dificultad2" : "dificultad1")->isChecked());
    EXPECT_EQ(v.entorno->ajustes().dificultad, 2);  // showing it changes nothing
    EXPECT_FALSE(QFile::exists(v.rutaAjustes()));

    hijo<QRadioButton>(p, "dificultad0")->click();
    EXPECT_EQ(leerAjustes(v.rutaAjustes())["dificultad"], Json(0));
}

TEST(PantallaAjustes, ElIdiomaSeGuardaYLaPantallaSeRetraduce) {
    VentanaPrueba v("ajustes_idioma");
    // What the root view does on every announcement.
    QObject::connect(v.entorno.get(), &Entorno::cambiado, v.nav, [&] {
        l10n::ponerIdioma(v.entorno->ajustes().idioma);
        v.nav->retraducirTodo();
    });
    auto* p = v.empujar(new PantallaAjustes);
    auto* combo = hijo<QComboBox>(p, "idioma");
    EXPECT_EQ(combo->currentText(), QStringLiteral("El del sistema"));
    QStringList nombres;
    // Counting starts at 1 because entry 0 is the system's language. The other names are each
    // written in their own language.
    for (int i = 1; i < combo->count(); ++i) nombres << combo->itemText(i);
    EXPECT_EQ(nombres,
              (QStringList{"Español", "English", "Français", "Português", "Deutsch", "Italiano"}));

    const int ingles = combo->findData(QStringLiteral("en"));
    // Setting the index does not emit activated, which Qt keeps for a choice by the user, so the
    // test emits it by hand.
    combo->setCurrentIndex(ingles);
    Q_EMIT combo->activated(ingles);
    EXPECT_EQ(leerAjustes(v.rutaAjustes())["idioma"], Json("en"));
    EXPECT_EQ(hijo<QPushButton>(p, "calibrar")->text(), l10n::tr().calibrar());
    // The comparison with the translation would also hold if nothing had changed language, so the
    // Spanish text is ruled out too.
    EXPECT_NE(hijo<QPushButton>(p, "calibrar")->text(), QStringLiteral("Calibrar"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("English"));

    // Entry 0 stores null, which means following the system and not a fixed language.
    Q_EMIT combo->activated(0);
    EXPECT_TRUE(leerAjustes(v.rutaAjustes())["idioma"].is_null());
    // The language is shared by the whole process, and other tests here compare Spanish texts.
    l10n::ponerIdioma(QStringLiteral("es"));
}

TEST(PantallaAjustes, ProgramaYModelosAbreLaPreparacionComoOtraPagina) {
    VentanaPrueba v("ajustes_preparar");
    auto* p = v.empujar(new PantallaAjustes);
    auto* boton = hijo<QPushButton>(p, "programaModelos");
    EXPECT_FALSE(boton->isVisibleTo(p));  // nothing to open yet
    EXPECT_EQ(hijo<QLabel>(p, "estadoProcesado")->text(),
              QStringLiteral("Falta descargar el programa de procesado."));
    // The program in the machine-local folder, first without its version file.
    const QString local = v.entorno->componentes().carpeta() + "/procesado";
    const QString python = local + "/" + Componentes::kPython;
    QDir().mkpath(QFileInfo(python).path());
    // Opening for writing creates an empty file, and its presence is enough to count as installed.
    QFile(python).open(QIODevice::WriteOnly);
    // The files are made behind the page's back, so an announcement is sent to have it look again.
    v.entorno->avisar();
    EXPECT_EQ(hijo<QLabel>(p, "estadoProcesado")->text(),
              QStringLiteral("Programa de procesado instalado."));
    QFile version(local + "/version.txt");
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    // The space and the line break around the number must not appear in the label.
    version.write(" 2.1.0\n");
    version.close();
    v.entorno->avisar();
    EXPECT_EQ(hijo<QLabel>(p, "estadoProcesado")->text(),
              QStringLiteral("Programa de procesado instalado (versión 2.1.0)."));

    // The button stays out of sight until the page has a function that can make the preparation
    // screen.
    p->ponerPreparar([] { return new Pantalla; });
    EXPECT_TRUE(boton->isVisibleTo(p));
    EXPECT_EQ(boton->text(), QStringLiteral("Programa y modelos"));
    boton->click();
    // Three pages deep: the one under the settings, the settings, and the page just opened.
    EXPECT_EQ(v.nav->profundidad(), 3);
    // Covered, the settings screen keeps its state; back, it is on top again.
    v.nav->volver();
    EXPECT_EQ(v.nav->cima(), p);
}

TEST(PantallaAjustes, AcercaDeMuestraLaVersionDelNucleoYLaCarpeta) {
    VentanaPrueba v("ajustes_acerca");
    auto* p = v.empujar(new PantallaAjustes);
    const QString texto = hijo<QLabel>(p, "acerca")->text();
    const QString version = Nucleo::version();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_EQ(texto, QStringLiteral("Núcleo de audio %1\nCanciones en %2")
                         .arg(version, v.entorno->carpetaDatos() + "/canciones"));
    // Reading the version makes no engine.
    EXPECT_FALSE(v.entorno->nucleoCreado());
    const bool nube = Entorno::usaNube();
    // The switch for uploading songs is offered only where the edition does not use the cloud.
    EXPECT_EQ(hijo<Interruptor>(p, "subirTemas")->isVisibleTo(p), !nube);
    v.foto("ajustes.png");
    auto* lista = p->findChild<QScrollArea*>();
    ASSERT_NE(lista, nullptr);
    // Scrolls to the end so the second picture shows the lower part of the page.
    lista->verticalScrollBar()->setValue(lista->verticalScrollBar()->maximum());
    v.foto("ajustes_abajo.png");
}

}  // namespace
