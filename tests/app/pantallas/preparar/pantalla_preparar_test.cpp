// The processing set-up screen with a scripted service, jobs and pending
// updates, and a real installation from the loopback server.
#include "pantallas/preparar/pantalla_preparar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "comun/aviso.h"
#include "comun/boton_escena.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/programa_falso.h"

using velisto::prueba::esperarHasta;
using velisto::prueba::ServidorFalso;
using velisto::prueba::VentanaPrueba;
using Json = nlohmann::ordered_json;

namespace {

// A future that is finished before the screen receives it. It shares its state with the promise,
// so it stays valid after the local promise is gone.
template <class T>
QFuture<T> listo(T valor) {
    QPromise<T> p;
    p.start();
    p.addResult(std::move(valor));
    p.finish();
    return p.future();
}

// The service, the jobs and the pending updates as a test scripts them.
class ServiciosGuion : public ServiciosPreparar {
  public:
    bool servicio = true;
    // The screen reads "gpu" from this answer: a name means a graphics card was found, null makes
    // the warning appear.
    Json estadoServicio = {{"gpu", "RTX 4070"}};
    // Answered in turn by modelosEstado (the last one repeats).
    std::vector<Json> modelos = {{{"listo", true}}};
    Json alDescargar = {{"descargando", true}, {"bytes", 0}, {"total", 2147483648LL}};
    bool trabajo = false;
    // The update on offer; empty means none. A test fills it before the screen is pushed.
    std::optional<Manifiesto> ofrecido;
    // When set, estado() answers this (pending) future instead.
    std::shared_ptr<QPromise<Json>> estadoPendiente;
    // Counts of the calls received. `consultas` also chooses the next answer in `modelos`.
    int paradas = 0, descargas = 0, consultas = 0, soltados = 0;

    bool conServicio() const override { return servicio; }
    QFuture<Json> estado() override {
        // Every caller gets a future of the same promise, so finishing it once answers them all.
        if (estadoPendiente) return estadoPendiente->future();
        return listo(estadoServicio);
    }
    QFuture<Json> modelosEstado() override {
        // The index stops at the last entry: with three answers, calls 1 to 5 get the first,
        // second, third, third and third. The list must hold at least one answer, since size() - 1
        // has no meaning for an empty one.
        const Json e = modelos[std::min<size_t>(consultas, modelos.size() - 1)];
        ++consultas;
        return listo(e);
    }
    QFuture<Json> modelosDescargar() override {
        ++descargas;
        return listo(alDescargar);
    }
    QFuture<void> parar() override {
        ++paradas;
        return QtFuture::makeReadyFuture();
    }
    bool hayTrabajoEnMarcha() const override { return trabajo; }
    std::optional<Manifiesto> manifiestoOfrecido() const override { return ofrecido; }
    // Empties the offer as well as counting, so the screen finds no update when it asks again.
    void soltarManifiesto() override {
        ++soltados;
        ofrecido.reset();
    }
};

struct Preparar : ::testing::Test {
    // The server (when any) first: the components read its address at once.
    void abrir(const char* nombre, std::unique_ptr<ServidorFalso> s = nullptr) {
        servidor = std::move(s);
        if (servidor) {
            ASSERT_TRUE(servidor->enMarcha());
            qputenv("VELISTO_URL_PROCESADO", servidor->url("/p/procesado.json").toUtf8());
        }
        v = std::make_unique<VentanaPrueba>(nombre);
        auto guion = std::make_unique<ServiciosGuion>();
        // The environment owns the service after the move below; this pointer lets the test go on
        // scripting it and reading its counts.
        servicios = guion.get();
        v->entorno->ponerServiciosPreparar(std::move(guion));
    }
    // An installation goes on when its screen closes, so it is cancelled here before the window is
    // destroyed. The check on `v` is needed because one test calls this itself and gtest then
    // calls it again with no window left.
    void TearDown() override {
        if (v) v->entorno->componentes().cancelar();
        v.reset();
        qunsetenv("VELISTO_URL_PROCESADO");
        qunsetenv("VELISTO_URL_ACTUALIZACIONES");
    }
    // Pushes the screen and waits until it has finished looking for the program. The state of the
    // models may still be open on return. It uses EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    PantallaPreparar* empujar(bool primeraVez) {
        auto* p = v->empujar(new PantallaPreparar(primeraVez));
        EXPECT_TRUE(esperarHasta([&] { return p->fasePrograma() != Fase::comprobando; }));
        return p;
    }
    // Puts in place what makes the program count as installed: the Python file and a version.txt.
    // It needs the folder of an open environment, so it comes after `abrir`, and it comes before
    // `empujar` because the screen looks as soon as it is pushed.
    void instalarPrograma(const QString& version = "1.0") {
        const QString c = v->entorno->componentes().carpeta() + "/procesado/";
        velisto::prueba::escribirBytes(c + Componentes::kPython);
        velisto::prueba::escribirBytes(c + "version.txt", version.toUtf8());
    }

    // Declared before the window so that it is destroyed after it, and the components do not lose
    // their server while they still exist.
    std::unique_ptr<ServidorFalso> servidor;
    std::unique_ptr<VentanaPrueba> v;
    ServiciosGuion* servicios = nullptr;
};

}  // namespace

TEST_F(Preparar, PrimeraVezSinProgramaYMasTardeMarcaPreparado) {
    abrir("preparar_primera");
    auto* p = empujar(true);
    const auto& t = l10n::tr();
    EXPECT_EQ(p->fasePrograma(), Fase::falta);
    EXPECT_EQ(p->textoPrograma(), t.n27GbDescarga5());
    EXPECT_EQ(p->faseModelos(), Fase::falta);
    EXPECT_EQ(p->textoModelos(), t.despuesProgramaUnos2Gb());
    EXPECT_TRUE(p->tarjetaPrograma()->boton()->isVisible());
    EXPECT_EQ(p->tarjetaPrograma()->boton()->text(), t.descargar());
    EXPECT_FALSE(p->tarjetaModelos()->boton()->isVisible()) << "models only after the program";
    EXPECT_EQ(p->botonTexto()->text(), t.masTarde());
    EXPECT_FALSE(p->botonEmpezar()->isEnabled());
    v->foto("preparar_primera_vez.png");
    EXPECT_FALSE(v->entorno->ajustes().preparado);
    // Putting it off counts as having seen the set-up: the mark is set and the screen closes,
    // although nothing was installed.
    p->botonTexto()->click();
    EXPECT_TRUE(v->entorno->ajustes().preparado);
    EXPECT_TRUE(esperarHasta([&] { return v->nav->profundidad() == 1; }));
}

TEST_F(Preparar, PrimeraVezLaTeclaAtrasTambienMarcaPreparado) {
    abrir("preparar_atras");
    empujar(true);
    // Goes through the navigation and not through the screen's own button, so the mark must be set
    // however the screen is left.
    v->nav->volver();
    EXPECT_TRUE(v->entorno->ajustes().preparado);
    EXPECT_EQ(v->nav->profundidad(), 1);
}

TEST_F(Preparar, InstalaYLuegoLosModelosEmpiezanSolos) {
    abrir("preparar_instala", velisto::prueba::servirPrograma("2.0"));
    // The three answers lead the second step to its end: missing and idle makes the screen start
    // the download, 536870912 of 1073741824 bytes is halfway and keeps it asking, and ready ends
    // the asking.
    servicios->modelos = {
        {{"listo", false}, {"descargando", false}, {"bytes", 0}, {"total", 1073741824}},
        {{"descargando", true}, {"bytes", 536870912}, {"total", 1073741824}},
        {{"listo", true}}};
    auto* p = empujar(false);
    ASSERT_EQ(p->fasePrograma(), Fase::falta);
    p->tarjetaPrograma()->boton()->click();
    // Checked without waiting: the click itself must change the state.
    EXPECT_EQ(p->fasePrograma(), Fase::descargando);
    ASSERT_TRUE(esperarHasta([&] { return p->fasePrograma() == Fase::listo; }, 15000))
        << p->textoPrograma().toStdString();
    EXPECT_EQ(servicios->paradas, 1) << "the service stops before a new installation";
    EXPECT_EQ(v->entorno->componentes().versionInstalada(), QStringLiteral("2.0"));
    EXPECT_EQ(p->textoPrograma(), l10n::tr().instalado());
    ASSERT_TRUE(esperarHasta([&] { return servicios->descargas == 1; }))
        << "missing and not downloading: the models download starts by itself";
    EXPECT_TRUE(esperarHasta([&] { return p->sondeando(); }));
    ASSERT_TRUE(esperarHasta([&] { return p->faseModelos() == Fase::listo; }, 5000));
    EXPECT_FALSE(p->sondeando());
    // Finishing both steps sets the mark too, even though this screen was not opened as the
    // first-time one.
    EXPECT_TRUE(v->entorno->ajustes().preparado);
    EXPECT_TRUE(p->botonEmpezar()->isEnabled());
    EXPECT_FALSE(p->botonTexto()->isVisible());
    EXPECT_FALSE(p->avisoGpu()->isVisible());
}

TEST_F(Preparar, ActualizacionConUnaCancionProcesandoseSoloAvisa) {
    abrir("preparar_trabajo", velisto::prueba::servirPrograma("2.0"));
    instalarPrograma("1.0");
    Manifiesto m;
    m.version = "2.0";
    m.partes.push_back({"a", QUrl("http://127.0.0.1/a"), "0", 2899102924LL});
    servicios->ofrecido = m;
    servicios->trabajo = true;
    auto* p = empujar(false);
    ASSERT_EQ(p->fasePrograma(), Fase::listo);
    // An update on offer does not undo the installed state: the step stays ready, and
    // `actualizar()` tells that there is something newer.
    EXPECT_TRUE(p->actualizar());
    EXPECT_EQ(p->textoPrograma(),
              l10n::tr().instaladaVersionHayNuevaDescarga("1.0", "2.0", "2.7 GB"));
    EXPECT_EQ(p->tarjetaPrograma()->boton()->text(), l10n::tr().actualizar());
    p->tarjetaPrograma()->boton()->click();
    ASSERT_NE(Aviso::actual(p), nullptr);
    EXPECT_EQ(Aviso::actual(p)->texto(), l10n::tr().hayCancionesProcesandoseActualizaProcesado());
    EXPECT_EQ(p->fasePrograma(), Fase::listo);
    // The refusal comes before anything is touched: the service was not stopped and no
    // installation began.
    EXPECT_EQ(servicios->paradas, 0);
    EXPECT_FALSE(v->entorno->componentes().instalando());

    // Without the job the update installs and the offer is dropped.
    servicios->trabajo = false;
    // The same button on the same screen now works, so the job is looked up at each click.
    p->tarjetaPrograma()->boton()->click();
    ASSERT_TRUE(
        esperarHasta([&] { return p->fasePrograma() == Fase::listo && !p->actualizar(); }, 15000));
    EXPECT_EQ(servicios->soltados, 1);
    EXPECT_EQ(v->entorno->componentes().versionInstalada(), QStringLiteral("2.0"));
}

TEST_F(Preparar, SeguirEnSegundoPlanoYVolverMuestraElAvanceEnSeguida) {
    // The part stops after 5000 bytes and stays stalled.
    abrir("preparar_fondo", velisto::prueba::servirPrograma("2.0", {{"parar_tras", 5000}}));
    auto* p = empujar(false);
    p->descargarPrograma();
    // Waits for the exact point where the server stalls, so the figures below cannot move while
    // they are compared.
    ASSERT_TRUE(esperarHasta([&] {
        const auto& u = v->entorno->componentes().ultimoAvance();
        return u && u->hecho == 5000;
    }));
    EXPECT_EQ(p->botonTexto()->text(), l10n::tr().seguirSegundoPlano());
    const auto total = v->entorno->componentes().ultimoAvance()->total;
    // 5000 bytes round to 0.0 GB, and the small test program's total does too, so both sizes read
    // the same.
    const QString linea =
        l10n::tr().de2(l10n::tr().descargandoProgramaProcesado(), "0.0 GB", "0.0 GB");
    EXPECT_EQ(p->textoPrograma(), linea);
    EXPECT_EQ(linea, QStringLiteral("Descargando el programa de procesado: 0.0 GB de 0.0 GB"));
    v->foto("preparar_descargando.png");
    p->botonTexto()->click();
    ASSERT_TRUE(esperarHasta([&] { return v->nav->profundidad() == 1; }));
    // Deletes the first screen completely, so that what the next one shows cannot come from it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(v->entorno->componentes().instalando()) << "leaving stops nothing";

    auto* otra = v->empujar(new PantallaPreparar(false));
    // No further bytes arrive after the stall, so the new screen must take its progress from the
    // last one kept by the components rather than wait for the next.
    ASSERT_TRUE(esperarHasta(
        [&] { return otra->fasePrograma() == Fase::descargando && otra->avancePrograma(); }));
    // The fraction is the received bytes over the kept total, not the rounded sizes in the text.
    EXPECT_DOUBLE_EQ(*otra->avancePrograma(), 5000.0 / total);
    EXPECT_EQ(otra->textoPrograma(), linea);
}

// In German the download text does not begin with the word for
// "downloading" (the old test of a prefix never showed the sizes).
TEST_F(Preparar, LineaDeDescargaEnAleman) {
    abrir("preparar_aleman", velisto::prueba::servirPrograma("2.0", {{"parar_tras", 5000}}));
    // Set before the screen is built, so that its texts are made in German.
    l10n::ponerIdioma(QStringLiteral("de"));
    auto* p = empujar(false);
    p->descargarPrograma();
    ASSERT_TRUE(esperarHasta([&] {
        const auto& u = v->entorno->componentes().ultimoAvance();
        return u && u->hecho == 5000;
    }));
    EXPECT_EQ(p->textoPrograma(),
              QStringLiteral("Verarbeitungsprogramm wird heruntergeladen: 0.0 GB von 0.0 GB"));
    // The language is shared by the whole test program, so it is put back for the tests that
    // follow.
    l10n::ponerIdioma(QStringLiteral("es"));
}

TEST_F(Preparar, SinTarjetaGraficaAvisaConElProgramaListo) {
    // The same steps with and without a card: only a null "gpu" may bring up the warning.
    for (const Json& estado : {Json{{"gpu", nullptr}}, Json{{"gpu", "RTX 4070"}}}) {
        SCOPED_TRACE(estado.dump());
        abrir("preparar_gpu");
        instalarPrograma();
        servicios->estadoServicio = estado;
        auto* p = empujar(false);
        // The second step ends after the service's answer has been used, so the warning has its
        // final state by then.
        ASSERT_TRUE(esperarHasta([&] { return p->faseModelos() == Fase::listo; }));
        EXPECT_EQ(p->avisoGpu()->isVisible(), estado["gpu"].is_null());
        if (estado["gpu"].is_null()) v->foto("preparar_sin_gpu.png");
        // Closes this pass's window and environment before the next pass opens its own.
        TearDown();
    }
}

TEST_F(Preparar, ResultadosTardiosTrasCerrarNoCambianNada) {
    abrir("preparar_tarde");
    instalarPrograma();
    // Started but not answered, so the screen stays waiting in its second step until the test
    // finishes the promise.
    servicios->estadoPendiente = std::make_shared<QPromise<Json>>();
    servicios->estadoPendiente->start();
    auto* p = empujar(false);
    // The text must be there as well, which shows that the step has really begun and is not merely
    // in its initial state.
    ASSERT_TRUE(esperarHasta(
        [&] { return p->faseModelos() == Fase::comprobando && !p->textoModelos().isEmpty(); }));
    // Turns null when the screen is deleted, which proves below that the answer arrives after the
    // screen has gone.
    QPointer<PantallaPreparar> vigia(p);
    v->nav->volver();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vigia.isNull());
    servicios->estadoPendiente->addResult(Json{{"gpu", nullptr}});
    servicios->estadoPendiente->finish();
    // Gives the late answer time to be delivered; had anything still reacted to it, `consultas`
    // would have risen.
    QTest::qWait(50);
    EXPECT_EQ(servicios->consultas, 0) << "a closed screen asks nothing more";
}

TEST_F(Preparar, SinServicioElPaso2QuedaSinExaminar) {
    abrir("preparar_sin_servicio");
    instalarPrograma();
    // Set between `abrir`, which creates the service, and `empujar`, which makes the screen ask
    // about it.
    servicios->servicio = false;
    auto* p = empujar(false);
    EXPECT_EQ(p->fasePrograma(), Fase::listo);
    QTest::qWait(30);
    // With no service to ask, the models are reported neither as missing nor as ready, and no
    // question is sent.
    EXPECT_EQ(p->faseModelos(), Fase::comprobando);
    EXPECT_EQ(servicios->consultas, 0);
}
