// The account screen's three views, its sign-out, and what abrirCuenta
// answers; pictures of each view.
#include "pantallas/cuenta/pantalla_cuenta.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "comun/boton_escena.h"
#include "l10n/idioma.h"
#include "soporte/ajustes_ventana.h"

using namespace velisto::prueba;

namespace {

struct Ventana : VentanaPrueba {
    // The comma expression sets the variable before the base class is built, so the environment is
    // ready when the window starts; the final 1 overwrites a value already set.
    Ventana(const std::string& nombre, const char* servidor, bool conSesion)
        : VentanaPrueba((setenv("VELISTO_SERVIDOR", servidor, 1), nombre)) {
        // The session is just a file in the data folder, so it has to be on disk before abrir()
        // opens the screen.
        if (conSesion) {
            QFile f(entorno->carpetaDatos() + "/nube.json");
            f.open(QIODevice::WriteOnly);
            f.write(R"({"token":"t","usuario":4})");
        }
    }
    // Runs before the base destructor and keeps one test's server from leaking into the next.
    ~Ventana() { unsetenv("VELISTO_SERVIDOR"); }

    // Opens the account screen from the first screen; the answer lands in
    // `respuesta`.
    PantallaCuenta* abrir() {
        // The callback fills `respuesta` only when the screen is left, so it stays empty while the
        // screen is open. The cast gives null if another screen is on top, which the tests assert
        // on.
        abrirCuenta(nav->en(0), [this](bool r) { respuesta = r; });
        QCoreApplication::processEvents();
        return qobject_cast<PantallaCuenta*>(nav->cima());
    }
    std::optional<bool> respuesta;
};

}  // namespace

TEST(PantallaCuenta, SinServidorSoloLoDice) {
    // A session file is present here, so the missing sign-out button shows that an empty server
    // takes precedence over a session.
    Ventana v("cuenta-sin", "", true);
    auto* p = v.abrir();
    ASSERT_TRUE(p);
    auto* l = p->findChild<QLabel*>("sinServidor");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text(), l10n::tr().estaVersionNoTieneServidor());
    EXPECT_FALSE(p->findChild<QPushButton*>("salir"));
    EXPECT_FALSE(p->findChild<BotonEscena*>("entrar"));
    v.foto("cuenta_sin_servidor.png");
}

TEST(PantallaCuenta, ConSesionSalirBorraElArchivoYMuestraLaEntrada) {
    Ventana v("cuenta-con", "http://127.0.0.1:9", true);
    auto* p = v.abrir();
    ASSERT_TRUE(p);
    auto* salir = p->findChild<QPushButton*>("salir");
    ASSERT_TRUE(salir);
    EXPECT_EQ(salir->text(), l10n::tr().salirCuenta());
    v.foto("cuenta_con_sesion.png");
    salir->click();
    // The entry view replaces the session view inside the same screen object, so `p` stays valid;
    // the change may take a few turns of the event loop.
    ASSERT_TRUE(esperar([&] { return p->findChild<BotonEscena*>("entrar") != nullptr; }));
    EXPECT_FALSE(QFile::exists(v.entorno->carpetaDatos() + "/nube.json"));
    auto* entrar = p->findChild<BotonEscena*>("entrar");
    EXPECT_FALSE(entrar->isEnabled());
    entrar->click();  // never reacts
    EXPECT_EQ(p->findChild<QLabel*>("entraParaAnadir")->text(),
              l10n::tr().entraParaAnadirCanciones());
    v.foto("cuenta_sin_sesion.png");
    // Leaving is what delivers the answer: false here because the session was removed while the
    // screen was open.
    v.nav->volver();
    ASSERT_TRUE(esperar([&] { return v.respuesta.has_value(); }));
    EXPECT_FALSE(*v.respuesta);
}

TEST(PantallaCuenta, VolverEnSeguidaConSesionRespondeQueSi) {
    Ventana v("cuenta-si", "http://127.0.0.1:9", true);
    ASSERT_TRUE(v.abrir());
    v.nav->volver();
    ASSERT_TRUE(esperar([&] { return v.respuesta.has_value(); }));
    EXPECT_TRUE(*v.respuesta);
}
