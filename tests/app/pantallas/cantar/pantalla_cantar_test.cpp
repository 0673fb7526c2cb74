// The singing screen with the real core on its null device and a generated
// song package.
#include "pantallas/cantar/pantalla_cantar.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

#include "comun/barra_superior.h"
#include "l10n/idioma.h"
#include "soporte/ajustes_ventana.h"
#include "soporte/fixtures.h"

using velisto::prueba::esperarHasta;
using velisto::prueba::fixture;
using velisto::prueba::VentanaPrueba;

namespace {

// Runs the package script through the fixture helper and imports the file it yields. The path
// check is an EXPECT because ASSERT macros return without a value and cannot be used in a function
// that returns a Cancion, so an empty path is still passed on to the import.
Cancion importar(VentanaPrueba& v) {
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    const std::string ruta =
        fixture("cantar/demo.velisto", "python3 '" + script + "' {} --id demo --titulo 'Demo'");
    EXPECT_FALSE(ruta.empty());
    return v.entorno->biblioteca().importar(QString::fromStdString(ruta));
}

}  // namespace

TEST(PantallaCantar, AbreLaCancionCargadaEnCeroYCantarGrabaLaToma) {
    VentanaPrueba v("pantalla_cantar");
    const Cancion c = importar(v);
    auto* p = v.empujar(new PantallaCantar(c));
    // Loading goes on after the push, so the state and a positive length are awaited before the
    // reference below is taken.
    ASSERT_TRUE(esperarHasta([&] { return p->estado() && p->estado()->duracion > 0; }));
    EstadoCantar& e = *p->estado();
    EXPECT_FALSE(e.error);
    EXPECT_EQ(p->textoError(), QString());
    EXPECT_EQ(e.pos, 0);
    EXPECT_FALSE(e.sonando);
    EXPECT_EQ(p->barra()->titulo()->text(), "Demo");

    std::vector<FinToma> fines;
    e.alTerminarToma = [&](const FinToma& f) { fines.push_back(f); };
    v.entorno->fijarLatencia(0.1);
    e.cantar();
    ASSERT_TRUE(esperarHasta([&] { return e.tomaActiva && e.pos > 0.5; }, 10000));
    // The same call that started the take now ends it; having waited for 0.5 s of song leaves a
    // span to measure.
    e.cantar();
    ASSERT_TRUE(esperarHasta([&] { return !fines.empty(); }, 10000));
    ASSERT_TRUE(fines[0].ruta);
    EXPECT_TRUE(QFile::exists(*fines[0].ruta));
    // Cutting four characters drops the extension: x.wav becomes x, then x.json.
    QString sidecar = *fines[0].ruta;
    sidecar.chop(4);
    EXPECT_TRUE(QFile::exists(sidecar + ".json"));
    EXPECT_GT(fines[0].fin, fines[0].inicio);
    v.foto("cantar_cargada.png");
    p->cerrar();
}

TEST(PantallaCantar, UnaCancionQueNoAbreMuestraElError) {
    VentanaPrueba v("pantalla_cantar_error");
    const Cancion c = importar(v);
    // The file goes after the import, so the import succeeds and only the opening fails.
    QFile::remove(c.ruta("instrumental.opus"));
    auto* p = v.empujar(new PantallaCantar(c));
    ASSERT_TRUE(esperarHasta([&] { return !p->textoError().isEmpty(); }));
    // An empty detail leaves just the message's fixed opening, which the real text must share
    // whatever detail follows it.
    EXPECT_TRUE(p->textoError().startsWith(l10n::tr().noPudoAbrirCancion(QString())));
    ASSERT_TRUE(p->estado());
    EXPECT_TRUE(p->estado()->error);
}
