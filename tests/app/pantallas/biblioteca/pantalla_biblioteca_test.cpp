// The library screen as the user sees it: both layouts at the breakpoint,
// header count, featured card, empty placeholder, job cards, card menus, and
// screenshots of a library with several songs.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

#include "arnes_biblioteca.h"
#include "comun/boton_escena.h"
#include "comun/rotulo.h"
#include "comun/texto_cortado.h"
#include "comun/texto_degradado.h"
#include "pantallas/biblioteca/barra_lateral.h"
#include "pantallas/biblioteca/destacada.h"
#include "pantallas/biblioteca/linea_datos.h"
#include "pantallas/biblioteca/rejilla_tarjetas.h"
#include "pantallas/biblioteca/tarjeta_cancion.h"
#include "pantallas/biblioteca/tarjeta_trabajo.h"
#include "pantallas/biblioteca/vacia.h"
#include "preparar/componentes.h"

namespace {

class PantallaPrueba : public arnes::Prueba {
  protected:
    // Four songs, attempts that make "Luna" the featured one.
    void biblioteca() {
        importar("luna", "Luna de papel", "Ana Belén");
        importar("brisa", "Brisa");
        importar("cielo", "Cielo rojo", "Los Ríos");
        importar("deseo", "Deseo que dure para siempre jamás", "Orquesta del Sur");
        intento("cielo", 7000, desdeLocal(2026, 1, 2, 12));
        intento("luna", 5400, desdeLocal(2026, 1, 3, 12));
    }

    QString cuenta() const {
        auto* l = pantalla->findChild<QLabel*>("cuentaCanciones");
        return l ? l->text() : QString("<none>");
    }
    template <class T>
    std::vector<T*> visibles() const {
        std::vector<T*> v;
        for (T* w : pantalla->findChildren<T*>())
            if (w->isVisible()) v.push_back(w);
        return v;
    }
    void buscar(const QString& texto) {
        pantalla->campoBusqueda()->setText(texto);
        asentar();
    }
    void captura(const QString& nombre) {
        const QString ruta = velisto::prueba::carpetaArtefactos() + "/" + nombre + ".png";
        ASSERT_TRUE(ventana->grab().save(ruta)) << ruta.toStdString();
    }
};

}  // namespace

TEST_F(PantallaPrueba, PuntoDeCorteEntreLasDosDisposiciones) {
    biblioteca();
    mostrar(900, 700);
    EXPECT_TRUE(pantalla->amplio());
    EXPECT_EQ(visibles<BarraLateral>().size(), 1u);
    EXPECT_EQ(cuenta(), "4 canciones listas para cantar");
    EXPECT_FALSE(pantalla->findChild<BotonEscena*>("anadirFlotante"));

    ventana->resize(899, 700);
    asentar();
    EXPECT_FALSE(pantalla->amplio());
    EXPECT_TRUE(visibles<BarraLateral>().empty());
    EXPECT_EQ(cuenta(), "<none>") << "no header in the narrow layout";
    auto* flotante = pantalla->findChild<BotonEscena*>("anadirFlotante");
    ASSERT_TRUE(flotante);
    EXPECT_TRUE(flotante->isVisible());
    EXPECT_EQ(flotante->text(), "Añadir canción");
    // The import button of the title bar; the other entries wait for their screens.
    QStringList ayudas;
    for (auto* b : visibles<QToolButton>())
        if (!b->toolTip().isEmpty()) ayudas << b->toolTip();
    EXPECT_EQ(ayudas, QStringList{"Importar paquete"});

    ventana->resize(1000, 700);
    asentar();
    EXPECT_TRUE(pantalla->amplio());
}

TEST_F(PantallaPrueba, CabeceraBusquedaYDestacada) {
    biblioteca();
    mostrar(1280, 800);
    auto* destacada = pantalla->findChild<Destacada*>("destacada");
    ASSERT_TRUE(destacada);
    ASSERT_TRUE(destacada->puntos());
    EXPECT_EQ(destacada->puntos()->texto(), "5400");
    EXPECT_TRUE(destacada->botonCantar()->isHidden()) << "no singing screen yet: no sing button";
    EXPECT_EQ(pantalla->rejilla()->cuenta(), 4);
    EXPECT_EQ(pantalla->rejilla()->columnas(), 3);  // (1280 - 248 - 80) / 454, rounded up

    // The count ignores the search; a search hides the featured card.
    QLineEdit* campo = pantalla->campoBusqueda();
    buscar("rojo los");
    // Typing rebuilds the body, never the field being typed into.
    EXPECT_EQ(pantalla->campoBusqueda(), campo);
    EXPECT_EQ(cuenta(), "4 canciones listas para cantar");
    EXPECT_TRUE(visibles<Destacada>().empty());
    ASSERT_TRUE(pantalla->rejilla());
    EXPECT_EQ(pantalla->rejilla()->cuenta(), 1);

    // No match and no job: the same placeholder as an empty library.
    buscar("zzz");
    auto vacias = visibles<Vacia>();
    ASSERT_EQ(vacias.size(), 1u);
    EXPECT_EQ(vacias[0]->texto(),
              "Añade una canción para empezar: se separa la voz y se saca la letra.");
    EXPECT_FALSE(pantalla->rejilla());

    // A job shows even when no song matches, with the caption.
    trabajos.lista.push_back({"Nueva", "Separando la voz", 0.42, std::nullopt});
    Q_EMIT trabajos.cambiado();
    asentar();
    EXPECT_TRUE(visibles<Vacia>().empty());
    ASSERT_TRUE(pantalla->rejilla());
    EXPECT_EQ(pantalla->rejilla()->cuenta(), 1);
}

// A keystroke in the search filters the songs read at the last rebuild: no
// folder is read (a song added on disk shows only after the environment's
// change notice), the side bar and header stay, the cards the new list
// still holds are kept, and the field keeps its focus and its cursor.
TEST_F(PantallaPrueba, UnaTeclaSoloFiltraLoLeidoYRecolocaLaRejilla) {
    biblioteca();
    mostrar(1280, 800);
    ventana->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    QLineEdit* campo = pantalla->campoBusqueda();
    campo->setFocus();
    auto* barra = pantalla->findChild<BarraLateral*>();
    auto* cuentaL = pantalla->findChild<QLabel*>("cuentaCanciones");
    RejillaTarjetas* rejilla = pantalla->rejilla();
    ASSERT_TRUE(barra && cuentaL && rejilla);
    auto tarjetaDe = [&](const QString& titulo) -> QWidget* {
        for (int i = 0; i < pantalla->rejilla()->cuenta(); ++i) {
            auto* t = qobject_cast<TarjetaCancion*>(pantalla->rejilla()->tarjeta(i));
            if (t && t->findChild<TextoCortado*>() &&
                pantalla->modelo()->todas()[pantalla->modelo()->filtradas()[i]].titulo == titulo)
                return t;
        }
        return nullptr;
    };
    QWidget* cielo = tarjetaDe("Cielo rojo");
    ASSERT_TRUE(cielo);
    importar("eco", "Eco del ro");  // on disk only: no change notice yet

    QTest::keyClicks(campo, "o");
    asentar();
    EXPECT_EQ(pantalla->rejilla()->cuenta(), 2);  // "Cielo rojo" and "Deseo ..."
    campo->setCursorPosition(0);
    QTest::keyClick(campo, Qt::Key_R);
    asentar();
    EXPECT_EQ(campo->text(), "ro");
    EXPECT_EQ(campo->cursorPosition(), 1);
    EXPECT_TRUE(campo->hasFocus());
    EXPECT_EQ(pantalla->campoBusqueda(), campo);
    EXPECT_EQ(pantalla->findChild<BarraLateral*>(), barra);
    EXPECT_EQ(pantalla->findChild<QLabel*>("cuentaCanciones"), cuentaL);
    EXPECT_EQ(pantalla->rejilla(), rejilla);
    EXPECT_EQ(pantalla->modelo()->todas().size(), 4u) << "nothing read from disk";
    EXPECT_EQ(rejilla->cuenta(), 1);
    EXPECT_EQ(tarjetaDe("Cielo rojo"), cielo) << "a card still listed is moved, not remade";

    Q_EMIT entorno->cambiado();
    asentar();
    EXPECT_EQ(pantalla->modelo()->todas().size(), 5u);
    EXPECT_EQ(campo->text(), "ro");
    EXPECT_TRUE(campo->hasFocus());
}

TEST_F(PantallaPrueba, BibliotecaVaciaMuestraElMarcador) {
    mostrar(1280, 800);
    EXPECT_EQ(cuenta(), "Aún no tienes canciones");
    EXPECT_EQ(visibles<Vacia>().size(), 1u);
    EXPECT_FALSE(pantalla->findChild<Destacada*>("destacada"));
}

TEST_F(PantallaPrueba, TarjetasDeTrabajoYSuCierre) {
    importar("brisa", "Brisa");
    trabajos.lista.push_back({"Corre", "Separando la voz", 0.426, std::nullopt});
    trabajos.lista.push_back({"Falla", "", std::nullopt, QString("Sin conexión")});
    mostrar(1280, 800);
    ASSERT_TRUE(pantalla->rejilla());
    EXPECT_EQ(pantalla->rejilla()->cuenta(), 3);  // jobs first, then the song
    auto* corre = qobject_cast<TarjetaTrabajo*>(pantalla->rejilla()->tarjeta(0));
    auto* falla = qobject_cast<TarjetaTrabajo*>(pantalla->rejilla()->tarjeta(1));
    ASSERT_TRUE(corre && falla);
    EXPECT_TRUE(qobject_cast<TarjetaCancion*>(pantalla->rejilla()->tarjeta(2)));
    EXPECT_EQ(TarjetaTrabajo::linea(trabajos.lista[0]), "Separando la voz · 43 %");
    EXPECT_EQ(TarjetaTrabajo::linea({"x", "En cola", std::nullopt, std::nullopt}), "En cola · 0 %");
    EXPECT_EQ(TarjetaTrabajo::linea(trabajos.lista[1]), "Sin conexión");
    EXPECT_FALSE(corre->botonCerrar()) << "only a failed job can be closed";
    ASSERT_TRUE(falla->botonCerrar());
    falla->botonCerrar()->click();
    asentar();
    ASSERT_EQ(trabajos.lista.size(), 1u);
    EXPECT_EQ(trabajos.lista[0].titulo, "Corre");
    EXPECT_EQ(pantalla->rejilla()->cuenta(), 2);
}

// A failed job's card cut its error to one line ("Error: The processor…")
// with no way to read the rest: the whole text, line breaks and markup-like
// characters as they are, shows in the card's tooltip and in a dialog that
// a tap on the card opens. The close button still only closes.
TEST_F(PantallaPrueba, ElErrorDeUnTrabajoSeLeeEntero) {
    const QString error = QStringLiteral(
        "Error: The processor stopped:\nTraceback (most recent call last):\n"
        "  File \"separar.py\", line 12, in <module>\n<b>RuntimeError</b>: CUDA out of memory");
    trabajos.lista.push_back({"Falla", "", std::nullopt, error});
    mostrar(1280, 800);
    auto* falla = qobject_cast<TarjetaTrabajo*>(pantalla->rejilla()->tarjeta(0));
    ASSERT_TRUE(falla);
    QTextDocument consejo;
    consejo.setHtml(falla->toolTip());
    EXPECT_EQ(consejo.toPlainText(), error);

    QTest::mouseClick(falla, Qt::LeftButton, {}, QPoint(falla->width() / 2, falla->height() / 2));
    asentar();
    DialogoEscena* d = dialogo();
    ASSERT_TRUE(d);
    auto* texto = d->findChild<QTextEdit*>("errorCompleto");
    ASSERT_TRUE(texto);
    EXPECT_EQ(texto->toPlainText(), error);
    EXPECT_TRUE(texto->isReadOnly());
    EXPECT_EQ(texto->verticalScrollBar()->maximum(), 0);
    captura("biblioteca_error_trabajo");
    d->findChild<QPushButton*>("cerrarError")->click();
    asentar();
    EXPECT_FALSE(dialogo());
    EXPECT_EQ(trabajos.lista.size(), 1u) << "reading the error does not close the job";

    // In a narrow window the lines wrap and the text grows with them: it is
    // read whole without scrolling.
    mostrar(420, 800);
    falla = qobject_cast<TarjetaTrabajo*>(pantalla->rejilla()->tarjeta(0));
    ASSERT_TRUE(falla);
    QTest::mouseClick(falla, Qt::LeftButton, {}, QPoint(falla->width() / 2, falla->height() / 2));
    asentar();
    ASSERT_TRUE(dialogo());
    texto = dialogo()->findChild<QTextEdit*>("errorCompleto");
    ASSERT_TRUE(texto);
    EXPECT_LT(texto->width(), 400);
    EXPECT_EQ(texto->verticalScrollBar()->maximum(), 0);
    captura("biblioteca_error_trabajo_estrecha");
    dialogo()->cerrar();
    asentar();

    falla = qobject_cast<TarjetaTrabajo*>(pantalla->rejilla()->tarjeta(0));
    falla->botonCerrar()->click();
    asentar();
    EXPECT_FALSE(dialogo());
    EXPECT_TRUE(trabajos.lista.empty());
}

TEST_F(PantallaPrueba, MenuDeLaTarjetaSegunElEditor) {
    importar("brisa", "Brisa");
    mostrar(1280, 800);
    auto entradas = [&] {
        auto* t = qobject_cast<TarjetaCancion*>(pantalla->rejilla()->tarjeta(0));
        QStringList v;
        if (t)
            for (QAction* a : t->menu()->actions()) v << a->data().toString();
        return v;
    };
    // Without a lyrics editor to open, no "letra" entry in any edition.
    EXPECT_EQ(entradas(), QStringList({"datos", "borrar"}));
    int abiertos = 0;
    PantallaBiblioteca::Destinos d;
    d.editorLetra = [&](const Cancion&) {
        ++abiertos;
        return new Pantalla;
    };
    pantalla->ponerDestinos(d);
    asentar();
    const QStringList esperadas = funcionesEdicion().editorLetra
                                      ? QStringList({"datos", "letra", "borrar"})
                                      : QStringList({"datos", "borrar"});
    EXPECT_EQ(entradas(), esperadas);
    if (funcionesEdicion().editorLetra) {
        auto* t = qobject_cast<TarjetaCancion*>(pantalla->rejilla()->tarjeta(0));
        t->menu()->actions()[1]->trigger();
        EXPECT_EQ(abiertos, 1);
        EXPECT_EQ(nav->profundidad(), 2);
    }
}

TEST_F(PantallaPrueba, LasEntradasAparecenConSusPantallas) {
    mostrar(1280, 800);
    auto* barra = pantalla->findChild<BarraLateral*>();
    ASSERT_TRUE(barra);
    EXPECT_EQ(barra->botones().size(), 1u) << "only the package import";
    int ajustes = 0;
    PantallaBiblioteca::Destinos d;
    d.ajustes = [&] {
        ++ajustes;
        return new Pantalla;
    };
    pantalla->ponerDestinos(d);
    asentar();
    barra = nullptr;
    for (auto* b : visibles<BarraLateral>()) barra = b;
    ASSERT_TRUE(barra);
    ASSERT_EQ(barra->botones().size(), 2u);
    EXPECT_EQ(barra->botones()[0]->text(), "Ajustes");
    barra->botones()[0]->click();
    EXPECT_EQ(ajustes, 1);
    EXPECT_EQ(nav->profundidad(), 2);
}

TEST_F(PantallaPrueba, SinArtistaSoloLaDuracion) {
    importar("brisa", "Brisa");
    mostrar(1280, 800);
    auto* t = qobject_cast<TarjetaCancion*>(pantalla->rejilla()->tarjeta(0));
    ASSERT_TRUE(t);
    auto* titulo = t->findChild<TextoCortado*>();
    ASSERT_TRUE(titulo);
    EXPECT_EQ(titulo->texto(), "Brisa");
    auto* datos = t->findChild<LineaDatos*>();
    ASSERT_TRUE(datos);
    EXPECT_FALSE(datos->visible().contains("·")) << datos->visible().toStdString();
    EXPECT_EQ(datos->visible(), formatoTiempo(pantalla->modelo()->todas()[0].duracion));
}

// A long artist on a song card pushed the song's length out of view: the
// artist is cut with "…" and the length stays whole, on the cards and on the
// featured card, while a short artist shows whole.
TEST_F(PantallaPrueba, UnArtistaLargoDejaVerLaDuracion) {
    importar("larga", "Larga", "La Orquesta Sinfónica de la Radio y Televisión del Sur");
    importar("corta", "Corta", "Ana");
    intento("larga", 5000, desdeLocal(2026, 1, 3, 12));
    mostrar(420, 800);
    auto comprobar = [](LineaDatos* d, const QString& separador, double duracion, bool cortada) {
        ASSERT_TRUE(d);
        const QString visible = d->visible();
        EXPECT_TRUE(visible.endsWith(separador + formatoTiempo(duracion))) << visible.toStdString();
        EXPECT_EQ(visible.contains(QChar(0x2026)), cortada) << visible.toStdString();
        EXPECT_LE(d->fontMetrics().horizontalAdvance(visible), d->width());
        if (!cortada) EXPECT_EQ(visible, d->texto());
    };
    const auto& todas = pantalla->modelo()->todas();
    for (int i = 0; i < 2; ++i) {
        auto* t = qobject_cast<TarjetaCancion*>(pantalla->rejilla()->tarjeta(i));
        ASSERT_TRUE(t);
        const FichaCancion& f = todas[pantalla->modelo()->filtradas()[i]];
        SCOPED_TRACE(f.titulo.toStdString());
        comprobar(t->findChild<LineaDatos*>(), " · ", f.duracion, f.id == "larga");
    }
    auto* destacada = pantalla->findChild<Destacada*>("destacada");
    ASSERT_TRUE(destacada);
    comprobar(destacada->findChild<LineaDatos*>(), "  ·  ", todas[0].duracion, true);
    captura("biblioteca_artista_largo");
}

TEST_F(PantallaPrueba, CapturasAnchaYEstrecha) {
    biblioteca();
    trabajos.lista.push_back({"Bésame mucho", "Separando la voz", 0.42, std::nullopt});
    trabajos.lista.push_back(
        {"Canción rota", "", std::nullopt, QString("No se pudo arrancar el procesado")});
    mostrar(1280, 800);
    PantallaBiblioteca::Destinos d;
    d.cantar = [](const Cancion&) { return new Pantalla; };
    pantalla->ponerDestinos(d);
    asentar();
    auto* t = qobject_cast<TarjetaCancion*>(pantalla->rejilla()->tarjeta(3));
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->insignia()) << "Cielo rojo has a gold medal";
    EXPECT_EQ(t->insignia()->toolTip(), "Dominada: oro");
    captura("biblioteca_ancha");
    ventana->resize(600, 900);
    asentar();
    captura("biblioteca_estrecha");
}

TEST_F(PantallaPrueba, TocarUnaTarjetaCantaYAlVolverSeReconstruye) {
    importar("brisa", "Brisa");
    mostrar(1280, 800);
    std::vector<QString> cantadas;
    Pantalla* cantar = nullptr;
    PantallaBiblioteca::Destinos d;
    d.cantar = [&](const Cancion& c) {
        cantadas.push_back(c.id());
        return cantar = new Pantalla;
    };
    pantalla->ponerDestinos(d);
    asentar();
    EXPECT_FALSE(pantalla->findChild<Destacada*>("destacada"));
    auto* t = qobject_cast<TarjetaCancion*>(pantalla->rejilla()->tarjeta(0));
    ASSERT_TRUE(t);
    // The menu button does not sing; the rest of the card does.
    QTest::mouseClick(t->botonMenu(), Qt::LeftButton);
    t->menu()->close();
    EXPECT_TRUE(cantadas.empty());
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->width() / 2, t->height() / 2));
    ASSERT_EQ(cantadas, std::vector<QString>{"brisa"});
    ASSERT_EQ(nav->cima(), cantar);
    // An attempt stored while singing shows when the library is back.
    intento("brisa", 6600, desdeLocal(2026, 5, 1, 20));
    cantar->cerrar();
    asentar();
    auto* destacada = pantalla->findChild<Destacada*>("destacada");
    ASSERT_TRUE(destacada);
    ASSERT_TRUE(destacada->puntos());
    EXPECT_EQ(destacada->puntos()->texto(), "6600");
    destacada->botonCantar()->click();
    EXPECT_EQ(cantadas.size(), 2u);
}

TEST_F(PantallaPrueba, CambioDeIdiomaReleeLosTextos) {
    importar("brisa", "Brisa");
    mostrar(1280, 800);
    EXPECT_EQ(cuenta(), "1 canción lista para cantar");
    l10n::ponerIdioma(QString("en"));
    nav->retraducirTodo();
    asentar();
    EXPECT_EQ(cuenta(), "1 song ready to sing");
    EXPECT_EQ(pantalla->campoBusqueda()->placeholderText(), "Search");
    l10n::ponerIdioma(QString("es"));
}

TEST_F(PantallaPrueba, CapturasDeLosDialogos) {
    biblioteca();
    mostrar(1280, 800);
    pantalla->editarDatos(entorno->canciones()[0]);
    asentar();
    captura("biblioteca_dialogo_datos");
    dialogo()->cerrar();
    asentar();
    trabajos.pregunta("Bésame mucho", "fr", [](std::optional<QString>) {});
    asentar();
    captura("biblioteca_pregunta_idioma");
    dialogo()->cerrar();
    asentar();
    qputenv("VELISTO_PROCESADO", (base + "/procesado").toUtf8());
    const QString python = base + "/procesado/" + Componentes::kPython;
    QDir().mkpath(QFileInfo(python).path());
    QFile(python).open(QIODevice::WriteOnly);
    dialogos_->respuestas = {QString("/música/07 - Bésame mucho.mp3")};
    pantalla->anadir();
    asentar();
    captura("biblioteca_nueva_cancion");
    dialogo()->cerrar();
    asentar();
    pantalla->borrar(entorno->canciones()[1]);
    asentar();
    captura("biblioteca_borrar");
    dialogo()->cerrar();
    pantalla->aviso(l10n::tr().importada("Luna de papel"));
    asentar();
    captura("biblioteca_aviso");
}

TEST_F(PantallaPrueba, ManifiestoRotoNoTumbaLaPantalla) {
    importar("brisa", "Brisa");
    // A song folder whose manifest has a title but no usable duration.
    const QString roto = entorno->biblioteca().carpetaCanciones() + "/rota";
    ASSERT_TRUE(QDir().mkpath(roto));
    QFile f(roto + "/manifest.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"formato":"velisto-paquete","version_formato":1,"id":"rota","titulo":"Rota",)"
            R"("duracion_s":null})");
    f.close();
    mostrar(1280, 800);
    EXPECT_EQ(cuenta(), "1 canción lista para cantar");
    ASSERT_TRUE(pantalla->rejilla());
    EXPECT_EQ(pantalla->rejilla()->cuenta(), 1);
}

// The placeholder's text wraps onto as many lines as it needs and none is cut
// off, whether the library is empty or a search matches nothing.
TEST_F(PantallaPrueba, ElTextoDelHuecoVacioSeLeeEntero) {
    auto comprobar = [&](const char* caso) {
        auto vacias = visibles<Vacia>();
        ASSERT_EQ(vacias.size(), 1u) << caso;
        QLabel* texto = nullptr;
        for (QLabel* l : vacias[0]->findChildren<QLabel*>())
            if (l->text() == vacias[0]->texto()) texto = l;
        ASSERT_TRUE(texto) << caso;
        EXPECT_GE(texto->height(), texto->heightForWidth(texto->width())) << caso;
        EXPECT_GE(texto->height(), 2 * texto->fontMetrics().lineSpacing()) << caso;
    };
    mostrar(1280, 720);
    comprobar("empty library");
    importar("luna", "Luna de papel");
    mostrar(1280, 720);
    buscar("zzz");
    comprobar("search without match");
}

// Narrowing the window from the wide layout to the narrow one rebuilds the
// body; the new grid must fill its first rows and be as tall as its rows, so
// every song can be scrolled to and tapped.
TEST_F(PantallaPrueba, EstrecharLaVentanaDejaTodasLasCancionesAlAlcance) {
    for (int i = 1; i <= 5; ++i)
        importar("c" + std::to_string(i), "Canción " + std::to_string(i), "Artista");
    mostrar(1280, 720);
    // As a window manager does it, in one step and ignoring the wide
    // layout's minimum width.
    ventana->windowHandle()->resize(420, 720);
    asentar();
    ASSERT_FALSE(pantalla->amplio());
    RejillaTarjetas* rejilla = pantalla->rejilla();
    ASSERT_TRUE(rejilla);
    ASSERT_EQ(rejilla->columnas(), 1);
    EXPECT_EQ(rejilla->height(), rejilla->heightForWidth(rejilla->width()));
    // The first row right under the caption, with no blank row before it.
    auto* rotulo = rejilla->parentWidget()->findChild<Rotulo*>();
    ASSERT_TRUE(rotulo);
    EXPECT_EQ(rejilla->y(), rotulo->geometry().bottom() + 1 + 14);
    QScrollArea* area = pantalla->desplazamiento();
    // Every song, scrolled into view, is made where it belongs and takes the tap.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QRect caja = rejilla->caja(i);
        area->ensureVisible(0, rejilla->mapTo(area->widget(), caja.center()).y(), 0, caja.height());
        asentar();
        QWidget* t = rejilla->tarjeta(i);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->isVisible());
        EXPECT_EQ(t->geometry(), caja);
        const QPoint centro = area->viewport()->mapFromGlobal(t->mapToGlobal(t->rect().center()));
        ASSERT_TRUE(area->viewport()->rect().contains(centro));
        QWidget* bajo = area->viewport()->childAt(centro);
        while (bajo && bajo != t) bajo = bajo->parentWidget();
        EXPECT_EQ(bajo, t);
    }
}
