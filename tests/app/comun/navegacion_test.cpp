// The shared interface pieces: navigation stack, leave guard, ticker,
// in-window dialogs and notices.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include "comun/aviso.h"
#include "comun/dialogo_escena.h"
#include "comun/navegador.h"
#include "comun/pantalla.h"
#include "comun/ticker.h"
#include "comun/ventana.h"
#include "soporte/app_qt.h"

using velisto::prueba::appQt;

namespace {

// A screen whose answer to a leave request is set by the test. Without a guardia it agrees at
// once; with one, the guardia receives the decision callback and may answer now, later or more
// than once.
class PantallaPrueba : public Pantalla {
  public:
    std::function<void(std::function<void(bool)>)> guardia;
    int traducciones = 0;
    void pedirSalida(std::function<void(bool)> decidir) override {
        if (guardia)
            guardia(std::move(decidir));
        else
            decidir(true);
    }
    void retraducir() override { ++traducciones; }
};

// A shown window with an empty navigator inside. setCentralWidget takes ownership of nav, so it is
// destroyed with the window and needs no delete.
struct Ventanita {
    QMainWindow ventana;
    Navegador* nav = new Navegador;
    Ventanita() {
        // Ventana's static calls receive no window, so this one carries the object name that
        // Ventana defines for it.
        ventana.setObjectName(QString::fromLatin1(Ventana::kNombre));
        ventana.setCentralWidget(nav);
        ventana.resize(800, 600);
        ventana.show();
    }
};

}  // namespace

TEST(Navegador, EmpujarYVolverDevuelveElResultado) {
    appQt();
    Ventanita v;
    auto* raiz = new PantallaPrueba;
    v.nav->raiz(raiz);
    EXPECT_TRUE(raiz->activa());

    QVariant recibido;
    int cierres = 0;
    auto* encima = new PantallaPrueba;
    v.nav->empujar(encima, [&](const QVariant& r) {
        recibido = r;
        ++cierres;
    });
    // The depth counts the root screen too.
    EXPECT_EQ(v.nav->profundidad(), 2);
    EXPECT_FALSE(raiz->activa());
    EXPECT_TRUE(encima->activa());

    encima->cerrar(42);
    // The result arrives before cerrar returns, with no event loop run in between.
    EXPECT_EQ(cierres, 1);
    EXPECT_EQ(recibido.toInt(), 42);
    EXPECT_EQ(v.nav->cima(), raiz);
    EXPECT_TRUE(raiz->activa());

    // The first screen never leaves through "back".
    v.nav->volver();
    EXPECT_EQ(v.nav->profundidad(), 1);
}

TEST(Navegador, LaGuardiaPuedeNegarseOContestarMasTarde) {
    appQt();
    Ventanita v;
    v.nav->raiz(new PantallaPrueba);
    auto* p = new PantallaPrueba;
    std::function<void(bool)> pendiente;
    // Keeps the decision instead of answering, which leaves the request open after volver() has
    // returned.
    p->guardia = [&](std::function<void(bool)> d) { pendiente = std::move(d); };
    bool cerrada = false;
    v.nav->empujar(p, [&](const QVariant& r) {
        cerrada = true;
        EXPECT_FALSE(r.isValid());  // going back hands back no result
    });

    v.nav->volver();
    // Stops the test here if the guard was not asked, since calling an empty std::function throws.
    ASSERT_TRUE(pendiente);
    EXPECT_EQ(v.nav->profundidad(), 2);
    pendiente(false);
    EXPECT_FALSE(cerrada);
    EXPECT_EQ(v.nav->profundidad(), 2);

    // A refusal ends that request, so going back again asks the guard anew and pendiente is
    // replaced by a fresh callback.
    v.nav->volver();
    pendiente(true);
    EXPECT_TRUE(cerrada);
    EXPECT_EQ(v.nav->profundidad(), 1);

    // A late answer for a screen that is already gone changes nothing.
    pendiente(true);
    EXPECT_EQ(v.nav->profundidad(), 1);
}

TEST(Navegador, CerrarUnaPantallaCubiertaCierraLasDeEncima) {
    appQt();
    Ventanita v;
    v.nav->raiz(new PantallaPrueba);
    auto* a = new PantallaPrueba;
    auto* b = new PantallaPrueba;
    std::vector<std::string> orden;
    v.nav->empujar(a,
                   [&](const QVariant& r) { orden.push_back("a" + r.toString().toStdString()); });
    v.nav->empujar(b,
                   [&](const QVariant& r) { orden.push_back("b" + r.toString().toStdString()); });
    // The depth goes from 3 to 1. The screen on top closes first and without a result, so its
    // empty QVariant adds just "b"; then a delivers its own "!", giving "a!".
    a->cerrar(QStringLiteral("!"));
    EXPECT_EQ(orden, (std::vector<std::string>{"b", "a!"}));
    EXPECT_EQ(v.nav->profundidad(), 1);
}

TEST(Navegador, RetraduceCadaPantallaDeLaPila) {
    appQt();
    Ventanita v;
    auto* a = new PantallaPrueba;
    auto* b = new PantallaPrueba;
    v.nav->raiz(a);
    v.nav->empujar(b);
    // The root is covered at this point, yet it must be translated too, or it would reappear in
    // the old language.
    v.nav->retraducirTodo();
    EXPECT_EQ(a->traducciones, 1);
    EXPECT_EQ(b->traducciones, 1);
}

TEST(Ticker, CorreSoloMientrasSuPantallaEstaArriba) {
    appQt();
    Ventanita v;
    auto* p = new PantallaPrueba;
    v.nav->raiz(p);
    int cuadros = 0;
    auto* t = new Ticker(p, [&](double) { ++cuadros; });
    t->iniciar();
    EXPECT_TRUE(t->enMarcha());
    EXPECT_TRUE(velisto::prueba::esperar([&] { return cuadros > 0; }));

    v.nav->empujar(new PantallaPrueba);
    EXPECT_FALSE(t->enMarcha());
    // The count is taken after covering the screen. The 60 ms wait keeps the event loop running,
    // so a ticker still alive would raise it.
    const int cubiertos = cuadros;
    QTest::qWait(60);
    EXPECT_EQ(cuadros, cubiertos);

    v.nav->cima()->cerrar();
    EXPECT_TRUE(t->enMarcha());  // uncovered: it goes on by itself
    t->detener();
    EXPECT_FALSE(t->enMarcha());
}

TEST(DialogoEscena, DevuelveSuValorOUnToqueFueraNoDevuelveNada) {
    appQt();
    Ventanita v;
    // The outer optional tells whether the callback ran, the inner one whether it brought a value.
    // A click outside must set the outer and leave the inner empty.
    std::optional<std::optional<QVariant>> recibido;
    auto* d = DialogoEscena::abrir(v.nav, new QLabel(QStringLiteral("¿Seguro?")),
                                   [&](std::optional<QVariant> r) { recibido = r; });
    // The dialog is opened from the navigator but covers the whole window, so a click at (5, 5)
    // lands on the dialog itself, away from its content.
    EXPECT_EQ(d->geometry(), v.ventana.rect());
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(recibido.has_value());
    EXPECT_FALSE(recibido->has_value());

    recibido.reset();
    auto* contenido = new QLabel(QStringLiteral("x"));
    DialogoEscena::abrir(v.nav, contenido, [&](std::optional<QVariant> r) { recibido = r; });
    // The dialog is found from the widget it shows, so content can close its own dialog without
    // holding a pointer to it.
    DialogoEscena::de(contenido)->cerrar(QVariant(7));
    ASSERT_TRUE(recibido && *recibido);
    EXPECT_EQ((*recibido)->toInt(), 7);
}

TEST(Aviso, SeVaSoloYUnoNuevoReemplazaAlAnterior) {
    appQt();
    Ventanita v;
    EXPECT_EQ(Aviso::kDuracionMs, 4000);
    Aviso::mostrar(v.nav, QStringLiteral("<b>uno</b>"), 200);
    Aviso* a = Aviso::actual(v.nav);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->texto(), QStringLiteral("<b>uno</b>"));  // shown as plain text
    Aviso::mostrar(v.nav, QStringLiteral("dos"), 200);
    // Carries out pending deleteLater() calls without waiting. From here on a may point to a
    // deleted notice, so the checks ask actual() again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(Aviso::actual(v.nav), nullptr);
    EXPECT_EQ(Aviso::actual(v.nav)->texto(), QStringLiteral("dos"));
    EXPECT_GT(Aviso::actual(v.nav)->geometry().top(), v.ventana.height() / 2);  // at the bottom
    // It goes by itself once its 200 ms are over.
    EXPECT_TRUE(velisto::prueba::esperar([&] { return Aviso::actual(v.nav) == nullptr; }));
}

TEST(Ventana, TituloYPantallaCompleta) {
    appQt();
    Ventanita v;
    Ventana::titulo(QStringLiteral("Velisto Pro"));
    EXPECT_EQ(v.ventana.windowTitle(), QStringLiteral("Velisto Pro"));
    // The returned value is the resulting state, not whether something changed: leaving full
    // screen returns false.
    EXPECT_TRUE(Ventana::pantallaCompleta(true));
    EXPECT_TRUE(Ventana::pantallaCompleta(true));  // twice changes nothing
    EXPECT_FALSE(Ventana::pantallaCompleta(false));
    EXPECT_FALSE(Ventana::completa());
}
