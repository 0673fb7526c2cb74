// The library screen's entries to the my-voice and games screens: each pushes
// its screen, and only closing my-voice rebuilds the library.
#include "inicio.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSignalSpy>

#include "app_velisto.h"
#include "comun/navegador.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/juegos/pantalla_juegos.h"
#include "pantallas/mi_voz/pantalla_mi_voz.h"
#include "soporte/app_qt.h"
#include "soporte/fixtures.h"

using velisto::prueba::appQt;
using velisto::prueba::esperar;

namespace {

// Searches all descendants and answers the first visible button whose text or tooltip is exactly
// the given one, or null. Hidden buttons are skipped, since a user could not press them.
QAbstractButton* entrada(QWidget* biblioteca, const QString& texto) {
    for (QAbstractButton* b : biblioteca->findChildren<QAbstractButton*>())
        if (b->isVisible() && (b->text() == texto || b->toolTip() == texto)) return b;
    return nullptr;
}

}  // namespace

TEST(Inicio, LasEntradasDeMiVozYJuegosAbrenSusPantallas) {
    appQt();
    // Set before Entorno is built, and unset only after the inner block has destroyed both the
    // root and the environment.
    qputenv("APPDATA", QByteArray::fromStdString(velisto::prueba::carpetaTemporal("inicio")));
    l10n::ponerIdioma(QStringLiteral("es"));
    {
        // Declared before the root, which is built on it, so that it is destroyed after the root.
        Entorno entorno(OpcionesEntorno{.audioNulo = true});
        entorno.ajustes().preparado = true;
        AppVelisto raiz(entorno, pantallaInicio);
        // The spy exists before show(), so a first frame drawn early is still recorded.
        QSignalSpy primer(&raiz, &AppVelisto::primerCuadro);
        raiz.resize(1280, 800);
        raiz.show();
        ASSERT_TRUE(primer.wait(5000));
        Navegador& nav = raiz.navegador();
        auto* biblioteca = qobject_cast<PantallaBiblioteca*>(nav.en(0));
        ASSERT_NE(biblioteca, nullptr);

        QAbstractButton* voz = entrada(biblioteca, l10n::tr().miVoz());
        ASSERT_NE(voz, nullptr);
        // The model's address serves as the mark of a rebuild. It is only compared, never
        // dereferenced, because a rebuild may have deleted the object.
        const ModeloBiblioteca* antes = biblioteca->modelo();
        voz->click();
        // The library at position 0 plus the pushed screen give a depth of 2.
        ASSERT_EQ(nav.profundidad(), 2);
        auto* miVoz = qobject_cast<PantallaMiVoz*>(nav.cima());
        ASSERT_NE(miVoz, nullptr);
        QCoreApplication::processEvents();
        raiz.grab().save(velisto::prueba::carpetaArtefactos() + "/inicio_mi_voz.png");
        nav.volver();
        ASSERT_TRUE(esperar([&] { return nav.profundidad() == 1; }));
        EXPECT_NE(biblioteca->modelo(), antes) << "closing my-voice rebuilds the library";

        QAbstractButton* juegos = nullptr;
        // The button is looked up afresh on each try, because the rebuild that has just happened
        // can replace the buttons. The assignment inside the condition keeps the one found.
        ASSERT_TRUE(esperar([&] { return (juegos = entrada(biblioteca, l10n::tr().juegos())); }));
        // The reference is taken again after the rebuild; the address from before it would differ
        // even if the games screen changed nothing.
        antes = biblioteca->modelo();
        juegos->click();
        ASSERT_EQ(nav.profundidad(), 2);
        auto* pj = qobject_cast<PantallaJuegos*>(nav.cima());
        ASSERT_NE(pj, nullptr);
        EXPECT_EQ(pj->fase(), PantallaJuegos::Fase::preparar);
        QCoreApplication::processEvents();
        raiz.grab().save(velisto::prueba::carpetaArtefactos() + "/inicio_juegos.png");
        nav.volver();
        ASSERT_TRUE(esperar([&] { return nav.profundidad() == 1; }));
        // The same model after coming back: closing the games screen left the library as it was.
        EXPECT_EQ(biblioteca->modelo(), antes);
    }
    qunsetenv("APPDATA");
}
