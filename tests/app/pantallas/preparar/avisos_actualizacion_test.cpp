// The update notices: the banner and its filter, the version section, the
// confirmation, the download dialog and the install sequence with a fake
// installer served over loopback.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "comun/aviso.h"
#include "comun/dialogo_escena.h"
#include "comun/funciones_edicion.h"
#include "comun/iconos.h"
#include "pantallas/preparar/actualizar.h"
#include "pantallas/preparar/banner_actualizacion.h"
#include "pantallas/preparar/pantalla_preparar.h"
#include "pantallas/preparar/seccion_version.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/archivos_qt.h"
#include "soporte/falsos_python.h"
#include "soporte/futuro_prueba.h"
#include "soporte/servidor_falso.h"

using velisto::prueba::esperarHasta;
using velisto::prueba::ServidorFalso;
using velisto::prueba::VentanaPrueba;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kMiB = 1048576;

// An application entry for the tests that need only its version, size and notes. The notes contain
// markup, which the confirmation test expects to read as plain characters.
VersionApp app(const char* version, qint64 bytes = 50 * kMiB) {
    return {QString::fromUtf8(version), QUrl("http://127.0.0.1:9/x.exe"), "00", bytes,
            "Notas & <b>más</b>"};
}

// The size shown to the user comes from the bytes of the parts: 2899102924 / 1073741824 gives the
// "2.7 GB" that the banner test expects.
Manifiesto procesado(const char* version) {
    Manifiesto m;
    m.version = QString::fromUtf8(version);
    m.partes.push_back({"a", QUrl("http://127.0.0.1:9/a"), "0", 2899102924LL});  // 2.7 GB
    return m;
}

class ServiciosTrabajo : public ServiciosPreparar {
  public:
    // Read again at each question, so a test can change it after the environment has taken over
    // the object.
    bool trabajo = false;
    bool hayTrabajoEnMarcha() const override { return trabajo; }
};

// A screen holding a banner and a version section, like the library and the
// settings do.
struct Avisos : ::testing::Test {
    // Also called by hand in the middle of a test, to rebuild the window and its environment under
    // another address. It therefore sets every pointer of the fixture afresh.
    void SetUp() override {
        v = std::make_unique<VentanaPrueba>("avisos");
        pantalla = v->empujar(new Pantalla);
        auto* capa = new QVBoxLayout(pantalla);
        banner = new BannerActualizacion(pantalla);
        seccion = new SeccionVersion(pantalla);
        capa->addWidget(banner);
        capa->addWidget(seccion);
        capa->addStretch(1);
        // From here on both widgets follow the environment: the tests only call `ponerNovedades`
        // and read the widgets at once.
        banner->conectar();
        seccion->conectar();
        QCoreApplication::processEvents();  // children of a shown screen show queued
    }
    // The window goes first and the address after it. A test that needs its own address must set
    // it after this call and before `SetUp`, or it would be cleared again.
    void TearDown() override {
        v.reset();
        qunsetenv("VELISTO_URL_ACTUALIZACIONES");
    }
    // Looks through the whole window, not just the screen, and gives null when no dialog is there.
    // A closed dialog still waiting for its deferred deletion can also be found, which is why the
    // tests flush those deletions before asking again.
    DialogoEscena* dialogo() { return pantalla->window()->findChild<DialogoEscena*>(); }

    std::unique_ptr<VentanaPrueba> v;
    // These three belong to the window and are not valid after `v.reset()` until `SetUp` has run
    // again.
    Pantalla* pantalla = nullptr;
    BannerActualizacion* banner = nullptr;
    SeccionVersion* seccion = nullptr;
};

}  // namespace

TEST_F(Avisos, UnaVersionOmitidaNoSaleEnElBannerPeroSiEnLaSeccion) {
    // The skipped version is in place before the news arrives. The banner must leave that version
    // out, while the version section offers it all the same, so a skipped update can still be
    // installed.
    v->entorno->ajustes().omitida = QStringLiteral("1.0.3");
    v->entorno->ponerNovedades(Novedades{app("1.0.3"), std::nullopt});
    EXPECT_FALSE(banner->isVisible());
    ASSERT_TRUE(seccion->actualizarApp()->isVisible());
    EXPECT_EQ(seccion->actualizarApp()->text(), l10n::tr().actualizar2("1.0.3"));
    EXPECT_EQ(seccion->linea()->text(), funcionesEdicion().nombreApp() + " 1.0.2");

    // Both entries with the application skipped: the processing build, with its size.
    v->entorno->ponerNovedades(Novedades{app("1.0.3"), procesado("2.1")});
    // With the application's entry filtered out, the banner falls back to the processing build
    // instead of staying hidden.
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->texto()->text(), l10n::tr().hayVersionNuevaProgramaProcesado("2.7 GB"));
    EXPECT_EQ(banner->principal()->text(), l10n::tr().actualizar());
    v->foto("aviso_banner_procesado.png");
    // Declining stores the version in the one `omitida` field. The "procesado-" prefix keeps the
    // two kinds apart there, so skipping processing build 2.1 cannot hide an application 2.1.
    banner->ahoraNo()->click();
    EXPECT_EQ(v->entorno->ajustes().omitida, QStringLiteral("procesado-2.1"));
    // One version is skipped at a time: the application's entry is back.
    EXPECT_EQ(banner->texto()->text(), l10n::tr().hayVersionNuevaVelisto("1.0.3"));
    EXPECT_TRUE(seccion->actualizarProcesado()->isVisible());

    // The application entry comes first.
    v->entorno->ajustes().omitida.reset();
    v->entorno->ponerNovedades(Novedades{app("1.0.3"), procesado("2.1")});
    EXPECT_EQ(banner->texto()->text(), l10n::tr().hayVersionNuevaVelisto("1.0.3"));
    // The button differs by entry: the application offers its news first, the processing build
    // goes straight to updating.
    EXPECT_EQ(banner->principal()->text(), l10n::tr().verNovedades());
    v->foto("aviso_banner_app.png");
    banner->ahoraNo()->click();
    EXPECT_EQ(v->entorno->ajustes().omitida, QStringLiteral("1.0.3"));
}

TEST_F(Avisos, UnaComprobacionManualSinNadaDiceQueEsLaUltimaYBorraLaOmitida) {
    // The answer carries only the format name and no entries, which the checker takes as nothing
    // new.
    ServidorFalso s(
        Json{{"rutas", {{"/a.json", {{"json", {{"formato", "velisto-actualizaciones"}}}}}}}});
    ASSERT_TRUE(s.enMarcha());
    // The checker read its address when the environment was made: make another.
    TearDown();
    qputenv("VELISTO_URL_ACTUALIZACIONES", s.url("/a.json").toUtf8());
    SetUp();
    v->entorno->ajustes().omitida = QStringLiteral("1.0.3");
    seccion->buscar()->click();
    // The check runs in the background. The button is disabled from the click until the answer, so
    // a second check cannot be started from it meanwhile.
    EXPECT_TRUE(seccion->buscando());
    EXPECT_FALSE(seccion->buscar()->isEnabled());
    ASSERT_TRUE(esperarHasta([&] { return !seccion->buscando(); }));
    EXPECT_EQ(seccion->mensaje(), l10n::tr().tienesUltimaVersion());
    // Asking by hand forgets the skipped version even when nothing new is found.
    EXPECT_FALSE(v->entorno->ajustes().omitida);
    // The check button carries the refresh arrow (it had the sound wave).
    const auto imagen = [](const QIcon& i) { return i.pixmap(16, 16).toImage(); };
    // QIcon has no comparison of its own, so both icons are drawn at 16 by 16 and their pixels
    // compared.
    EXPECT_EQ(imagen(seccion->buscar()->icon()), imagen(iconos::icono(iconos::Forma::repetir, 16)));
    v->foto("aviso_seccion_version.png");
}

TEST_F(Avisos, UnaComprobacionManualFallidaMuestraSuMensaje) {
    // The default loopback address refuses the connection.
    seccion->buscar()->click();
    // A failed check must also end the busy state, or the button would stay disabled.
    ASSERT_TRUE(esperarHasta([&] { return !seccion->buscando(); }));
    EXPECT_EQ(seccion->mensaje(), l10n::tr().sinConexionNoPudoComprobar());
}

TEST_F(Avisos, ConfirmacionConNotasYTamanoEnMiB) {
    // The size is shown in whole MiB, rounded to the nearest: exactly 50 MiB reads "50", and 50.5
    // MiB reads "51".
    for (const auto& [bytes, texto] :
         {std::pair<qint64, const char*>{50 * kMiB, "50"}, {50 * kMiB + kMiB / 2, "51"}}) {
        SCOPED_TRACE(texto);
        actualizarApp(pantalla, app("1.0.3", bytes));
        ASSERT_NE(dialogo(), nullptr);
        QStringList textos;
        for (QLabel* l : dialogo()->findChildren<QLabel*>()) textos << l->text();
        EXPECT_TRUE(textos.contains(l10n::tr().descargaMbAppCerraraInstalara(texto)));
        EXPECT_TRUE(textos.contains("Notas & <b>más</b>"));
        // By default a QLabel guesses the format and would show these notes in bold. The plain
        // format keeps the tags visible as they were written.
        for (QLabel* l : dialogo()->findChildren<QLabel*>())
            if (l->text().contains("<b>")) EXPECT_EQ(l->textFormat(), Qt::PlainText);
        EXPECT_LE(dialogo()->panel()->maximumWidth(), 600);
        if (bytes == 50 * kMiB) v->foto("aviso_confirmacion.png");
        dialogo()->findChild<QPushButton*>("ahoraNo")->click();
        // Runs the deferred deletion now; otherwise the next pass could find this dialog again
        // instead of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Avisos, UnaCancionProcesandoseImpideActualizar) {
    auto s = std::make_unique<ServiciosTrabajo>();
    s->trabajo = true;
    // Taken before the move empties `s`. The environment owns the object from then on, and this
    // pointer is used later to end the job.
    auto* servicios = s.get();
    v->entorno->ponerServiciosPreparar(std::move(s));
    actualizarApp(pantalla, app("1.0.3"));
    // The job is checked when the update is confirmed, not when the dialog opens: the confirmation
    // still appears, and only this click gives the notice.
    dialogo()->findChild<QPushButton*>("actualizar")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(Aviso::actual(pantalla), nullptr);
    EXPECT_EQ(Aviso::actual(pantalla)->texto(),
              l10n::tr().hayCancionesProcesandoseActualizaCuando());
    EXPECT_EQ(dialogo(), nullptr) << "no download starts";
    // A failed job does not block: the download dialog opens.
    servicios->trabajo = false;
    actualizarApp(pantalla, app("1.0.3"));
    dialogo()->findChild<QPushButton*>("actualizar")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The confirmation has been deleted by now, so the dialog found here is a new one, the one
    // holding the download.
    ASSERT_NE(dialogo(), nullptr);
    EXPECT_NE(dialogo()->findChild<DialogoDescarga*>(), nullptr);
}

TEST_F(Avisos, ReintentarConservaLaBarraHastaQueHayaAvance) {
    // The file has 10000 bytes. The first answer stops after 5000 and the second, after a delay,
    // sends it whole, so the bar stands at exactly one half between the two attempts.
    const QByteArray bytes(10000, 'v');
    const QString fuente = v->base + "/instalador.bin";
    velisto::prueba::escribirBytes(fuente, bytes);
    ServidorFalso s(
        Json{{"rutas",
              {{"/i.exe", Json::array({{{"archivo", fuente.toStdString()}, {"parar_tras", 5000}},
                                       {{"archivo", fuente.toStdString()}, {"retraso", 1}}})}}}});
    ASSERT_TRUE(s.enMarcha());
    // The stall limit ends the first answer, which the server holds open;
    // the rest of it and the headers are far above what a busy machine takes.
    PlazosActualizaciones plazos;
    plazos.instalador = {std::chrono::seconds(20), std::chrono::seconds(2),
                         std::chrono::milliseconds(0)};
    // A separate updater with short limits, so the stall ends within the test's waiting time.
    Actualizaciones act(v->entorno->componentes(), plazos);
    // Hash and size are worked out from the same bytes the server sends, so the finished download
    // matches its entry.
    VersionApp a{
        "1.0.3", QUrl(s.url("/i.exe")),
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
        bytes.size(), ""};
    auto* d = new DialogoDescarga(act, a);
    std::optional<QVariant> resultado;
    // Kept apart from `resultado`, because a dialog may also close without a value; this flag
    // alone tells that it has closed.
    bool cerrado = false;
    DialogoEscena::abrir(
        pantalla, d,
        [&](std::optional<QVariant> r) {
            resultado = r;
            cerrado = true;
        },
        false);
    d->empezar();
    ASSERT_TRUE(esperarHasta([&] { return d->error().has_value(); }));
    EXPECT_EQ(*d->error(), l10n::tr().descargaQuedoParadaVuelvePulsar());
    // 5000 of 10000 bytes have arrived, and the failure leaves the bar where it stopped.
    EXPECT_DOUBLE_EQ(d->progreso(), 0.5);
    EXPECT_TRUE(d->reintentar()->isVisible());
    v->foto("aviso_descarga_error.png");
    d->reintentar()->click();
    // The retry clears the error and hides its button at once, before any new byte arrives.
    EXPECT_FALSE(d->error());
    EXPECT_DOUBLE_EQ(d->progreso(), 0.5) << "the bar keeps its last fraction";
    EXPECT_FALSE(d->reintentar()->isVisible());
    ASSERT_TRUE(esperarHasta([&] { return cerrado; }));
    ASSERT_TRUE(resultado);
    // On success the dialog closes by itself and hands back the path of the downloaded installer.
    EXPECT_TRUE(resultado->toString().endsWith(Actualizaciones::nombreInstalador("1.0.3")));
}

// From the banner to the end: download, the executable bit, the recorded
// switches, the environment closed, then code 0.
TEST_F(Avisos, VerNovedadesDescargaYLanzaElInstalador) {
    const QString falso = v->base + "/falso/instalador";
    // The fake installer only writes the arguments it was given, as JSON, to the file named in an
    // environment variable.
    ASSERT_TRUE(velisto::prueba::escribirFalso(falso, R"(
import json, os, sys
json.dump(sys.argv[1:], open(os.environ["VELISTO_REGISTRO_INSTALADOR"], "w"))
)"));
    const QByteArray contenido = velisto::prueba::leerBytes(falso);
    // The served file loses its run permission, so the permission found on the downloaded copy at
    // the end must have been set by the update.
    QFile::setPermissions(falso,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // as downloaded
    const QString registro = v->base + "/argumentos.json";
    // The installer inherits the environment of this process, so the variable has to be set before
    // it is launched.
    qputenv("VELISTO_REGISTRO_INSTALADOR", registro.toUtf8());
    ServidorFalso s(Json{{"rutas", {{"/Velisto.exe", {{"archivo", falso.toStdString()}}}}}});
    ASSERT_TRUE(s.enMarcha());
    VersionApp a{"1.0.3", QUrl(s.url("/Velisto.exe")),
                 QString::fromLatin1(
                     QCryptographicHash::hash(contenido, QCryptographicHash::Sha256).toHex()),
                 contenido.size(), ""};
    std::optional<int> codigo;
    bool cerradoAlSalir = false;
    // Takes the place of the real exit, which would end the test program. Whether the environment
    // is closed is noted inside the call, because asking later would not show which came first.
    v->entorno->salirDelProceso = [&](int c) {
        codigo = c;
        cerradoAlSalir = v->entorno->cerrado();
    };
    v->entorno->ponerNovedades(Novedades{a, std::nullopt});
    banner->principal()->click();
    dialogo()->findChild<QPushButton*>("actualizar")->click();
    ASSERT_TRUE(esperarHasta([&] { return codigo.has_value(); }, 10000));
    EXPECT_EQ(*codigo, 0);
    EXPECT_TRUE(cerradoAlSalir) << "the environment closes first";
    // The installer runs as its own process and opens the file before filling it, so mere
    // existence is not enough; the wait also asks for some content.
    ASSERT_TRUE(esperarHasta(
        [&] { return QFileInfo::exists(registro) && QFileInfo(registro).size() > 0; }));
    const Json args = Json::parse(velisto::prueba::leerBytes(registro).toStdString());
    // The count guards against added or lost switches; only the first and the fifth are compared
    // by text.
    EXPECT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "/SILENT");
    EXPECT_EQ(args[4], "/ACTUALIZAR=1");
    const QString descargado = v->entorno->actualizaciones().carpetaInstalador() + "/" +
                               Actualizaciones::nombreInstalador("1.0.3");
    EXPECT_TRUE(QFileInfo(descargado).permissions() & QFileDevice::ExeOwner);
    qunsetenv("VELISTO_REGISTRO_INSTALADOR");
}

// Mended: an installer that cannot start left the user with no word.
TEST_F(Avisos, UnInstaladorQueNoArrancaAvisaYNoCierraNada) {
    const QString roto = v->base + "/roto.exe";
    // The literal is split after \x7f because E is also a hexadecimal digit and would be read as
    // part of the escape. The length is 1 + 10 = 11 bytes: an ELF signature with no valid program
    // behind it.
    velisto::prueba::escribirBytes(roto, QByteArray("\x7f"
                                                    "ELF-broken",
                                                    11));
    bool salio = false;
    v->entorno->salirDelProceso = [&](int) { salio = true; };
    // The failure reaches the caller as an exception, from the call itself.
    EXPECT_THROW(v->entorno->instalarActualizacion(roto), ErrorArchivo);
    // Lets the event loop run for a moment, so that a close or exit queued by mistake would show
    // in the checks below.
    QTest::qWait(30);
    EXPECT_FALSE(v->entorno->cerrado());
    EXPECT_FALSE(salio);
}
