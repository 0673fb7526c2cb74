// The library's flows and dialogs against the real library and fixture
// packages: adding a song (local and cloud), the language question, import,
// delete and the song-data dialog, with their notices.
#include <sys/stat.h>

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "arnes_biblioteca.h"
#include "comun/dialogo_confirmar.h"
#include "nucleo/nucleo.h"
#include "pantallas/biblioteca/dialogo_datos_cancion.h"
#include "pantallas/biblioteca/dialogo_nueva.h"
#include "pantallas/biblioteca/pregunta_idioma.h"
#include "pantallas/biblioteca/rejilla_tarjetas.h"
#include "preparar/componentes.h"
#include "soporte/archivos_qt.h"

namespace {

// Runs the library screen's add, import, delete and edit flows from the first call to their
// visible result: a notice, the songs in the library, or the calls the job double recorded. A test
// queues the file picker's answers in dialogos_->respuestas, calls the screen's method, reaches
// the open dialog through contenido<T>() and presses its buttons. asentar() follows a press before
// its effects are read. Environment variables and files under the base folder decide which way
// anadir() goes, so they must be in place before the step that looks at them.
class Flujos : public arnes::Prueba {
  protected:
    // A processing program "installed" where the environment looks first.
    void conProcesado() {
        // An empty file at Componentes::kPython is enough for the flow to take the program as
        // installed; nothing here runs it. The parent folders come first because QFile does not
        // create them. A failed ASSERT leaves only this helper, not the test that called it.
        const QString carpeta = base + "/procesado";
        const QString python = carpeta + "/" + Componentes::kPython;
        QDir().mkpath(QFileInfo(python).path());
        QFile f(python);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        qputenv("VELISTO_PROCESADO", carpeta.toUtf8());
    }
    // Null means either that no dialog is open or that its content is of another type, so tests
    // assert the result before using it. Call it again after each new dialog: a pointer from a
    // closed one must not be reused.
    template <class T>
    T* contenido() {
        DialogoEscena* d = dialogo();
        return d ? qobject_cast<T*>(d->contenido()) : nullptr;
    }
    // Read from the environment and not from the screen's model, so it tells what the library
    // holds even if the cards were not rebuilt. The order is the library's, which the tests
    // compare too.
    QStringList titulos() {
        QStringList t;
        for (const Cancion& c : entorno->canciones()) t << c.titulo();
        return t;
    }
};

}  // namespace

TEST_F(Flujos, NuevaCancionLocalDaSuRespuesta) {
    conProcesado();
    mostrar();
    // A Windows path on purpose: the title must lose the folders before the last backslash, the
    // track number "07 - " and the extension, whatever separator the system running the test uses.
    dialogos_->respuestas = {QString("C:\\Users\\ana\\Música\\07 - Bésame.mp3")};
    pantalla->anadir();
    ASSERT_EQ(dialogos_->titulos.size(), 1u);
    EXPECT_EQ(dialogos_->titulos[0], "Elige una canción");
    ASSERT_EQ(dialogos_->filtros[0].size(), 2u);
    EXPECT_EQ(dialogos_->filtros[0][0].first, "Audio y vídeo");
    EXPECT_TRUE(dialogos_->filtros[0][0].second.contains("*.webm"));
    EXPECT_EQ(dialogos_->filtros[0][1], (dialogos::Filtro{"Todos los archivos", "*.*"}));

    auto* nueva = contenido<DialogoNueva>();
    ASSERT_TRUE(nueva);
    EXPECT_EQ(nueva->campoTitulo()->text(), "Bésame");
    // "Detectar" plus the nine languages that the language question offers.
    EXPECT_EQ(nueva->listaIdioma()->count(), 10);
    EXPECT_EQ(nueva->listaIdioma()->currentText(), "Detectar");
    // An artist of blanks counts as none: the job must get nullopt, not an empty string.
    nueva->campoArtista()->setText("   ");
    nueva->listaIdioma()->setCurrentIndex(2);  // after "Detectar": es, en
    nueva->botonProcesar()->click();
    asentar();
    ASSERT_EQ(trabajos.llamadas.size(), 1u);
    const auto& l = trabajos.llamadas[0];
    // The path reaches the job exactly as the picker gave it; only the title was derived from it.
    EXPECT_EQ(l.ruta, "C:\\Users\\ana\\Música\\07 - Bésame.mp3");
    EXPECT_EQ(l.titulo, "Bésame");
    EXPECT_EQ(l.artista, std::nullopt);
    EXPECT_EQ(l.idioma, QString("en"));

    // A second song while the first processes: two job cards. An empty
    // title becomes "Sin título"; "Detectar" gives no code.
    dialogos_->respuestas = {QString("/m/.mp3")};
    pantalla->anadir();
    // This is a new dialog, so the pointer to the first one is replaced before any field is
    // touched.
    nueva = contenido<DialogoNueva>();
    ASSERT_TRUE(nueva);
    // Without its extension the name ".mp3" leaves nothing. The field stays empty, and the
    // substitute title appears only in the answer, when the button is pressed.
    EXPECT_EQ(nueva->campoTitulo()->text(), "");
    nueva->campoArtista()->setText(" Ana ");
    nueva->botonProcesar()->click();
    asentar();
    ASSERT_EQ(trabajos.llamadas.size(), 2u);
    EXPECT_EQ(trabajos.llamadas[1].titulo, "Sin título");
    EXPECT_EQ(trabajos.llamadas[1].artista, QString("Ana"));
    EXPECT_EQ(trabajos.llamadas[1].idioma, std::nullopt);
    ASSERT_TRUE(pantalla->rejilla());
    // No song was imported, so both cards are jobs.
    EXPECT_EQ(pantalla->rejilla()->cuenta(), 2);

    // Cancelled or tapped away: nothing starts.
    dialogos_->respuestas = {QString("/m/a.mp3")};
    pantalla->anadir();
    ASSERT_TRUE(dialogo());
    tocarFuera(dialogo());
    asentar();
    // nullopt is the picker cancelled: the flow ends there, without opening the new-song dialog.
    dialogos_->respuestas = {std::nullopt};
    pantalla->anadir();
    EXPECT_FALSE(dialogo());
    EXPECT_EQ(trabajos.llamadas.size(), 2u);
}

// With no processing program, anadir() goes to the set-up screen instead of the picker and looks
// for the program again once that screen closes. The three rounds cover no set-up screen to open,
// one closed with nothing installed, and one closed after the install.
TEST_F(Flujos, SinProgramaDeProcesadoPrimeroSuPreparacion) {
    mostrar();
    pantalla->anadir();
    EXPECT_TRUE(dialogos_->titulos.empty()) << "no set-up screen yet: the flow ends";

    Pantalla* preparar = nullptr;
    PantallaBiblioteca::Destinos d;
    // Each call makes a new screen and keeps its pointer in the test's variable, so "preparar" is
    // the one opened last.
    d.preparar = [&] { return preparar = new Pantalla; };
    pantalla->ponerDestinos(d);
    pantalla->anadir();
    ASSERT_TRUE(preparar);
    EXPECT_EQ(nav->cima(), preparar);
    preparar->cerrar();  // closed without installing
    asentar();
    EXPECT_TRUE(dialogos_->titulos.empty());

    pantalla->anadir();
    // The order matters: the program must exist before the screen closes, because closing it is
    // what resumes the flow.
    conProcesado();  // installed while the set-up screen is open
    preparar->cerrar();
    asentar();
    EXPECT_EQ(dialogos_->titulos.size(), 1u) << "the flow goes on to the file dialog";
}

TEST_F(Flujos, NubeCompruebaElAudioAntesDeProcesar) {
    // Chooses the cloud way. conProcesado() is not called in this test, so reaching the picker
    // below also shows that the local program is not required here.
    qputenv("VELISTO_USAR_NUBE", "1");
    mostrar();
    int cuentas = 0;
    bool sesion = false;
    PantallaBiblioteca::Destinos d;
    // Both callbacks hold "sesion" by reference: setting it to true later signs the user in
    // without giving the destinations again.
    d.sesionNube = [&] { return sesion; };
    // Answers at once, as an account screen closed in the same state: the first time with false,
    // which ends the flow.
    d.abrirCuenta = [&](QWidget*, std::function<void(bool)> r) {
        ++cuentas;
        r(sesion);
    };
    pantalla->ponerDestinos(d);
    // Signed out and still signed out after the account screen: nothing more.
    pantalla->anadir();
    EXPECT_EQ(cuentas, 1);
    EXPECT_TRUE(dialogos_->titulos.empty());

    sesion = true;
    // The extension is a valid one and the content is not, so only a check that opens the file can
    // refuse it.
    const QString basura = base + "/03 - Ruido.mp3";
    velisto::prueba::escribirBytes(basura, "no es audio");
    dialogos_->respuestas = {basura};
    pantalla->anadir();
    EXPECT_EQ(cuentas, 1) << "signed in: no account screen";
    auto* nueva = contenido<DialogoNueva>();
    ASSERT_TRUE(nueva);
    EXPECT_EQ(nueva->campoTitulo()->text(), "Ruido");
    // The dialog opened and proposed a title for the bad file: the audio is checked when
    // processing is asked for, not when the file is picked.
    nueva->botonProcesar()->click();
    asentar();
    EXPECT_EQ(avisoActual(), "No se puede leer ese audio. Usa MP3, FLAC, WAV u Opus.");
    EXPECT_TRUE(trabajos.llamadas.empty());

    // One second of a 440 Hz tone in stereo at 48 kHz, made with sox: real audio that must pass
    // the check that refused the file above.
    const std::string wav = velisto::prueba::fixture(
        "biblioteca/tono.wav", "sox -R -n -r 48000 -c 2 {} synth 1 sine 440 2>/dev/null");
    ASSERT_FALSE(wav.empty());
    dialogos_->respuestas = {QString::fromStdString(wav)};
    pantalla->anadir();
    nueva = contenido<DialogoNueva>();
    ASSERT_TRUE(nueva);
    EXPECT_EQ(nueva->campoTitulo()->text(), "tono");
    nueva->botonProcesar()->click();
    asentar();
    ASSERT_EQ(trabajos.llamadas.size(), 1u);
    EXPECT_EQ(trabajos.llamadas[0].ruta, QString::fromStdString(wav));
}

TEST_F(Flujos, PreguntaDeIdiomaPreseleccionaYNoSeCierraFuera) {
    mostrar();
    ASSERT_TRUE(trabajos.pregunta) << "the screen fills the callback slot";
    std::vector<std::optional<QString>> respuestas;
    // Called as a job would call it. The answer comes later through the callback, so "respuestas"
    // stays empty until a button is pressed.
    trabajos.pregunta("Luz", "fr", [&](std::optional<QString> c) { respuestas.push_back(c); });
    auto* p = contenido<PreguntaIdioma>();
    ASSERT_TRUE(p);
    // One fewer than in the new-song dialog: "Detectar" is not a possible answer to this question.
    EXPECT_EQ(p->lista()->count(), 9);
    EXPECT_EQ(p->lista()->currentData().toString(), "fr");
    bool frase = false;
    // The sentence has no accessor, so it is looked for among the labels; only its start is
    // compared.
    for (auto* l : p->findChildren<QLabel*>())
        frase |= l->text().startsWith("«Luz» parece estar en Francés.");
    EXPECT_TRUE(frase);
    tocarFuera(dialogo());
    asentar();
    EXPECT_TRUE(respuestas.empty()) << "a tap outside does not close the question";
    // "en" is at 1 here and at 2 in the new-song list, where "Detectar" comes first.
    p->lista()->setCurrentIndex(1);
    p->botonConfirmar()->click();
    asentar();
    ASSERT_EQ(respuestas.size(), 1u);
    EXPECT_EQ(respuestas[0], QString("en"));

    // A code outside the nine is named as it is and "es" is preselected;
    // two questions at once stack two dialogs.
    trabajos.pregunta("A", "ja", [&](std::optional<QString> c) { respuestas.push_back(c); });
    trabajos.pregunta("B", "de", [&](std::optional<QString> c) { respuestas.push_back(c); });
    // The last question asked is on top, so B is answered first and A shows again once B has
    // closed.
    auto* b = contenido<PreguntaIdioma>();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->lista()->currentData().toString(), "de");
    b->botonConfirmar()->click();
    asentar();
    auto* a = contenido<PreguntaIdioma>();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->lista()->currentData().toString(), "es");
    bool codigo = false;
    for (auto* l : a->findChildren<QLabel*>())
        codigo |= l->text().startsWith("«A» parece estar en ja.");
    EXPECT_TRUE(codigo);
    a->botonConfirmar()->click();
    asentar();
    // In the order of the answers, not of the questions: "de" from B comes before "es" from A.
    EXPECT_EQ(respuestas,
              (std::vector<std::optional<QString>>{QString("en"), QString("de"), QString("es")}));
}

TEST_F(Flujos, ImportarMuestraSuAviso) {
    mostrar();
    dialogos_->respuestas = {arnes::paquete("luna", "Luna", "Ana")};
    pantalla->importar();
    asentar();
    EXPECT_EQ(dialogos_->titulos.back(), "Importar un paquete de canción");
    EXPECT_EQ(dialogos_->filtros.back(),
              (std::vector<dialogos::Filtro>{{"Paquete de velisto", "*.velisto"}}));
    EXPECT_EQ(avisoActual(), "«Luna» importada");
    ASSERT_TRUE(pantalla->modelo());
    EXPECT_EQ(pantalla->modelo()->todas().size(), 1u) << "the library rebuilt";

    // A package cut short (or no ZIP at all) said libzip's English "Not a
    // zip archive": it is a damaged package in the user's language.
    const QByteArray entero = velisto::prueba::leerBytes(arnes::paquete("luna", "Luna", "Ana"));
    const QString cortado = base + "/cortado.velisto";
    // A ZIP keeps its central directory at the end, so the first half has valid entries at its
    // start but no index to read them by. The other file is not a ZIP from its first byte; both
    // must give the same notice.
    velisto::prueba::escribirBytes(cortado, entero.left(entero.size() / 2));
    const QString roto = base + "/roto.velisto";
    velisto::prueba::escribirBytes(roto, "esto no es un zip");
    for (const QString& ruta : {cortado, roto}) {
        dialogos_->respuestas = {ruta};
        pantalla->importar();
        asentar();
        EXPECT_EQ(avisoActual(),
                  "No se pudo importar: Paquete dañado: " + QFileInfo(ruta).fileName());
    }
    // The failed imports neither removed the song already there nor left a partial one beside it.
    EXPECT_EQ(titulos(), QStringList{"Luna"});
}

TEST_F(Flujos, ReimportarUnaCancionCargadaSueltaSusPistas) {
    const Cancion c = importar("luna", "Luna", "Ana");
    mostrar();
    Nucleo& n = entorno->nucleo();
    n.cargarPista(0, c.ruta("instrumental.opus"));
    // Proves that the track is really loaded; otherwise the zero at the end would hold without
    // anything having been closed.
    ASSERT_GT(n.duracion(), 0);
    // The same id as the loaded song, so the import replaces that song's folder instead of adding
    // a second one.
    dialogos_->respuestas = {arnes::paquete("luna", "Luna", "Ana")};
    pantalla->importar();
    asentar();
    EXPECT_EQ(avisoActual(), "«Luna» importada");
    EXPECT_EQ(n.duracion(), 0) << "the stems were closed before the folder was replaced";
}

TEST_F(Flujos, BorrarConfirmaYAvisa) {
    importar("brisa", "Brisa");
    importar("luna", "Luna");
    mostrar();
    // Index 0 is "Brisa" because the library sorts by title.
    const Cancion brisa = entorno->canciones()[0];

    // Tapped away: nothing deleted, no notice.
    pantalla->borrar(brisa);
    auto* pregunta = contenido<DialogoConfirmar>();
    ASSERT_TRUE(pregunta);
    EXPECT_EQ(pregunta->botonSi()->text(), "Borrar");
    tocarFuera(dialogo());
    asentar();
    EXPECT_EQ(avisoActual(), "");
    pantalla->borrar(brisa);
    contenido<DialogoConfirmar>()->botonNo()->click();
    asentar();
    // Checked once for both ways out, the tap outside and the "no" button.
    EXPECT_EQ(titulos(), QStringList({"Brisa", "Luna"}));

    pantalla->borrar(brisa);
    contenido<DialogoConfirmar>()->botonSi()->click();
    asentar();
    EXPECT_EQ(avisoActual(), "«Brisa» borrada");
    EXPECT_EQ(titulos(), QStringList{"Luna"});
    EXPECT_EQ(pantalla->modelo()->todas().size(), 1u);
}

TEST_F(Flujos, BorrarUnaCarpetaQueNoSePuedeMoverAvisaYLaDeja) {
    namespace fs = std::filesystem;
    importar("luna", "Luna");
    // The trash on another file system: the song folder cannot be moved
    // there, as with a folder held open on the desktop system.
    const fs::path fuera = fs::path("/dev/shm") / ("velisto_papelera_" + std::to_string(getpid()));
    std::error_code ec;
    fs::create_directories(fuera, ec);
    struct stat a {
    }, b{};
    // Equal device numbers mean one file system, where the move would succeed and the case could
    // not be produced, so the test is skipped. The || order matters: the device numbers are
    // compared only after both stat calls have succeeded.
    if (ec || stat(fuera.c_str(), &a) != 0 ||
        stat(entorno->biblioteca().carpeta().toUtf8().constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system for the trash";
    const fs::path papelera = entorno->biblioteca().carpetaPapelera().toStdString();
    // A link cannot be created over an existing name, so any trash folder already there goes
    // first. From then on a move to the trash crosses to the other file system, which a plain
    // rename cannot do.
    fs::remove_all(papelera);
    fs::create_directory_symlink(fuera, papelera);
    mostrar();
    pantalla->borrar(entorno->canciones()[0]);
    contenido<DialogoConfirmar>()->botonSi()->click();
    asentar();
    EXPECT_EQ(avisoActual(),
              "No se pudo borrar «Luna»: La canción está en uso. Ciérrala y vuelve a intentarlo.");
    EXPECT_EQ(titulos(), QStringList{"Luna"});
    EXPECT_EQ(pantalla->modelo()->todas().size(), 1u);
    // The folder lies outside the library, so the test removes it itself.
    fs::remove_all(fuera);
}

TEST_F(Flujos, DatosDeLaCancionGuardaYReordena) {
    importar("brisa", "Brisa", "Sol");
    importar("luna", "Luna", "Ana");
    mostrar();
    pantalla->editarDatos(entorno->canciones()[0]);
    auto* datos = contenido<DialogoDatosCancion>();
    ASSERT_TRUE(datos);
    EXPECT_EQ(datos->campoTitulo()->text(), "Brisa");
    EXPECT_EQ(datos->campoArtista()->text(), "Sol");
    EXPECT_TRUE(datos->error()->isHidden());

    // A title of blanks: save disabled, the error shown, Enter does nothing.
    datos->campoTitulo()->setText("   ");
    EXPECT_FALSE(datos->botonGuardar()->isEnabled());
    EXPECT_FALSE(datos->error()->isHidden());
    EXPECT_EQ(datos->error()->text(), "Pon un título");
    // Enter saves when the title is valid, as the artist field shows below, so this checks that
    // the key respects the disabled button too.
    QTest::keyClick(datos->campoTitulo(), Qt::Key_Return);
    asentar();
    // Comparing the pointer tells the same dialog left open from one closed and opened again.
    ASSERT_EQ(contenido<DialogoDatosCancion>(), datos) << "still open";
    EXPECT_EQ(titulos(), QStringList({"Brisa", "Luna"}));

    // Renamed and without artist: the card moves to its new place.
    datos->campoTitulo()->setText("  Zafiro ");
    datos->campoArtista()->setText("  ");
    QTest::keyClick(datos->campoArtista(), Qt::Key_Return);
    asentar();
    EXPECT_FALSE(dialogo());
    // "Zafiro" was "Brisa" and stood first; its new title sorts after "Luna", so the song is now
    // at index 1.
    EXPECT_EQ(titulos(), QStringList({"Luna", "Zafiro"}));
    const Cancion zafiro = entorno->canciones()[1];
    // A blank artist removes the key from the manifest instead of storing an empty text.
    EXPECT_FALSE(zafiro.manifest().contains("artista"));
    ASSERT_TRUE(pantalla->modelo());
    EXPECT_EQ(pantalla->modelo()->todas()[1].titulo, "Zafiro");
}

// Every library dialog fits a narrow window: the panel stays inside the
// window, and its texts, fields and buttons inside the panel (texts wrap,
// nothing is clipped). With room to spare the content keeps its 420 pixels.
TEST_F(Flujos, LosDialogosCabenEnUnaVentanaEstrecha) {
    conProcesado();
    importar("brisa", "Brisa", "Sol");
    // One opener for each dialog. The song is looked up when the opener runs, not when the list is
    // made.
    auto abrirTodos = [&]() -> std::vector<std::function<void()>> {
        return {
            [&] {
                dialogos_->respuestas = {QString("/m/07 - Una canción de título largo.mp3")};
                pantalla->anadir();
            },
            [&] { pantalla->borrar(entorno->canciones()[0]); },
            [&] { pantalla->editarDatos(entorno->canciones()[0]); },
            [&] { trabajos.pregunta("Bésame mucho", "fr", [](std::optional<QString>) {}); },
        };
    };
    auto cabe = [](DialogoEscena* d) {
        QFrame* panel = d->panel();
        EXPECT_TRUE(d->rect().contains(panel->geometry())) << panel->geometry().width();
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            // Hidden widgets, such as the error label while the title is valid, take no room in
            // the layout, so their geometry says nothing.
            if (!w->isVisible()) continue;
            // A widget's own geometry is relative to its direct parent; nested ones must be mapped
            // to the panel before they can be compared with it.
            const QRect caja(w->mapTo(panel, QPoint(0, 0)), w->size());
            EXPECT_TRUE(panel->rect().contains(caja))
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " at "
                << caja.x() << "+" << caja.width() << " in " << panel->width();
            // A wrapped label shorter than the height its text needs at that width is losing
            // lines, even when its box lies inside the panel.
            if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap())
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
        }
    };
    // German has the longest texts.
    for (const char* idioma : {"es", "de"}) {
        // Set before mostrar(), so that the screen and its dialogs are built with the texts of
        // this language.
        l10n::ponerIdioma(QString(idioma));
        for (const int ancho : {420, 360}) {
            SCOPED_TRACE(std::string(idioma) + " " + std::to_string(ancho));
            mostrar(ancho, 720);
            for (auto& abrir : abrirTodos()) {
                abrir();
                asentar();
                DialogoEscena* d = dialogo();
                ASSERT_TRUE(d);
                cabe(d);
                // Closed before the next opener runs, so dialogo() finds the new dialog and not
                // this one.
                d->cerrar();
                asentar();
            }
        }
    }
    l10n::ponerIdioma(QString("es"));
    mostrar(1280, 800);
    for (auto& abrir : abrirTodos()) {
        abrir();
        asentar();
        ASSERT_TRUE(dialogo());
        EXPECT_EQ(dialogo()->contenido()->width(), 420);
        dialogo()->cerrar();
        asentar();
    }
}

// In the narrow layout the notice after a delete covered the floating
// add-song button for its four seconds: it goes above the button. The wide
// layout, without one, keeps it at the bottom.
TEST_F(Flujos, ElAvisoDejaLibreElBotonFlotante) {
    importar("brisa", "Brisa");
    importar("luna", "Luna");
    // Each call deletes the first song left, so the two calls below use up the two songs imported.
    // It returns a value, which rules out ASSERT inside it; without a notice it gives an empty
    // rectangle.
    auto borrarUna = [&] {
        pantalla->borrar(entorno->canciones()[0]);
        contenido<DialogoConfirmar>()->botonSi()->click();
        asentar();
        Aviso* a = Aviso::actual(ventana.get());
        EXPECT_TRUE(a && a->isVisible());
        return a ? a->geometry() : QRect();
    };
    mostrar(420, 720);
    auto* flotante = pantalla->findChild<QWidget*>("anadirFlotante");
    ASSERT_TRUE(flotante && flotante->isVisible());
    // Mapped to the window, so that the button and the notice are compared in the same
    // coordinates.
    const QRect boton(flotante->mapTo(ventana.get(), QPoint()), flotante->size());
    const QRect aviso = borrarUna();
    EXPECT_FALSE(aviso.intersects(boton)) << aviso.bottom() << " over " << boton.top();
    // The limit on the other side: not overlapping is not enough, as a notice far up the window
    // would pass that too. With the button's top at 640, the notice's bottom must be at 600 or
    // lower on the screen.
    EXPECT_GE(aviso.bottom(), boton.top() - 40) << "right above the button";
    ASSERT_TRUE(ventana->grab().save(velisto::prueba::carpetaArtefactos() +
                                     "/biblioteca_aviso_estrecha.png"));

    mostrar(1280, 720);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: in a window 720
    // high with a margin of 16 it is 703.
    EXPECT_EQ(borrarUna().bottom(), ventana->height() - 16 - 1);
}
