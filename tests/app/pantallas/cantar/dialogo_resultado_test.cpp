// The take result dialog and the party result card, offscreen, without a
// core: header rules, heat map, registers, the edition's parts, the effect
// controls and the card's own close.
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include "arnes_resultado.h"
#include "comun/dialogo_escena.h"
#include "comun/errores.h"
#include "comun/interruptor.h"
#include "pantallas/cantar/controles_efectos.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "pantallas/cantar/mapa_calor.h"
#include "pantallas/cantar/resultado_fiesta.h"
#include "soporte/app_qt.h"

namespace {

using arnes::Prueba;
using Datos = DialogoResultado::Datos;

// Fields not passed here keep the defaults of Intento. The singer list is taken by value and
// moved, so the tables below can write it inline; leaving it out gives an attempt with no singers,
// which one duel case relies on.
Intento intento(Modo modo, double tempo, int total,
                std::vector<std::pair<QString, int>> cantantes = {}) {
    Intento i;
    i.cancion = "demo";
    i.modo = modo;
    i.tempo = tempo;
    i.total = total;
    i.cantantes = std::move(cantantes);
    return i;
}

// The values are picked to reach separate branches: the middle register has a zero count and so
// yields no line, and the two phrases match the first two of the three in datos(), which leaves
// the third unscored.
Resultado resultado(int total) {
    Resultado r;
    r.total = total;
    r.afinacion = 0.8;
    r.ritmo = 0.5;
    r.notasLargas = 1.2;  // shown as 120 %, the bar full
    r.frases = {{1.0, 3.0, 0.9, 5, 900}, {4.0, 6.0, 0.3, 1, 100}};
    r.registros = {Registro{12.4, 0.7, 30}, Registro{0, 0, 0}, Registro{-10.4, 0.5, 8}};
    return r;
}

// This is a positional aggregate, so the values must follow the order of the fields in Datos. No
// take path is set: a test that needs the effect controls or the save, listen and clip buttons has
// to fill in toma itself.
Datos datos(const Cancion& c) {
    return Datos{resultado(6400),
                 std::nullopt,
                 std::nullopt,
                 std::nullopt,
                 c,
                 {},
                 {{1.0, 3.0}, {4.0, 6.0}, {7.0, 8.0}},
                 [](int i) { return QStringLiteral("Frase %1").arg(i + 1); },
                 0.6};
}

class ResultadoToma : public Prueba {
  protected:
    // This hides the base class's function of the same name, so the base has to be called by hand.
    // It runs before the song is built, and the song is then shared by every test in the suite.
    static void SetUpTestSuite() {
        Prueba::SetUpTestSuite();
        cancion_ = std::make_unique<Cancion>(arnes::cancion());
    }
    static void TearDownTestSuite() { cancion_.reset(); }
    static std::unique_ptr<Cancion> cancion_;
};
std::unique_ptr<Cancion> ResultadoToma::cancion_;

// The attempt and the earlier best are the inputs, and the last two strings are what the dialog
// must show. The first field only labels a failure.
struct CasoCabecera {
    const char* nombre;
    std::optional<Intento> intento;
    std::optional<int> mejorAntes;
    QString cabecera;
    QString notas;
};

TEST_F(ResultadoToma, CabeceraPorReglas) {
    const int total = 6400;
    // The big number comes from the result's total, 6400 in each row, while the record note
    // compares the attempt's own total with the earlier best. With a best of 5000, an attempt of
    // 5000 is a tie and 5001 is a new record, although both rows show 6400. Speed 0.95 still
    // counts for records and 0.9 does not.
    const std::vector<CasoCabecera> casos = {
        {"velocidad 0.9: solo la nota de velocidad", intento(Modo::solo, 0.9, 7000), 5000, "6400",
         "a menos velocidad no cuenta para récords"},
        {"igual al mejor: tuRecord", intento(Modo::solo, 1.0, 5000), 5000, "6400",
         "Medalla de plata · Tu récord: 5000"},
        {"un punto más: nuevoRecordAntes", intento(Modo::solo, 0.95, 5001), 5000, "6400",
         "Medalla de plata · ¡Nuevo récord! (antes 5000)"},
        {"primer intento contado: sin récord", intento(Modo::solo, 1.0, 3000), std::nullopt, "6400",
         ""},
        {"sin intento: el total solo", std::nullopt, 5000, "6400", ""},
        {"duelo 63/63", intento(Modo::duelo, 1.0, 6400, {{"Ana", 63}, {"Bea", 63}}), 5000,
         "¡Empate!", ""},
        {"duelo 64/63", intento(Modo::duelo, 1.0, 6400, {{"Ana", 64}, {"Bea", 63}}), 5000,
         "¡Gana Ana!", ""},
        {"duelo 63/64", intento(Modo::duelo, 1.0, 6400, {{"Ana", 63}, {"Bea", 64}}), 5000,
         "¡Gana Bea!", ""},
        {"dúo: el total", intento(Modo::duo, 1.0, 6400, {{"Ana", 50}, {"Bea", 70}}), 5000, "6400",
         ""},
        {"duelo de tres: vuelve a la cabecera sola",
         intento(Modo::duelo, 1.0, 6400, {{"Ana", 1}, {"Bea", 2}, {"Cris", 3}}), 5000, "6400",
         "a menos velocidad no cuenta para récords"},
    };
    for (const auto& c : casos) {
        Datos d = datos(*cancion_);
        d.resultado->total = total;
        d.intento = c.intento;
        d.mejorAntes = c.mejorAntes;
        DialogoResultado dr(d, FuncionesEdicion::pro);
        EXPECT_EQ(dr.cabecera(), c.cabecera) << c.nombre;
        EXPECT_EQ(dr.lineaNotas(), c.notas) << c.nombre;
        EXPECT_EQ(dr.titulo(), "Tu puntuación") << c.nombre;
    }
}

TEST_F(ResultadoToma, MapaDeCalorPesosColoresYAyudas) {
    // Weights are whole tenths of a second and never drop to zero here: 0.04 s gives 1, 3.26 s
    // gives 33 and the two phrases of 1 s give 10 each, 54 in all.
    const std::vector<FraseRef> frases = {{0, 0.04}, {1, 4.26}, {5, 6}, {7, 8}};
    // Results are paired with phrases by start time. The ends play no part: the first two rows end
    // at 4.2 and still belong to the phrase that ends at 4.26.
    const std::vector<ResultadoFrase> res = {
        {1.005, 4.2, 0.5, 1, 10},  // matches phrase 1, then replaced by the next
        {1.0, 4.2, 0.61, 3, 20},   // the last match wins
        {5.0099, 6, 1.0, 5, 30},   // still within 0.01 s
        {0.0, 0.04, 0.0, 0, 0},   {7.011, 8, 0.9, 5, 40},  // 0.011 s off: phrase 3 stays unscored
    };
    const auto texto = [](int i) {
        return i == 2 ? QStringLiteral("<img src=x> & <b>") : QStringLiteral("F%1").arg(i);
    };
    // The last argument says whether practice is allowed. When it is true, scored cells get the
    // extra line about tapping in their help text.
    const auto celdas = MapaCalor::celdas(frases, res, texto, true);
    ASSERT_EQ(celdas.size(), 4u);
    EXPECT_EQ(celdas[0].peso, 1);
    EXPECT_EQ(celdas[1].peso, 33);
    // A phrase scored with zero stars takes the low end of the colour scale and five stars the
    // high end. Three stars fall between them at red 139, green 170, blue 158, each channel
    // rounded on its own. Zero stars is still a score, so this cell differs from the unscored one
    // below.
    EXPECT_EQ(celdas[0].color, QColor(0xFFFF4F7B));
    EXPECT_EQ(celdas[2].color, QColor(0xFF3EE6B5));
    // 3 stars: 0.6 of the way, channel by channel.
    EXPECT_EQ(celdas[1].color, QColor(qRound(255 + (62 - 255) * 0.6), qRound(79 + (230 - 79) * 0.6),
                                      qRound(123 + (181 - 123) * 0.6)));
    EXPECT_EQ(celdas[1].ayuda, "F1\n★★★☆☆  61 %\nToca para practicarla");
    EXPECT_EQ(celdas[2].ayuda, "<img src=x> & <b>\n★★★★★  100 %\nToca para practicarla");
    // The unscored cell takes the neutral container colour and has no practice line, even though
    // practice was allowed in this call.
    EXPECT_FALSE(celdas[3].puntuada);
    EXPECT_EQ(celdas[3].ayuda, "F3\n(sin puntuar)");
    EXPECT_EQ(celdas[3].color, QColor(Escena::color::contenedorMasAlto));

    const auto sinPractica = MapaCalor::celdas(frases, res, texto, false);
    EXPECT_EQ(sinPractica[1].ayuda, "F1\n★★★☆☆  61 %");

    // The tooltip shows a lyric that looks like markup as typed.
    int tocada = -1;
    MapaCalor mapa(frases, res, texto, [&](int i) { tocada = i; });
    EXPECT_EQ(arnes::textoAyuda(mapa.ayudaDe(2)), celdas[2].ayuda);
    EXPECT_EQ(arnes::textoAyuda(mapa.ayudaDe(1)), celdas[1].ayuda);
    // The fixed width makes the cell sizes predictable: 480 * 33 / 54 is 293.33, and one pixel is
    // taken off as the gap to the next cell, which leaves 292.33.
    mapa.resize(480, 36);
    mapa.show();
    // Widths in proportion to the weights (1, 33, 10, 10 of 54).
    EXPECT_NEAR(mapa.rectCelda(1).width(), 480.0 * 33 / 54 - 1, 1e-9);
    EXPECT_EQ(mapa.celdaEn(mapa.rectCelda(2).center()), 2);
    QTest::mouseClick(&mapa, Qt::LeftButton, {}, mapa.rectCelda(3).center().toPoint());
    EXPECT_EQ(tocada, -1) << "an unscored cell does nothing";
    QTest::mouseClick(&mapa, Qt::LeftButton, {}, mapa.rectCelda(2).center().toPoint());
    EXPECT_EQ(tocada, 2);
}

TEST_F(ResultadoToma, LineasDeRegistro) {
    struct Caso {
        double cents;
        QString descripcion;
    };
    // The limit of 10 cents is tested on the raw value, and rounding is only for display. So -9.6
    // is centred although it would round to -10, exactly 10 is already sharp, and -10.4 is flat
    // and shown as 10.
    const Caso casos[] = {{10, "te pasas 10 cents"},
                          {-9.6, "centrado"},
                          {9.99, "centrado"},
                          {-10.4, "te quedas 10 cents bajo"},
                          {25.5, "te pasas 26 cents"}};
    for (const auto& c : casos) {
        EXPECT_EQ(DialogoResultado::lineaRegistro("Graves", Registro{c.cents, 0.456, 3}),
                  "Graves: 46 % en tono, " + c.descripcion)
            << c.cents;
    }
    // A register with a count of zero returns no text at all, whatever its other values are.
    EXPECT_FALSE(DialogoResultado::lineaRegistro("Graves", Registro{5, 1, 0}));
    // The name of a register comes from its position, so dropping the empty middle one does not
    // shift the last: the third entry is still "Agudos".
    DialogoResultado dr(datos(*cancion_), FuncionesEdicion::pro);
    EXPECT_EQ(dr.registros(), QStringList({"Graves: 70 % en tono, te pasas 12 cents",
                                           "Agudos: 50 % en tono, te quedas 10 cents bajo"}));
}

TEST_F(ResultadoToma, PartesPorEdicionYPorQuienAbre) {
    const QString ruta = arnes::toma(*cancion_, 1, std::nullopt);
    {  // party edition, at the end of a take: header, studio sound, four buttons
        // The party edition keeps the header and the studio switch but drops the heat map, the
        // register lines and the pitch correction, even though the result holds the data for them.
        Datos d = datos(*cancion_);
        d.toma = ruta;
        d.intento = intento(Modo::solo, 1, 6400);
        DialogoResultado dr(d, FuncionesEdicion::party);
        EXPECT_EQ(dr.cabecera(), "6400");
        EXPECT_EQ(dr.mapa(), nullptr);
        EXPECT_TRUE(dr.registros().isEmpty());
        ASSERT_NE(dr.controles(), nullptr);
        EXPECT_NE(dr.controles()->sonidoEstudio(), nullptr);
        EXPECT_EQ(dr.controles()->correccion(), nullptr);
        EXPECT_NE(dr.botonClip(), nullptr);
        EXPECT_NE(dr.botonGuardar(), nullptr);
        EXPECT_NE(dr.botonEscuchar(), nullptr);
    }
    {  // from the take list: the take's name, no header, no clip
        Datos d = datos(*cancion_);
        // Clearing the result is what makes the dialog behave as if opened from the take list. The
        // title then shows the take's date and time, and whatever needs a score is left out, while
        // saving and correction remain.
        d.resultado.reset();
        d.toma = ruta;
        DialogoResultado dr(d, FuncionesEdicion::pro);
        EXPECT_EQ(dr.titulo(), "02/01/2025 03:04:05");
        EXPECT_TRUE(dr.cabecera().isEmpty());
        EXPECT_EQ(dr.mapa(), nullptr);
        EXPECT_EQ(dr.botonClip(), nullptr);
        EXPECT_NE(dr.botonGuardar(), nullptr);
        EXPECT_NE(dr.controles()->correccion(), nullptr);
    }
    {  // no take path: close only
        // The result is present here and only the path is missing, so the score can still be shown
        // but nothing can be played, mixed or cut.
        Datos d = datos(*cancion_);
        DialogoResultado dr(d, FuncionesEdicion::pro);
        EXPECT_EQ(dr.controles(), nullptr);
        EXPECT_EQ(dr.botonClip(), nullptr);
        EXPECT_EQ(dr.botonGuardar(), nullptr);
        EXPECT_EQ(dr.botonEscuchar(), nullptr);
        bool texto = false;
        // The notice has no accessor, so it is looked for among the texts of all the labels.
        for (auto* l : dr.findChildren<QLabel*>()) texto |= l->text() == "Esta toma no se grabó.";
        EXPECT_TRUE(texto);
    }
}

TEST_F(ResultadoToma, ToqueDeFraseSoloCuandoSePermite) {
    struct Caso {
        std::optional<Intento> intento;
        const FuncionesEdicion* edicion;
        bool permitida;
    };
    // The mode decides, not the number of singers: the duel row has an empty list and is still
    // refused. With no attempt at all the full edition allows practice, and the party edition
    // refuses it even for a solo take.
    const Caso casos[] = {
        {intento(Modo::solo, 1, 1), &FuncionesEdicion::pro, true},
        {std::nullopt, &FuncionesEdicion::pro, true},
        {intento(Modo::duo, 1, 1, {{"A", 1}, {"B", 2}}), &FuncionesEdicion::pro, false},
        {intento(Modo::duelo, 1, 1), &FuncionesEdicion::pro, false},
        {intento(Modo::solo, 1, 1), &FuncionesEdicion::party, false}};
    for (const auto& c : casos)
        EXPECT_EQ(DialogoResultado::practicaPermitida(c.intento, *c.edicion), c.permitida);

    // The answer is optional in itself, so a separate counter tells "not called yet" from "called
    // with no action".
    std::optional<DialogoResultado::Accion> respuesta;
    int cierres = 0;
    Datos d = datos(*cancion_);
    d.intento = intento(Modo::solo, 1, 6400);
    auto* escena = DialogoResultado::abrir(
        ventana(), d,
        [&](std::optional<DialogoResultado::Accion> a) {
            ++cierres;
            respuesta = a;
        },
        FuncionesEdicion::pro);
    auto* dr = qobject_cast<DialogoResultado*>(escena->contenido());
    ASSERT_NE(dr, nullptr);
    bool cabecera = false;
    for (auto* l : dr->findChildren<QLabel*>())
        cabecera |= l->text() == "Frase a frase (toca una para practicarla)";
    EXPECT_TRUE(cabecera);
    // Cell 1 is used because it has a score in the fixture; cell 2 has none and would ignore the
    // click. The phrase index in the answer counts from zero.
    QTest::mouseClick(dr->mapa(), Qt::LeftButton, {}, dr->mapa()->rectCelda(1).center().toPoint());
    // The answer may come after the click returns, so the test waits for the callback before it
    // reads it.
    ASSERT_TRUE(velisto::prueba::esperar([&] { return cierres == 1; }));
    ASSERT_TRUE(respuesta);
    EXPECT_EQ(respuesta->frase, 1);
    // A tap on a phrase fills in only the phrase; the path in the same action stays empty.
    EXPECT_FALSE(respuesta->ruta);
}

TEST_F(ResultadoToma, ControlesDeEfectos) {
    {  // the simple set: off then on gives the studio values, not the start's 0.18
        // The controls write straight into this object, so it is declared before them and must
        // outlive them. The checks read the object, not the widgets.
        Efectos e;
        e.nivelador = true;
        e.reverb = 0.18;  // the core's starting reverberation
        ControlesEfectos c(e, EfectosToma::sencillos);
        EXPECT_TRUE(c.sonidoEstudio()->isChecked());
        c.sonidoEstudio()->click();
        EXPECT_EQ(e.reverb, 0);
        EXPECT_EQ(e.eco, 0);
        c.sonidoEstudio()->click();
        EXPECT_DOUBLE_EQ(e.reverb, 0.25);
        EXPECT_DOUBLE_EQ(e.eco, 0.12);
    }
    {  // the full set: the voice choice only while harmony is up, kept meanwhile
        Efectos e;
        e.nivelador = true;
        ControlesEfectos c(e, EfectosToma::completos);
        // A child of a hidden widget never reports itself visible, so without this call the check
        // that the voice row appears would fail.
        c.show();
        EXPECT_FALSE(c.filaVoces()->isVisible());
        // Sliders move in whole steps from 0 to kPasos and each effect has its own scale: half the
        // steps give a harmony of 0.5, while the full range of the reverberation gives 0.6.
        c.armonia()->setValue(ControlesEfectos::kPasos / 2);
        EXPECT_DOUBLE_EQ(e.armonia, 0.5);
        EXPECT_TRUE(c.filaVoces()->isVisible());
        // Ids in the button group are the number of voices, so the button with id 3 stores 3.
        // Lowering harmony to zero hides the row but keeps that choice for the next time.
        c.voces()->button(3)->click();
        EXPECT_EQ(e.voces, 3);
        c.armonia()->setValue(0);
        EXPECT_FALSE(c.filaVoces()->isVisible());
        EXPECT_EQ(e.voces, 3);
        c.reverb()->setValue(ControlesEfectos::kPasos);
        EXPECT_DOUBLE_EQ(e.reverb, 0.6);
        c.compresor()->click();
        EXPECT_FALSE(e.nivelador);
    }
}

// Rows that show after the dialog opened (the harmony voices, an error)
// take their room in the scrolling body: before, the body kept the height
// it had at the start and squashed them over the compressor row.
TEST_F(ResultadoToma, LasFilasQueAparecenDespuesTienenSuSitioEnElCuerpo) {
    // The sidecar holds a word where a speed is expected, which makes listening fail on purpose
    // and so brings up the error line.
    Datos d = datos(*cancion_);
    d.toma = arnes::toma(*cancion_, 1, QStringLiteral(R"({"tempo": "rapido"})"));
    DialogoEscena* e = DialogoResultado::abrir(ventana(), std::move(d), {}, FuncionesEdicion::pro);
    auto* r = qobject_cast<DialogoResultado*>(e->contenido());
    ASSERT_NE(r, nullptr);
    QScrollArea* desplazable = r->findChild<QScrollArea*>();
    ASSERT_NE(desplazable, nullptr);
    ControlesEfectos& c = *r->controles();
    // One turn of the event loop lets the dialog settle at its starting size first. The rows have
    // to appear after that, or the test would only cover the first layout.
    QTest::qWait(1);
    c.armonia()->setValue(ControlesEfectos::kPasos / 2);
    r->escuchar();  // the sidecar's speed is not a number: an error line
    ASSERT_TRUE(r->error());
    // Qt lays widgets out again through posted events, so the new sizes are not there right after
    // the rows show. This condition is polled until the body is as tall as its width demands and
    // the voice row has at least its preferred height.
    const auto asentado = [&] {
        QWidget* cuerpo = desplazable->widget();
        return cuerpo->height() >= cuerpo->heightForWidth(cuerpo->width()) &&
               c.filaVoces()->height() >= c.filaVoces()->sizeHint().height();
    };
    ASSERT_TRUE(velisto::prueba::esperar(asentado, 2000))
        << desplazable->widget()->height() << " "
        << desplazable->widget()->heightForWidth(desplazable->widget()->width()) << " "
        << c.filaVoces()->height();
    for (QAbstractButton* b : c.voces()->buttons()) {
        EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    // Both edges are converted to the coordinates of the controls widget so that they can be
    // compared. If the voice row started at 100 and were 40 tall, the compressor would have to
    // start at 140 or lower.
    const int finVoces = c.filaVoces()->mapTo(&c, QPoint(0, c.filaVoces()->height())).y();
    EXPECT_GE(c.compresor()->mapTo(&c, QPoint(0, 0)).y(), finVoces);
    QLabel* error = nullptr;
    for (QLabel* l : r->findChildren<QLabel*>())
        if (l->text() == *r->error()) error = l;
    ASSERT_NE(error, nullptr);
    // Wrapped text needs more height the narrower it is, so the measure is the height for the
    // label's real width and not its size hint.
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    // Scrolled to the end, the error line is in view.
    desplazable->verticalScrollBar()->setValue(desplazable->verticalScrollBar()->maximum());
    // In viewport coordinates the visible area runs from 0 to the viewport's height, so the top
    // and the bottom of the line must both fall inside it.
    const QPoint arriba = error->mapTo(desplazable->viewport(), QPoint(0, 0));
    EXPECT_GE(arriba.y(), 0);
    EXPECT_LE(arriba.y() + error->height(), desplazable->viewport()->height());
}

TEST_F(ResultadoToma, TarjetaDeFiesta) {
    Resultado r = resultado(7321);
    {
        // The name carries tags on purpose. A label left to detect its format could take them for
        // rich text and show bold letters, so each label on the card must be set to plain text.
        ResultadoFiesta t("<b>Ana</b>", r, 1, true);
        EXPECT_EQ(t.titulo(), "¡Bravo, <b>Ana</b>!");
        EXPECT_EQ(t.lineas(), QStringList({"7321", "¡Primer puesto de la noche!",
                                           "Afinación 80 % · Ritmo 50 % · Notas largas 120 %"}));
        for (auto* l : t.findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    {
        ResultadoFiesta t("Ana", r, 3, true);
        EXPECT_EQ(t.lineas()[1], "Puesto 3 de la noche");
    }
    {
        // With the last argument false the card drops the total and the three percentages, even
        // though the result passed in still holds 7321 points.
        ResultadoFiesta t("Bea", r, 0, false);
        EXPECT_EQ(t.titulo(), "Bea, ¡la próxima vez canta!");
        EXPECT_EQ(t.lineas(), QStringList({"No he oído ninguna frase."}));
    }
    // Growth in step with 1080 giving 2.0 would mean about 0.56 at 300 and 3.7 at 2000, so the
    // scale is held at 1.0 at the small end and at 2.6 at the large one.
    EXPECT_DOUBLE_EQ(ResultadoFiesta::escalaPara(300), 1.0);
    EXPECT_DOUBLE_EQ(ResultadoFiesta::escalaPara(1080), 2.0);
    EXPECT_DOUBLE_EQ(ResultadoFiesta::escalaPara(2000), 2.6);

    // Closes by itself after its delay, once.
    int cierres = 0;
    ResultadoFiesta::abrir(
        ventana(), "Ana", r, 1, true, [&] { ++cierres; }, 30);
    ASSERT_TRUE(velisto::prueba::esperar([&] { return cierres == 1; }));
    // The wait is well past the 30 ms delay, so a timer that repeated would call back again and
    // raise the count.
    QTest::qWait(80);
    EXPECT_EQ(cierres, 1);

    // `seguir` closes it once; the timer does not fire afterwards.
    cierres = 0;
    auto* escena = ResultadoFiesta::abrir(
        ventana(), "Ana", r, 1, true, [&] { ++cierres; }, 60);
    auto* t = qobject_cast<ResultadoFiesta*>(escena->contenido());
    ASSERT_NE(t, nullptr);
    // The timer has to be running before the click; otherwise the later check that it stays silent
    // would prove nothing.
    EXPECT_TRUE(t->relojActivo());
    t->botonSeguir()->click();
    // The callback runs within the click itself, with no wait in between. The pause that follows
    // outlasts the 60 ms delay, at which the timer would have closed the card a second time.
    EXPECT_EQ(cierres, 1);
    QTest::qWait(150);
    EXPECT_EQ(cierres, 1);
}

}  // namespace

namespace {

TEST_F(ResultadoToma, UnClipSinTramasNoSeOfrece) {
    // The take has its own file name, so its mix and clip paths do not collide with those of the
    // other tests.
    const QString toma = arnes::toma(*cancion_, 1, std::nullopt, "vacia.wav");
    const QString mezcla = ExportadorMezcla::rutaMezcla(toma);
    const std::string fuente = velisto::prueba::fixture(
        "resultado/mezcla_3s.wav", "sox -R -n -r 48000 -c 2 -b 16 {} synth 3 sine 330 gain -12");
    // QFile::copy refuses to overwrite, so a mix left by an earlier run would make the copy fail.
    QFile::remove(mezcla);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fuente), mezcla));
    const QString clip = ExportadorMezcla::rutaClip(toma);
    // The mix's length unknown: a cut of no frames fails, and no clip is left.
    try {
        DialogoResultado::cortarClip(mezcla, toma, {}, std::nullopt);
        // Without this line a cut that wrongly succeeded would leave the try block quietly. An
        // exception of another type is not caught here and fails the test as well.
        ADD_FAILURE() << "an empty clip was made";
    } catch (const ErrorFormato& e) {
        EXPECT_EQ(e.mensaje(), "WAV incompleto");
    }
    EXPECT_FALSE(QFileInfo::exists(clip));
    // Known: the whole 3 s mix, from its start.
    EXPECT_EQ(DialogoResultado::cortarClip(mezcla, toma, {}, 3.0), clip);
    // The size is a 44-byte header plus 3 s of 48000 frames, each of two 16-bit samples or 4
    // bytes: 576044 bytes.
    EXPECT_EQ(QFileInfo(clip).size(), 44 + 3 * 48000 * 4);
}

}  // namespace

namespace {

// Screenshots for people to look at: a solo take, a duel and the party
// edition's dialog, and the party card, over a 1000x760 window.
TEST_F(ResultadoToma, Capturas) {
    const QString toma = arnes::toma(*cancion_, 1, std::nullopt);
    std::vector<FraseRef> frases;
    std::vector<ResultadoFrase> res;
    // Phrases start every 3.1 s and last from 1.2 to 3.0 s, so they never overlap: number 3 runs
    // from 11.3 to 14.3 and number 4 starts at 14.4.
    for (int i = 0; i < 24; ++i) {
        const double a = 2 + i * 3.1, b = a + 1.2 + (i % 4) * 0.6;
        frases.push_back({a, b});
        // Numbers 5, 12 and 19 get no result, so the pictures also show unscored cells. The stars
        // cycle from 0 to 5 apart from the percentage, which makes every colour appear.
        if (i % 7 != 5) res.push_back({a, b, (i * 37 % 100) / 100.0, i * 37 % 6, 100});
    }
    const auto captura = [&](const char* nombre) {
        // The pause lets the dialog lay out and paint before it is grabbed. Only the saving is
        // checked; the content of the picture is left to the eye.
        QTest::qWait(50);
        const QString ruta = velisto::prueba::carpetaArtefactos() + "/" + nombre + ".png";
        EXPECT_TRUE(ventana_->grab().save(ruta)) << ruta.toStdString();
    };
    // The data comes in by value, so the solo set can be opened twice, once per edition. It must
    // hold a result, because its phrases are replaced here.
    const auto abrir = [&](Datos d, const FuncionesEdicion& e) {
        d.frases = frases;
        d.resultado->frases = res;
        d.toma = toma;
        return DialogoResultado::abrir(ventana(), std::move(d), {}, e);
    };
    Datos solo = datos(*cancion_);
    solo.intento = intento(Modo::solo, 1, 6400);
    solo.mejorAntes = 5900;
    auto* d = abrir(solo, FuncionesEdicion::pro);
    captura("resultado_solo");
    // Harmony up: its voice choice in its own row, scrolled to.
    auto* r = qobject_cast<DialogoResultado*>(d->contenido());
    r->controles()->armonia()->setValue(ControlesEfectos::kPasos / 2);
    // The voice row changes the height of the body, so the layout has to settle before scrolling.
    // The compressor sits just below that row, and bringing it into view brings the voices with
    // it.
    QTest::qWait(20);
    r->findChild<QScrollArea*>()->ensureWidgetVisible(r->controles()->compresor());
    captura("resultado_armonia");
    // Each dialog is closed before the next one opens, so that it does not show in the following
    // picture.
    d->cerrar();

    Datos duelo = datos(*cancion_);
    duelo.intento = intento(Modo::duelo, 1, 6400, {{"Ana", 64}, {"Bea", 63}});
    d = abrir(duelo, FuncionesEdicion::pro);
    captura("resultado_duelo");
    d->cerrar();

    d = abrir(solo, FuncionesEdicion::party);
    captura("resultado_party");
    d->cerrar();

    // The delay of a minute keeps the card from closing itself before the picture is taken.
    ResultadoFiesta::abrir(ventana(), "Ana", resultado(7321), 2, true, {}, 60000);
    captura("resultado_fiesta");
}

}  // namespace
