// The singing screen's translation switches and extra lines in cloud mode,
// against the scripted loopback service, on the real core's null device.
#include "pantallas/cantar/traduccion_cantar.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include "l10n/idioma.h"
#include "nube/info_nube.h"
#include "nube/traduccion.h"
#include "pantallas/cantar/chip_conmutable.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/panel_controles.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/cantar/vista_cantar.h"
#include "pantallas/cantar/vista_letra.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/servidor_falso.h"

namespace {

using namespace velisto::prueba;

// The user's system speaks German whatever the interface language is, so
// Spanish lyrics can be translated (set before the application starts).
const bool kSistema = [] {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    return true;
}();

// Qt has read the system locale once the application exists; the programs
// the fixtures run must not hear a locale this machine may lack.
void soltarLocale() {
    (void)QLocale::system().name();
    unsetenv("LC_ALL");
    unsetenv("LANG");
}

Cancion demo(VentanaPrueba& v) {
    soltarLocale();
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    const std::string ruta = fixture("cantar/demo_cantar.velisto",
                                     "python3 '" + script + "' {} --id demo --titulo Demo");
    EXPECT_FALSE(ruta.empty());
    return v.entorno->biblioteca().importar(QString::fromStdString(ruta));
}

Json respuesta(const Letra& l) {
    Json lineas = Json::array();
    for (size_t i = 0; i < l.lineas.size(); ++i)
        lineas.push_back({{"t", i == 1 ? Json(nullptr) : Json("Übersetzung " + std::to_string(i))},
                          {"p", "aussprache " + std::to_string(i)}});
    return {{"origen", "es"}, {"destino", "de"}, {"modelo", "m"}, {"lineas", lineas}};
}

struct Nube1 {
    Nube1() { setenv("VELISTO_USAR_NUBE", "1", 1); }
    ~Nube1() {
        unsetenv("VELISTO_USAR_NUBE");
        unsetenv("VELISTO_SERVIDOR");
    }
};

}  // namespace

TEST(TraduccionCantar, InterruptoresYLineasExtra) {
    ASSERT_TRUE(kSistema);
    Nube1 modo;
    VentanaPrueba v("cantar_traduccion");
    Cancion c = demo(v);
    const Letra letra = c.letra();
    InfoNube{"J1"}.guardar(c);
    ServidorFalso s(
        Json{{"rutas",
              {{"/v1/trabajos/J1/traduccion", {{"json", respuesta(letra)}, {"retraso", 0.4}}}}}});
    ASSERT_TRUE(s.enMarcha());
    setenv("VELISTO_SERVIDOR", s.url().toUtf8().constData(), 1);
    {
        QFile f(v.entorno->carpetaDatos() + "/nube.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"token":"t","usuario":1})");
    }
    ASSERT_EQ(Traduccion::idiomaUsuario(), "de");
    auto* p = v.empujar(new PantallaCantar(c));
    ASSERT_TRUE(
        esperarHasta([&] { return p->estado() && !p->estado()->letra.lineas.empty(); }, 10000));
    PanelControles& panel = *p->vista()->panel();
    auto* trad = p->findChild<TraduccionCantar*>();
    ASSERT_TRUE(trad);
    ASSERT_TRUE(esperarHasta([&] { return panel.traduccion()->isVisible(); }));
    EXPECT_TRUE(panel.pronunciacion()->isVisible());
    EXPECT_FALSE(panel.traduccion()->isChecked());
    EXPECT_TRUE(trad->extraLinea(0).isEmpty());

    // Switching translation on asks the service; both switches wait.
    panel.traduccion()->click();
    ASSERT_TRUE(esperarHasta([&] { return trad->traduciendo(); }));
    EXPECT_FALSE(panel.traduccion()->isEnabled());
    EXPECT_FALSE(panel.pronunciacion()->isEnabled());
    EXPECT_TRUE(panel.girador()->isVisible());
    v.foto("cantar_traduciendo.png");
    ASSERT_TRUE(esperarHasta([&] { return !trad->traduciendo(); }, 10000));
    EXPECT_TRUE(panel.traduccion()->isChecked());
    EXPECT_TRUE(panel.pronunciacion()->isEnabled());
    EXPECT_EQ(trad->extraLinea(0), QStringList{"Übersetzung 0"});
    // Line 1 has no translation: nothing under it with translation alone.
    EXPECT_TRUE(trad->extraLinea(1).isEmpty());

    // Pronunciation reuses the loaded translation: no request, pronunciation first.
    panel.pronunciacion()->click();
    EXPECT_EQ(trad->extraLinea(0), (QStringList{"aussprache 0", "Übersetzung 0"}));
    EXPECT_EQ(trad->extraLinea(1), QStringList{"aussprache 1"});
    EXPECT_TRUE(trad->extraLinea(static_cast<int>(letra.lineas.size())).isEmpty());
    EXPECT_EQ(s.peticiones().size(), 1u);
    EXPECT_TRUE(QFile::exists(c.ruta("traduccion.json")));
    // The lyrics view shows them under the current line.
    p->vista()->buscar(letra.lineas[0].inicio + 0.05);
    ASSERT_TRUE(esperarHasta([&] { return p->vista()->letra()->actual().linea == 0; }, 5000));
    ASSERT_TRUE(
        esperarHasta([&] { return p->vista()->letra()->actual().extras.size() == 2; }, 5000));
    v.foto("cantar_traduccion_pronunciacion.png");

    // Both off keeps the translation.
    panel.traduccion()->click();
    panel.pronunciacion()->click();
    EXPECT_TRUE(trad->extraLinea(0).isEmpty());
    EXPECT_TRUE(trad->trad());
}

TEST(TraduccionCantar, SinModoNubeOSinRegistroNoHayInterruptores) {
    VentanaPrueba v("cantar_sin_traduccion");
    Cancion c = demo(v);
    InfoNube{"J1"}.guardar(c);
    {
        // Cloud mode off, though the song has a record.
        auto* p = v.empujar(new PantallaCantar(c));
        ASSERT_TRUE(
            esperarHasta([&] { return p->estado() && !p->estado()->letra.lineas.empty(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(p->vista()->panel()->traduccion()->isVisible());
        EXPECT_FALSE(p->vista()->panel()->pronunciacion()->isVisible());
        v.nav->volver();
    }
    Nube1 modo;
    QFile::remove(c.ruta("nube.json"));
    auto* p = v.empujar(new PantallaCantar(c));
    ASSERT_TRUE(
        esperarHasta([&] { return p->estado() && !p->estado()->letra.lineas.empty(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->vista()->panel()->traduccion()->isVisible());
}
