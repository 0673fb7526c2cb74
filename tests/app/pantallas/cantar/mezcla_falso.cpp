// What the take result dialog sends to the core's export, read from the fake
// core's log: effects, gains, stems and the take's sidecar figures. Built
// beside the fake library, which the binding then loads as the core.
#include <QButtonGroup>
#include <QPushButton>
#include <QSlider>

#include "arnes_resultado.h"
#include "comun/interruptor.h"
#include "pantallas/cantar/controles_efectos.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "soporte/nucleo_falso_control.h"

namespace {

using velisto::prueba::NucleoFalso;

NucleoFalso& falso() {
    return NucleoFalso::en(VELISTO_NUCLEO_FALSO);
}

class MezclaFalso : public arnes::Prueba {
  protected:
    void SetUp() override {
        Prueba::SetUp();
        ASSERT_TRUE(falso().abierto());
        falso().guion("");
    }

    DialogoResultado::Datos datos(const Cancion& c, const QString& toma) {
        return DialogoResultado::Datos{Resultado{},
                                       std::nullopt,
                                       std::nullopt,
                                       toma,
                                       c,
                                       {NotaRef{1, 2, 69, 1, false}, NotaRef{2, 3, 71, 1, false}},
                                       {{1, 3}},
                                       {},
                                       0.6};
    }

    // Listens and waits for the render; answers the export's log line.
    std::string escuchar(DialogoResultado& d) {
        d.escuchar();
        EXPECT_TRUE(velisto::prueba::esperar([&] { return !d.ocupado(); }));
        const auto l = falso().llamadas("vn_exportar_toma");
        return l.empty() ? std::string() : l.back();
    }
};

TEST_F(MezclaFalso, ValoresQueLlegamAlNucleo) {
    const Cancion c = arnes::cancion();
    const QString toma = arnes::toma(
        c, 1, QString(R"({"inicio_cancion_s":12.5,"tempo":0.9,"transposicion":-2,"x":"y"})"));
    const std::string base = c.carpeta().toStdString();
    const std::string pistas = " pistas=" + base + "/instrumental.opus," + base + "/voz.opus,null";
    {  // the fake core's own defaults, as vn_efectos_defecto gives them
        DialogoResultado d(datos(c, toma), FuncionesEdicion::pro);
        const std::string l = escuchar(d);
        EXPECT_EQ(l.rfind("vn_exportar_toma " + toma.toStdString() +
                              " 12.5 0.9 -2 notas=2 pn=1 "
                              "fx=0.1,41,1,-17,2.5,0.05,321,0.35,0.2,0.6,0.45,0,2" +
                              pistas + " g=1,0.6,1 voz=1 solo=0 bits=16 ",
                          0),
                  0u)
            << l;
        // The core writes a temporary file beside the mix, renamed once complete.
        const QString salida = QString::fromStdString(l.substr(l.rfind(' ') + 1));
        EXPECT_EQ(QFileInfo(salida).absolutePath(), QFileInfo(toma).absolutePath());
        EXPECT_TRUE(salida.endsWith(".tmp")) << salida.toStdString();
        EXPECT_FALSE(QFileInfo::exists(salida));
        EXPECT_TRUE(QFileInfo::exists(ExportadorMezcla::rutaMezcla(toma)));
        EXPECT_FALSE(d.error());
    }
    {  // every slider at its maximum, voices both, compressor off
        DialogoResultado d(datos(c, toma), FuncionesEdicion::pro);
        ControlesEfectos* e = d.controles();
        for (QSlider* s : {e->correccion(), e->reverb(), e->eco(), e->armonia()})
            s->setValue(ControlesEfectos::kPasos);
        e->voces()->button(3)->click();
        e->compresor()->click();
        EXPECT_NE(escuchar(d).find(" fx=1,41,0,-17,2.5,0.6,321,0.35,0.6,0.6,0.45,1,3 "),
                  std::string::npos);
    }
    {  // `voces` kept while harmony is at 0
        DialogoResultado d(datos(c, toma), FuncionesEdicion::pro);
        ControlesEfectos* e = d.controles();
        e->armonia()->setValue(ControlesEfectos::kPasos / 4);
        e->voces()->button(2)->click();
        e->armonia()->setValue(0);
        EXPECT_NE(escuchar(d).find(",0.6,0.45,0,2 "), std::string::npos);
    }
    {  // party: studio sound off, then on again
        DialogoResultado d(datos(c, toma), FuncionesEdicion::party);
        d.controles()->sonidoEstudio()->click();
        EXPECT_NE(escuchar(d).find(",2.5,0,321,0.35,0,0.6,"), std::string::npos);
        d.controles()->sonidoEstudio()->click();
        EXPECT_NE(escuchar(d).find(",2.5,0.12,321,0.35,0.25,0.6,"), std::string::npos);
    }
}

TEST_F(MezclaFalso, TomaSinDatosYCancionConCoros) {
    const Cancion c = arnes::cancion(true);
    const QString toma = arnes::toma(c, 1, std::nullopt);
    DialogoResultado d(datos(c, toma), FuncionesEdicion::pro);
    const std::string l = escuchar(d);
    EXPECT_EQ(l.rfind("vn_exportar_toma " + toma.toStdString() + " 0 1 0 ", 0), 0u) << l;
    EXPECT_NE(l.find("/coros.opus g=1,0.6,1 "), std::string::npos) << l;

    // Not a JSON object: the defaults as well.
    arnes::toma(c, 1, QString("[1,2]"));
    EXPECT_EQ(escuchar(d).rfind("vn_exportar_toma " + toma.toStdString() + " 0 1 0 ", 0), 0u);
}

TEST_F(MezclaFalso, FallosDeLaMezcla) {
    const Cancion c = arnes::cancion();
    {  // a sidecar field that is not a number fails before the core is called
        const QString toma = arnes::toma(c, 1, QString(R"({"tempo":"rápido"})"));
        DialogoResultado d(datos(c, toma), FuncionesEdicion::pro);
        d.escuchar();
        EXPECT_FALSE(d.ocupado());
        ASSERT_TRUE(d.error());
        EXPECT_TRUE(d.error()->startsWith("No se pudo mezclar: ")) << d.error()->toStdString();
        EXPECT_TRUE(d.error()->contains("tempo"));
        EXPECT_TRUE(falso().llamadas("vn_exportar_toma").empty());
    }
    {  // the core's failure, with its text; the mix of before stays as it was
        const QString toma = arnes::toma(c, 1, std::nullopt);
        velisto::prueba::escribirBytes(ExportadorMezcla::rutaMezcla(toma), "antes");
        falso().guion("codigo vn_exportar_toma -1");
        DialogoResultado d(datos(c, toma), FuncionesEdicion::pro);
        int cierres = 0;
        escuchar(d);
        EXPECT_EQ(d.error(), "No se pudo mezclar: no se puede leer la toma: " + toma);
        EXPECT_EQ(velisto::prueba::leerBytes(ExportadorMezcla::rutaMezcla(toma)), "antes");
        EXPECT_EQ(QDir(c.tomas()).entryList(QStringList{"*.tmp"}, QDir::Hidden | QDir::Files),
                  QStringList());
        EXPECT_TRUE(d.botonEscuchar()->isEnabled());
        EXPECT_EQ(cierres, 0);
        // The next action clears the text.
        falso().guion("");
        escuchar(d);
        EXPECT_FALSE(d.error());
    }
}

}  // namespace
