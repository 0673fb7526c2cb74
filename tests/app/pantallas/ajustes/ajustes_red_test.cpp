// The settings screen's phone-microphone and TV sections offscreen, with
// the real core on its null audio device and the two servers on loopback
// ports of the test's choosing: the cards off, waiting and connected, paired
// TVs and forgetting one, and the error lines.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QWebSocket>

#include "comun/escena.h"
#include "comun/interruptor.h"
#include "comun/navegador.h"
#include "comun/pantalla.h"
#include "entorno.h"
#include "fiesta/receptor_micro.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/pantalla_ajustes.h"
#include "pantallas/ajustes/seccion_micro.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/app_qt.h"
#include "soporte/fixtures.h"
#include "soporte/http_crudo.h"

using namespace velisto::prueba;

namespace {

// The settings tests' window, with the TV server on a free loopback port
// (or those given) and no discovery port, and the settings screen pushed.
struct Ventana : VentanaPrueba {
    PantallaAjustes* pantalla = nullptr;
    // A member rather than a local, so the port it listens on stays taken for as long as the
    // window lives.
    QTcpServer ocupado;

    // Port 0 lets the system pick a free port. The lambda holds the by-value parameter by
    // reference and moves it out, so it has to run once, before this constructor returns.
    explicit Ventana(const std::string& nombre, std::vector<quint16> puertosTele = {0})
        : VentanaPrueba(nombre, [&puertosTele](OpcionesEntorno& o) {
              o.tele.puertos = std::move(puertosTele);
              o.tele.puertoDescubrimiento = 0;
          }) {
        pantalla = new PantallaAjustes;
        // Set before the screen is pushed, so no click can start a receiver on the default ports.
        pantalla->seccionMicro()->ponerFabrica([](MotorNucleo& m) {
            OpcionesMicro om;
            om.puerto = 0;
            om.puertoDescubrimiento = 0;
            return std::make_unique<ReceptorMicro>(m, om);
        });
        empujar(pantalla);
    }

    // Looks a widget up by type and object name under the screen. A miss is recorded with the name
    // but doesn't stop the test, since ASSERT can't be used in a function that returns a value.
    template <class W>
    W* hijo(const char* nombre) {
        W* w = pantalla->findChild<W*>(QLatin1String(nombre));
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    QString texto(const char* nombre) { return hijo<QLabel>(nombre)->text(); }
    // isVisibleTo looks only at hidden flags from the widget up to the screen, so a card scrolled
    // out of view still counts as visible.
    bool visible(const char* nombre) { return hijo<QWidget>(nombre)->isVisibleTo(pantalla); }
    // Scrolls the section into view with a 200 pixel vertical margin and runs pending events so
    // the grab shows the new position. Saving isn't asserted: the picture is for a person to look
    // at.
    void foto(const QString& nombre, const char* seccion) {
        auto* lista = pantalla->findChild<QScrollArea*>();
        lista->ensureWidgetVisible(hijo<QWidget>(seccion), 0, 200);
        QCoreApplication::processEvents();
        scope->grab().save(carpetaArtefactos() + "/" + nombre);
    }
};

TEST(AjustesRed, MicroApagadoEsperandoYConectado) {
    Ventana v("ajustes_micro");
    const auto& t = l10n::tr();
    EXPECT_FALSE(v.visible("tarjetaMicro"));
    v.hijo<Interruptor>("microWifi")->click();
    ASSERT_TRUE(
        esperarHasta([&] { return v.entorno->receptor() && v.entorno->receptor()->escuchando(); }));
    // The cast holds because the factory set in the constructor builds a ReceptorMicro.
    auto* r = static_cast<ReceptorMicro*>(v.entorno->receptor());
    EXPECT_TRUE(v.hijo<Interruptor>("microWifi")->isChecked());
    EXPECT_TRUE(v.visible("tarjetaMicro"));
    EXPECT_EQ(v.texto("codigoMicro"), t.codigo(r->codigo()));
    EXPECT_EQ(v.texto("conexionMicro"), t.esperandoMovil());
    v.foto("ajustes_micro_esperando.png", "seccionMicro");

    // A phone with an empty name, and no latency measured with a phone.
    QWebSocket movil;
    // The port comes from the receiver, as the system chose it, and the request must carry the
    // code now in force.
    movil.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/micro?codigo=%2&tasa=48000&nombre=")
                        .arg(r->puerto())
                        .arg(r->codigo())));
    ASSERT_TRUE(esperarHasta([&] { return v.entorno->microPorRed(); }));
    QCoreApplication::processEvents();
    // Checked twice: against the translation functions, for how the two sentences are joined, and
    // against the literal Spanish, for what an empty name leaves on screen ("Conectado: .").
    EXPECT_EQ(v.texto("conexionMicro"),
              t.conectadoMovil(QString()) + " " + t.calibraAhoraLatenciaMovil());
    EXPECT_EQ(v.texto("conexionMicro"),
              QString::fromUtf8("Conectado: . Calibra ahora la latencia con el móvil como micro."));
    v.foto("ajustes_micro_conectado.png", "seccionMicro");

    // Once a latency of 0.05 s is set and saved, the request to calibrate goes. No events run
    // before the label is read, so it must refresh within these calls.
    v.entorno->fijarLatencia(0.05);
    v.entorno->guardarAjustes();
    EXPECT_EQ(v.texto("conexionMicro"), t.conectadoMovil(QString()));

    v.hijo<Interruptor>("microWifi")->click();
    // The receiver is still read through r here, so switching off has to stop it listening without
    // destroying it first.
    ASSERT_TRUE(esperarHasta([&] { return !r->escuchando(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(v.visible("tarjetaMicro"));
    EXPECT_FALSE(v.hijo<Interruptor>("microWifi")->isChecked());
    EXPECT_TRUE(esperarHasta([&] { return movil.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(AjustesRed, MicroConElPuertoOcupadoDiceElErrorDelSocket) {
    Ventana v("ajustes_micro_error");
    ASSERT_TRUE(v.ocupado.listen(QHostAddress::AnyIPv4, 0));
    const quint16 puerto = v.ocupado.serverPort();
    QString errorSocket;
    // Replaces the constructor's factory. A probe socket tries the same taken port first, so the
    // expected message uses the system's own error text instead of a fixed string that would vary
    // by platform.
    v.pantalla->seccionMicro()->ponerFabrica([&](MotorNucleo& m) {
        OpcionesMicro om;
        om.puerto = puerto;
        om.puertoDescubrimiento = 0;
        QTcpServer prueba;
        prueba.listen(QHostAddress::AnyIPv4, puerto);
        errorSocket = prueba.errorString();
        return std::make_unique<ReceptorMicro>(m, om);
    });
    v.hijo<Interruptor>("microWifi")->click();
    // Reads errorSocket straight after the click, which works only if the switch calls the factory
    // before click() returns.
    const QString esperado = l10n::tr().noPudoActivarMicroWifi(errorSocket);
    ASSERT_TRUE(esperarHasta([&] { return v.texto("estadoLatencia") == esperado; }))
        << v.texto("estadoLatencia").toStdString();
    EXPECT_FALSE(v.hijo<Interruptor>("microWifi")->isChecked());
    EXPECT_FALSE(v.visible("tarjetaMicro"));
}

TEST(AjustesRed, TeleConDosTelesYOlvidarUna) {
    Ventana v("ajustes_tele");
    const auto& t = l10n::tr();
    EXPECT_FALSE(v.visible("tarjetaTele"));
    v.hijo<Interruptor>("servirTele")->click();
    // puerto() is an optional, empty until the server has a port, so both it and the server are
    // waited for.
    ASSERT_TRUE(esperarHasta([&] { return v.entorno->tele() && v.entorno->tele()->puerto(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.entorno->ajustes().servirTele);
    EXPECT_TRUE(v.visible("tarjetaTele"));
    EXPECT_TRUE(v.visible("ningunaTele"));
    ServidorTele* tele = v.entorno->tele();
    // The code is asked for again on each round, so the label is also checked after the first
    // pairing, when the server may hold a different one.
    for (const char* nombre : {"Salón", "Cuarto"}) {
        const QString codigo = tele->codigo();
        EXPECT_EQ(v.texto("codigoTele"), t.codigoParaTele(codigo));
        const auto r = pedirCrudo(
            *tele->puerto(),
            peticion("POST", "/v1/emparejar",
                     "{\"codigo\":\"" + codigo.toUtf8() + "\",\"nombre\":\"" + nombre + "\"}"));
        ASSERT_TRUE(r && r->estado == 200);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(esperarHasta([&] {
        return v.pantalla->findChildren<QWidget*>(QStringLiteral("filaTele")).size() == 2;
    }));
    v.foto("ajustes_tele.png", "seccionTele");
    // The first button belongs to the first row, here "Salón", paired first; that is why "Cuarto"
    // is the one expected to remain.
    v.pantalla->findChildren<QPushButton*>(QStringLiteral("olvidarTele")).front()->click();
    // Widgets released with deleteLater are still found by findChildren until their deferred
    // deletion is delivered; without this line the count could still be 2.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(v.pantalla->findChildren<QWidget*>(QStringLiteral("filaTele")).size(), 1);
    ASSERT_EQ(tele->teles().size(), 1u);
    EXPECT_EQ(tele->teles()[0].nombre, QString::fromUtf8("Cuarto"));
}

TEST(AjustesRed, TeleSinPuertoLibreDiceElErrorYNoGuarda) {
    // A local here, not the window's own socket: its port has to be known before the window is
    // built.
    QTcpServer ocupado;
    ASSERT_TRUE(ocupado.listen(QHostAddress::AnyIPv4, 0));
    Ventana v("ajustes_tele_error", {ocupado.serverPort()});
    v.hijo<Interruptor>("servirTele")->click();
    // With an empty reason the message is just its fixed beginning, so this matches whatever the
    // socket error says. The size check below then proves that a reason was added.
    ASSERT_TRUE(esperarHasta([&] {
        return v.texto("estadoLatencia").startsWith(l10n::tr().noPudoServirTele(QString()));
    }));
    EXPECT_GT(v.texto("estadoLatencia").size(), l10n::tr().noPudoServirTele(QString()).size());
    EXPECT_FALSE(v.hijo<Interruptor>("servirTele")->isChecked());
    EXPECT_FALSE(v.entorno->ajustes().servirTele);
}

}  // namespace
