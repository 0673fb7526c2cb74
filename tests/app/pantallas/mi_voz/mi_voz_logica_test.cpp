// The my-voice screen's logic without widgets: note names, the held note,
// the test's steps against a scripted engine, and the progress figures.
#include <gtest/gtest.h>

#include "arnes_mi_voz.h"
#include "l10n/idioma.h"
#include "pantallas/mi_voz/grafica_puntos.h"
#include "pantallas/mi_voz/nota_voz.h"
#include "pantallas/mi_voz/progreso_voz.h"
#include "pantallas/mi_voz/prueba_voz.h"
#include "practica/historial.h"
#include "soporte/fixtures.h"
#include "soporte/motor_guion.h"

using namespace velisto::prueba;

namespace {

class Logica : public ::testing::Test {
  protected:
    void SetUp() override { l10n::ponerIdioma(QStringLiteral("es")); }
};

std::vector<Trama> unir(std::vector<Trama> a, const std::vector<Trama>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(Logica, NombreNotaRedondeaYCuentaOctavasConRestoPositivo) {
    const struct {
        double midi;
        const char* nombre;
    } casos[] = {
        {60, "do4"},    {69.4, "la4"}, {59.5, "do4"},
        {71.49, "si4"}, {-1, "si-1"},  {-0.5, "si-1"},  // halves away from zero: -1
        {0, "do-1"},    {127, "sol9"},
    };
    for (const auto& c : casos) EXPECT_EQ(nombreNota(c.midi), c.nombre) << c.midi;
    l10n::ponerIdioma(QStringLiteral("en"));
    EXPECT_EQ(nombreNota(61), "C#4");
}

TEST_F(Logica, NotaSostenidaPideCienTramasCercaDeLaMediana) {
    // 150 voiced at 48.2 and 40 unvoiced: 48.2.
    auto conSordas = unir(tramasA(150, 48.2), tramasA(40, 0, 1.5, false));
    ASSERT_TRUE(notaSostenida(conSordas));
    EXPECT_DOUBLE_EQ(*notaSostenida(conSordas), 48.2);
    // 99 near one pitch: nothing; 100: held.
    EXPECT_FALSE(notaSostenida(tramasA(99, 50)));
    EXPECT_TRUE(notaSostenida(tramasA(100, 50)));
    // 300 frames spread over 45..50 in steps of 1.25: only the 60 at the
    // median itself lie within a semitone of it.
    std::vector<Trama> repartidas;
    for (int i = 0; i < 300; ++i)
        repartidas.push_back(tramasA(1, 45 + (i % 5) * 1.25, i * 0.01)[0]);
    EXPECT_FALSE(notaSostenida(repartidas));
    // Even count: the upper middle one.
    auto par = unir(tramasA(60, 50), tramasA(60, 50.5, 1));
    EXPECT_DOUBLE_EQ(*notaSostenida(par), 50.5);
    // A voiced flag with pitch 0 is not a pitch.
    auto ceros = tramasA(150, 0);
    EXPECT_FALSE(notaSostenida(ceros));
    EXPECT_FALSE(notaSostenida({}));
}

TEST_F(Logica, LaPruebaGuardaCuatroSegundosYTomaLaNotaDeLasUltimasDiez) {
    MotorGuion m;
    m.tramas.push_back(tramasA(30, 40));  // queued before the test: dropped
    PruebaVoz p;
    p.empezar(m);
    EXPECT_EQ(m.registro, (std::vector<std::string>{"pausar", "escucha 1"}));
    EXPECT_EQ(p.paso(), PruebaVoz::Paso::grave);
    EXPECT_TRUE(m.tramas.empty());

    EXPECT_FALSE(p.leer(m));  // nothing queued
    // 300 frames (3 s), the last 10 unvoiced but the 11th from the end voiced.
    auto lote = unir(tramasA(290, 52), tramasA(10, 0, 2.9, false));
    m.tramas.push_back(lote);
    EXPECT_TRUE(p.leer(m));
    EXPECT_FALSE(p.notaActual());
    EXPECT_EQ(p.tramas().size(), 300u);
    // Two more seconds: only frames at or after newest - 4 s stay.
    m.tramas.push_back(unir(tramasA(195, 53, 3.0), tramasA(5, 54, 4.95)));
    ASSERT_TRUE(p.leer(m));
    EXPECT_EQ(p.notaActual(), 54.0);
    EXPECT_DOUBLE_EQ(p.tramas().back().tiempo, 4.99);
    EXPECT_GE(p.tramas().front().tiempo, 4.99 - 4.0);
    EXPECT_LT(p.tramas().front().tiempo, 4.99 - 4.0 + 0.011);
}

TEST_F(Logica, LaNotaAgudaDebeEstarCincoSemitonosPorEncima) {
    MotorGuion m;
    PruebaVoz p;
    p.fijarReloj([] { return QDateTime(QDate(2026, 5, 1), QTime(10, 0)); });
    p.empezar(m);
    // "Listo" without a held note: the hint, the step stays.
    m.tramas.push_back(tramasA(50, 50));
    p.leer(m);
    EXPECT_FALSE(p.listo(m));
    EXPECT_EQ(p.paso(), PruebaVoz::Paso::grave);
    EXPECT_EQ(*p.mensaje(), l10n::tr().noHeOidoNotaMantenida());
    EXPECT_EQ(p.tramas().size(), 50u);  // kept
    m.tramas.push_back(tramasA(100, 50, 0.5));
    p.leer(m);
    EXPECT_FALSE(p.listo(m));
    EXPECT_EQ(p.paso(), PruebaVoz::Paso::agudo);
    EXPECT_EQ(p.notaGrave(), 50.0);
    EXPECT_FALSE(p.mensaje());
    EXPECT_TRUE(p.tramas().empty());

    m.tramas.push_back(tramasA(120, 54.9, 3));
    p.leer(m);
    EXPECT_FALSE(p.listo(m));
    EXPECT_EQ(p.paso(), PruebaVoz::Paso::agudo);
    EXPECT_EQ(*p.mensaje(), l10n::tr().notaAgudaTieneEstarEncima("sol3", "re3"));
    EXPECT_TRUE(p.tramas().empty());

    m.registro.clear();
    m.tramas.push_back(tramasA(120, 55.0, 5));
    p.leer(m);
    const auto perfil = p.listo(m);
    ASSERT_TRUE(perfil);
    EXPECT_EQ(perfil->grave, 50.0);
    EXPECT_EQ(perfil->agudo, 55.0);
    EXPECT_EQ(perfil->fecha, QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
    EXPECT_EQ(p.paso(), PruebaVoz::Paso::reposo);
    EXPECT_FALSE(p.mensaje());
    EXPECT_EQ(m.registro, std::vector<std::string>{"escucha 0"});
}

TEST_F(Logica, ProgresoCuentaTodoYLaGraficaSoloLoContado) {
    const QString dir = QString::fromStdString(carpetaTemporal("progreso_voz"));
    Historial h(dir + "/historial.json");
    // Three attempts of one song, one of them a duet.
    h.anadir(intento("a", 4000), std::nullopt);
    h.anadir(intento("a", 7000, Modo::duo), std::nullopt);
    h.anadir(intento("a", 5200), std::nullopt);
    ProgresoVoz p = ProgresoVoz::de(h);
    EXPECT_EQ(p.intentos, 3);
    EXPECT_EQ(p.canciones, 1);
    EXPECT_EQ(p.grafica, (std::vector<int>{4000, 5200}));
    EXPECT_EQ(p.plata, 1);  // the duet's 7000 earns no medal
    EXPECT_EQ(p.oro + p.bronce, 0);

    // Medals per song: b gold, c bronze, d none; a silver.
    h.anadir(intento("b", 6600, Modo::solo, 1.0, 2), std::nullopt);
    h.anadir(intento("c", 3600, Modo::solo, 1.0, 3), std::nullopt);
    h.anadir(intento("d", 9000, Modo::solo, 0.9, 4), std::nullopt);
    p = ProgresoVoz::de(h);
    EXPECT_EQ(p.canciones, 4);
    EXPECT_EQ(std::make_tuple(p.oro, p.plata, p.bronce), std::make_tuple(1, 1, 1));
    EXPECT_EQ(p.racha, 4);
    EXPECT_EQ(p.grafica, (std::vector<int>{4000, 5200, 6600, 3600}));

    // 31 counted attempts: the last 30, oldest first.
    Historial muchos(dir + "/muchos.json");
    for (int i = 0; i < 31; ++i) muchos.anadir(intento("x", 100 * i), std::nullopt);
    p = ProgresoVoz::de(muchos);
    ASSERT_EQ(p.grafica.size(), 30u);
    EXPECT_EQ(p.grafica.front(), 100);
    EXPECT_EQ(p.grafica.back(), 3000);
}

TEST_F(Logica, LaGraficaVaDeIzquierdaADerechaYDeAbajoArriba) {
    auto pts = GraficaPuntos::puntos({0, 5000, 10000}, 300, 120);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], QPointF(0, 120));
    EXPECT_EQ(pts[1], QPointF(150, 60));
    EXPECT_EQ(pts[2], QPointF(300, 0));
    EXPECT_EQ(GraficaPuntos::puntos({3500}, 300, 120)[0].x(), 0.0);
}
