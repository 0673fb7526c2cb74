// The end of a take through the singing state and a scripted engine: the
// attempt stored with its achievements, the result dialog, its answer, a
// history that cannot be saved, and the party card with the way out.
#include "pantallas/cantar/cierre_toma.h"

#include <QLabel>
#include <QPushButton>

#include "arnes_resultado.h"
#include "comun/archivo_json.h"
#include "comun/aviso.h"
#include "comun/dialogo_escena.h"
#include "pantallas/cantar/datos_toma.h"
#include "pantallas/cantar/resultado_fiesta.h"
#include "practica/historial.h"
#include "soporte/app_qt.h"
#include "soporte/motor_guion.h"

namespace {

class TurnoFalso : public TurnoCantar {
  public:
    QString nombre() const override { return "<i>Ana</i>"; }
    VozRapida voz() const override { return VozRapida::original; }
    int ajuste() const override { return 0; }
    std::function<void()> escucharOrdenes(std::function<void(OrdenTurno)>) override {
        return [] {};
    }
    void anotar(const QString&, const QString&, int total) override { anotados.push_back(total); }
    int puesto(const QString&, int) const override { return 1; }
    std::vector<int> anotados;
};

class CierreTomaTest : public arnes::Prueba {
  protected:
    static void SetUpTestSuite() {
        Prueba::SetUpTestSuite();
        cancion_ = std::make_unique<Cancion>(arnes::cancion());
    }
    static void TearDownTestSuite() { cancion_.reset(); }

    // `carpetaHistorial`: where historial.json goes (a path under a plain
    // file makes every save fail).
    void crear(const QString& carpetaHistorial, TurnoCantar* turno = nullptr,
               const Cancion* cancion = nullptr) {
        hist_ = Historial::en(carpetaHistorial);
        EntornoCantar ec;
        ec.aviso = [this](const QString& t) {
            avisos_.push_back(t);
            Aviso::mostrar(ventana(), t);
        };
        estado_ = std::make_unique<EstadoCantar>(cancion ? *cancion : *cancion_, m_, *hist_,
                                                 ajustes_, std::move(ec), turno);
        m_.dur = 60;
        estado_->cargarCancion();
        cierre_ = std::make_unique<CierreToma>(
            ventana(), [this] { return estado_.get(); }, [this] { ++salidas_; },
            [this](const QString& t) { avisos_.push_back(t); }, [] { return std::nullopt; },
            FuncionesEdicion::pro);
        estado_->alTerminarToma = [this](const FinToma& f) { cierre_->alTerminar(f); };
    }
    DialogoResultado* dialogo() const {
        return cierre_->dialogo() ? qobject_cast<DialogoResultado*>(cierre_->dialogo()->contenido())
                                  : nullptr;
    }
    // A take sung from 10 s to 20 s at `tempo` and `tono` (as the core's
    // sidecar beside it says); the first phrase lies before it.
    void fin(double valor, double tempo = 1, double tono = 0, int total = 4200) {
        m_.res.total = total;
        m_.res.frases = {{2, 4, 0.9, 5, 900}, {12, 14, valor, 4, 300}, {15, 17, valor, 2, 100}};
        estado_->inicioToma = 10;
        estado_->finToma = 20;
        const QString toma = QDir(cancion_->tomas()).filePath("20250102_030405.wav");
        QDir().mkpath(cancion_->tomas());
        velisto::prueba::escribirBytes(DatosToma::ruta(toma),
                                       QStringLiteral(R"({"inicio_cancion_s": 10.0, "tempo": %1,)"
                                                      R"( "transposicion": %2})")
                                           .arg(tempo, 0, 'g', 17)
                                           .arg(tono, 0, 'g', 17)
                                           .toUtf8());
        estado_->mostrarResultado(toma);
    }

    static std::unique_ptr<Cancion> cancion_;
    MotorGuion m_;
    Ajustes ajustes_;
    std::unique_ptr<Historial> hist_;
    std::unique_ptr<EstadoCantar> estado_;
    std::unique_ptr<CierreToma> cierre_;
    std::vector<QString> avisos_;
    int salidas_ = 0;
};
std::unique_ptr<Cancion> CierreTomaTest::cancion_;

TEST_F(CierreTomaTest, UnaTomaCantadaGuardaElIntentoYAbreElDialogo) {
    crear(velisto::prueba::carpetaTemporalQt("cierre_historial"));
    // The controls moved after the take's first block: the take's own
    // figures are stored.
    estado_->tempo = 1.5;
    estado_->tono = -4;
    estado_->dificultad = 2;
    fin(0.6, 0.9, 2);
    ASSERT_EQ(hist_->intentos().size(), 1u);
    const Intento& i = hist_->intentos()[0];
    EXPECT_EQ(i.estrellas, (std::vector<int>{4, 2})) << "restricted to the phrases sung";
    EXPECT_EQ(i.total, 4200);
    EXPECT_DOUBLE_EQ(i.tempo, 0.9);
    EXPECT_DOUBLE_EQ(i.tono, 2);
    EXPECT_EQ(i.dificultad, 2);
    EXPECT_EQ(i.toma, "20250102_030405.wav");
    EXPECT_EQ(hist_->logros().count("primera"), 1u);
    ASSERT_EQ(avisos_.size(), 1u);
    EXPECT_TRUE(avisos_[0].startsWith("Logro conseguido: ")) << avisos_[0].toStdString();
    ASSERT_NE(dialogo(), nullptr);
    EXPECT_EQ(dialogo()->cabecera(), "4200");
    EXPECT_EQ(dialogo()->lineaNotas(), "a menos velocidad no cuenta para récords");

    // The next counted attempt sees the best before it.
    DialogoEscena::de(dialogo())->cerrar();
    fin(0.6);
    ASSERT_EQ(hist_->intentos().size(), 2u);
    fin(0.6);
    EXPECT_EQ(dialogo()->lineaNotas(), "Medalla de bronce · Tu récord: 4200");
}

// Speed 0.5, then the speed control moved to 1.5 a second into the take
// (which ended it): the attempt is a slowed one, neither counted nor given a
// medal, whatever the controls show at the end. The core's 32-bit 0.95
// still counts.
TEST_F(CierreTomaTest, UnaTomaLentaNoCuentaAunqueLaVelocidadSubieraAntesDeAcabar) {
    crear(velisto::prueba::carpetaTemporalQt("cierre_historial"));
    estado_->tempo = 1.5;
    fin(0.9, 0.5, 0, 7000);
    ASSERT_EQ(hist_->intentos().size(), 1u);
    EXPECT_DOUBLE_EQ(hist_->intentos()[0].tempo, 0.5);
    EXPECT_FALSE(hist_->intentos()[0].contado());
    EXPECT_FALSE(hist_->mejor(cancion_->id()));
    EXPECT_EQ(dialogo()->lineaNotas(), "a menos velocidad no cuenta para récords");

    DialogoEscena::de(dialogo())->cerrar();
    estado_->tempo = 0.5;
    fin(0.9, static_cast<double>(0.95f), 0, 7000);
    ASSERT_EQ(hist_->intentos().size(), 2u);
    EXPECT_EQ(hist_->intentos()[1].tempo, 0.95);
    EXPECT_TRUE(hist_->intentos()[1].contado());
    EXPECT_EQ(dialogo()->lineaNotas(), "Medalla de oro");
}

// The achievements of a take are announced as its dialog opens: the notice
// stood behind the dialog (only "Logr…" showed below its panel). It stands
// above it, clear of its buttons, and goes back down once it is closed.
TEST_F(CierreTomaTest, ElAvisoDeUnLogroSeLeeSobreElDialogo) {
    crear(velisto::prueba::carpetaTemporalQt("cierre_historial"));
    fin(0.6);
    ASSERT_NE(dialogo(), nullptr);
    Aviso* aviso = Aviso::actual(ventana());
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->texto(), "Logros conseguidos: Primera canción, Bronce");
    QWidget* v = ventana()->window();
    DialogoEscena* d = cierre_->dialogo();
    const auto encima = [&] { return v->children().indexOf(aviso) > v->children().indexOf(d); };
    ASSERT_TRUE(velisto::prueba::esperar(encima, 2000));
    QPushButton* cerrar = dialogo()->botonCerrar();
    EXPECT_LT(aviso->geometry().bottom(), cerrar->mapTo(v, QPoint(0, 0)).y());
    EXPECT_TRUE(v->rect().contains(aviso->geometry()));
    QTest::qWait(20);
    ventana_->grab().save(velisto::prueba::carpetaArtefactos() + "/resultado_aviso_logro.png");
    d->cerrar();
    ASSERT_TRUE(
        velisto::prueba::esperar([&] { return aviso->geometry().top() > v->height() / 2; }, 2000));
}

TEST_F(CierreTomaTest, UnaTomaMudaNoGuardaNadaYElDialogoAbre) {
    crear(velisto::prueba::carpetaTemporalQt("cierre_historial"));
    fin(0);
    EXPECT_TRUE(hist_->intentos().empty());
    EXPECT_TRUE(hist_->logros().empty());
    EXPECT_TRUE(avisos_.empty());
    ASSERT_NE(dialogo(), nullptr);
    EXPECT_EQ(dialogo()->cabecera(), "4200");
    EXPECT_TRUE(dialogo()->lineaNotas().isEmpty());
}

// A history that cannot be written still announces what the take earned (a
// failed save once kept the achievements it had stamped from ever being
// told); the failure itself reaches the history's own report.
TEST_F(CierreTomaTest, UnHistorialQueNoSeGuardaAvisaYElDialogoAbre) {
    const QString archivo = velisto::prueba::carpetaTemporalQt("cierre_roto") + "/archivo";
    velisto::prueba::escribirBytes(archivo, "x");
    crear(archivo + "/datos");
    std::vector<QString> fallos;
    hist_->alFallarGuardado([&](const QString& m) { fallos.push_back(m); });
    estado_->tempo = 1;
    fin(0.6);
    EXPECT_EQ(avisos_, (std::vector<QString>{"Logros conseguidos: Primera canción, Bronce"}));
    ASSERT_NE(dialogo(), nullptr);
    // The attempt is kept in memory and shown.
    EXPECT_EQ(hist_->intentos().size(), 1u);
    EXPECT_EQ(dialogo()->lineaNotas(), "Medalla de bronce");
    ASSERT_TRUE(velisto::prueba::esperar([&] { return !fallos.empty(); }));
    EXPECT_EQ(fallos, (std::vector<QString>{archivo + "/datos: cannot create the folder"}));
}

// A manifest without a title opens (the screen shows no title) but gives
// no attempt: the end of a scored take said nothing and opened nothing.
TEST_F(CierreTomaTest, UnIntentoQueNoSePuedeHacerAvisaYElDialogoAbreSinEl) {
    const QString carpeta = velisto::prueba::carpetaTemporalQt("cierre_sin_titulo") + "/uno";
    QDir().mkpath(carpeta);
    for (const QString& f : QDir(cancion_->carpeta()).entryList(QDir::Files))
        QFile::copy(cancion_->carpeta() + "/" + f, carpeta + "/" + f);
    Json manifest = leerJson(carpeta + "/manifest.json");
    manifest.erase("titulo");
    velisto::prueba::escribirBytes(carpeta + "/manifest.json", codificarJson(manifest, 2));
    const Cancion sinTitulo = Cancion::abrir(carpeta);
    crear(velisto::prueba::carpetaTemporalQt("cierre_historial"), nullptr, &sinTitulo);
    m_.res.total = 4200;
    m_.res.frases = {{12, 14, 0.6, 4, 300}};
    estado_->inicioToma = 10;
    estado_->finToma = 20;
    EXPECT_NO_THROW(estado_->mostrarResultado(sinTitulo.tomas() + "/20250102_030405.wav"));
    ASSERT_EQ(avisos_.size(), 1u);
    EXPECT_TRUE(avisos_[0].contains("titulo")) << avisos_[0].toStdString();
    EXPECT_TRUE(hist_->intentos().empty());
    ASSERT_NE(dialogo(), nullptr);
    EXPECT_EQ(dialogo()->cabecera(), "4200");
    EXPECT_TRUE(dialogo()->lineaNotas().isEmpty());
}

TEST_F(CierreTomaTest, LaRespuestaReproduceOPractica) {
    crear(velisto::prueba::carpetaTemporalQt("cierre_historial"));
    fin(0.6);
    const QString mezcla = cancion_->tomas() + "/x_mezcla.wav";
    DialogoEscena::de(dialogo())->cerrar(QVariant::fromValue(DialogoResultado::Accion{mezcla, {}}));
    EXPECT_EQ(m_.llamadas("cargarPista 0").back(), "cargarPista 0 " + mezcla.toStdString());
    EXPECT_EQ(estado_->escuchando, mezcla);

    fin(0.6);
    DialogoEscena::de(dialogo())->cerrar(QVariant::fromValue(DialogoResultado::Accion{{}, 1}));
    EXPECT_EQ(estado_->frasePractica, 1);

    // Once the screen is gone, the answer does nothing.
    fin(0.6);
    DialogoEscena* d = cierre_->dialogo();
    estado_->terminar();
    m_.registro.clear();
    d->cerrar(QVariant::fromValue(DialogoResultado::Accion{mezcla, {}}));
    EXPECT_TRUE(m_.llamadas("cargarPista").empty());
}

TEST_F(CierreTomaTest, UnaFilaDeLaListaDeTomasAbreSuDialogo) {
    crear(velisto::prueba::carpetaTemporalQt("cierre_historial"));
    const QString toma = QDir(cancion_->tomas()).filePath("20240307_204501.wav");
    std::vector<std::optional<QString>> respuestas;
    DialogoEscena* e = CierreToma::abrirToma(
        ventana(), *estado_, toma, [&](std::optional<QString> r) { respuestas.push_back(r); },
        FuncionesEdicion::pro);
    auto* d = qobject_cast<DialogoResultado*>(e->contenido());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titulo(), "07/03/2024 20:45:01");
    EXPECT_TRUE(d->cabecera().isEmpty());
    EXPECT_EQ(d->botonClip(), nullptr);
    EXPECT_NE(d->botonGuardar(), nullptr);
    EXPECT_NE(d->botonEscuchar(), nullptr);
    // Only a file to play reaches the take list; a phrase never does.
    e->cerrar(QVariant::fromValue(DialogoResultado::Accion{toma + "x", {}}));
    CierreToma::abrirToma(ventana(), *estado_, toma, [&](std::optional<QString> r) {
        respuestas.push_back(r);
    })->cerrar(QVariant::fromValue(DialogoResultado::Accion{{}, 2}));
    EXPECT_EQ(respuestas, (std::vector<std::optional<QString>>{toma + "x", std::nullopt}));
}

TEST_F(CierreTomaTest, TurnoDeFiestaMuestraLaTarjetaYSale) {
    TurnoFalso turno;
    crear(velisto::prueba::carpetaTemporalQt("cierre_historial"), &turno);
    // A turn paused once: the kept take and the final one, joined and capped.
    Resultado kept, final;
    kept.total = 6000;
    kept.frases = {{12, 14, 0.7, 4, 300}};
    final.total = 5000;
    final.frases = {{20, 22, 0.5, 3, 200}};
    estado_->tomasTurno = {kept, final};
    estado_->resultadoFiesta();
    EXPECT_EQ(turno.anotados, (std::vector<int>{10000}));
    EXPECT_TRUE(hist_->intentos().empty()) << "a party turn stores no attempt";
    ResultadoFiesta* tarjeta = ventana()->window()->findChild<ResultadoFiesta*>();
    ASSERT_NE(tarjeta, nullptr);
    EXPECT_EQ(tarjeta->titulo(), "¡Bravo, <i>Ana</i>!");
    EXPECT_EQ(tarjeta->lineas().value(1), "¡Primer puesto de la noche!");
    EXPECT_EQ(salidas_, 0);
    tarjeta->botonSeguir()->click();
    EXPECT_EQ(salidas_, 1);

    // A skipped turn: no entry, no card.
    turno.anotados.clear();
    QTest::qWait(1);  // the closed card goes
    estado_->saltada = true;
    estado_->resultadoFiesta();
    EXPECT_TRUE(turno.anotados.empty());
    EXPECT_TRUE(velisto::prueba::esperar(
        [&] { return ventana()->window()->findChild<ResultadoFiesta*>() == nullptr; }));
}

}  // namespace
