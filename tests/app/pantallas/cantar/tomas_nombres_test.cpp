// The take list read from a folder and the history, its dialog, and the
// names dialog with the mode choice.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/escena.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/dialogo_nombres.h"
#include "pantallas/cantar/dialogo_tomas.h"
#include "pantallas/cantar/lista_tomas.h"
#include "practica/historial.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"

namespace {

using namespace velisto::prueba;

// Builds a history entry in which only the total, the take's file name and the mode vary. The song
// id is always c1, the id the tests pass to ListaTomas::leer; an entry for another id would not
// serve them.
Intento intento(const QString& toma, int total, Modo modo = Modo::solo) {
    Resultado r;
    r.total = total;
    return Intento::de(r, QStringLiteral("c1"), QStringLiteral("T"), 1, modo, 1.0, 0, toma, {});
}

// Each test gets a new instance, with its own history and a folder of sample files. The members
// depend on their order: raiz must be initialised before carpeta and hist, which are built from
// it.
struct Tomas : ::testing::Test {
    QString raiz = carpetaTemporalQt("lista_tomas");
    QString carpeta = raiz + "/tomas";
    std::unique_ptr<Historial> hist = Historial::en(raiz);

    void SetUp() override {
        // Of these six files four are listed. The _mezcla file and the one with the upper-case
        // .WAV suffix are left out, while _clip and ensayo stay, so a name need not be a date to
        // count as a take.
        for (const char* f :
             {"20240307_204501.wav", "20240307_204501_mezcla.wav", "20240308_090000.wav",
              "20240307_204501_clip.wav", "Take.WAV", "ensayo.wav"})
            escribirBytes(carpeta + "/" + f, "RIFF");
        QDir().mkpath(carpeta + "/carpeta.wav");  // a folder is no take
    }
    // Keeps the order that leer returns, without sorting, so that comparing the result also checks
    // the order.
    std::vector<QString> nombres() {
        std::vector<QString> r;
        for (const auto& f : ListaTomas::leer(carpeta, *hist, "c1")) r.push_back(f.nombre);
        return r;
    }
};

TEST_F(Tomas, OrdenNombresYArchivosExcluidos) {
    // The order is by file name, descending: ensayo, then 20240308, then 20240307 with _clip ahead
    // of the plain name. Only a stem that is exactly date and time is rewritten, so
    // 20240308_090000 becomes 08/03/2024 09:00:00 and the _clip name stays as it is.
    EXPECT_EQ(nombres(), (std::vector<QString>{"ensayo", "08/03/2024 09:00:00",
                                               "20240307_204501_clip", "07/03/2024 20:45:01"}));
    const auto filas = ListaTomas::leer(carpeta, *hist, "c1");
    EXPECT_EQ(filas[1].ruta, QDir(carpeta).absoluteFilePath("20240308_090000.wav"));
    // The history is still empty here, so no row may carry points or the star.
    for (const auto& f : filas) {
        EXPECT_FALSE(f.puntos);
        EXPECT_FALSE(f.mejor);
    }
}

TEST_F(Tomas, SinCarpetaLaListaEstaVacia) {
    // A folder that does not exist gives an empty list, not a failure.
    EXPECT_TRUE(ListaTomas::leer(raiz + "/nada", *hist, "c1").empty());
}

TEST_F(Tomas, PuntosDelMasRecienteYEstrellaQueSeMueve) {
    // The first take is scored twice, 5000 and then 4000: its row must show 4000, the latest, not
    // the highest. The star goes to the 7000 of the other solo take.
    hist->anadir(intento("20240307_204501.wav", 5000), std::nullopt);
    hist->anadir(intento("20240308_090000.wav", 7000), std::nullopt);
    hist->anadir(intento("20240307_204501.wav", 4000), std::nullopt);
    // A duo take has points but never the star.
    hist->anadir(intento("ensayo.wav", 9000, Modo::duo), std::nullopt);
    auto filas = ListaTomas::leer(carpeta, *hist, "c1");
    // Captures filas by reference, so after each new reading it searches the fresh list. A name
    // that is not found gives a default row rather than stopping the test.
    auto fila = [&](const QString& n) {
        for (const auto& f : filas)
            if (f.nombre == n) return f;
        return FilaToma{};
    };
    EXPECT_EQ(fila("07/03/2024 20:45:01").puntos, 4000);
    EXPECT_EQ(fila("ensayo").puntos, 9000);
    EXPECT_FALSE(fila("ensayo").mejor);
    EXPECT_TRUE(fila("08/03/2024 09:00:00").mejor);
    EXPECT_FALSE(fila("07/03/2024 20:45:01").mejor);

    // The best take's file deleted: the star goes to the next-best.
    QFile::remove(carpeta + "/20240308_090000.wav");
    // The history still holds the 7000 entry; the star is chosen among takes whose file is
    // present, so the list must be read again.
    filas = ListaTomas::leer(carpeta, *hist, "c1");
    EXPECT_TRUE(fila("07/03/2024 20:45:01").mejor);
    QFile::remove(carpeta + "/20240307_204501.wav");
    filas = ListaTomas::leer(carpeta, *hist, "c1");
    // What remains is the duo take with 9000 points and the _clip file with no attempt, and
    // neither may take the star.
    for (const auto& f : filas) EXPECT_FALSE(f.mejor) << f.nombre.toStdString();
}

TEST_F(Tomas, ElDialogoCierraConLaRutaDeLaFila) {
    appQt();
    QWidget ventana;
    ventana.resize(900, 700);
    ventana.show();
    hist->anadir(intento("20240308_090000.wav", 7000), std::nullopt);
    std::optional<QString> respuesta;
    bool cerrado = false;
    auto* d = DialogoTomas::abrir(&ventana, ListaTomas::leer(carpeta, *hist, "c1"),
                                  [&](std::optional<QString> r) {
                                      cerrado = true;
                                      respuesta = r;
                                  });
    auto* contenido = static_cast<DialogoTomas*>(d->contenido());
    // One button for each listed file. This must be an ASSERT, since the click below indexes the
    // second button.
    ASSERT_EQ(contenido->botones().size(), 4u);
    EXPECT_NE(contenido->findChild<QWidget*>("estrella"), nullptr);
    // Buttons follow the order of the rows, so index 1 is the 08/03/2024 take.
    QTest::mouseClick(contenido->botones()[1], Qt::LeftButton);
    ASSERT_TRUE(cerrado);
    EXPECT_EQ(respuesta, QDir(carpeta).absoluteFilePath("20240308_090000.wav"));

    // Escape gives no answer.
    cerrado = false;
    // respuesta still holds the path from the first dialog, so finding it empty afterwards proves
    // that Escape called back with no value.
    auto* d2 = DialogoTomas::abrir(&ventana, {}, [&](std::optional<QString> r) {
        cerrado = true;
        respuesta = r;
    });
    QTest::keyClick(d2, Qt::Key_Escape);
    EXPECT_TRUE(cerrado);
    EXPECT_FALSE(respuesta);
}

TEST(DialogoNombres, Confirmar) {
    const auto& t = l10n::tr();
    // a and b are the typed names, ra and rb the expected ones. Names are trimmed, blanks take the
    // default, and only then are the two compared, with case counting. In the last row the first
    // singer types the second's default name; the blank second name becomes that same default and
    // so gets " (2)".
    struct Caso {
        QString a, b, ra, rb;
    } casos[] = {
        {"", "", t.cantante1(), t.cantante2()},
        {"Ana", "Ana", "Ana", "Ana (2)"},
        {"Ana", "ana", "Ana", "ana"},
        {"  Ana ", "\tBea  ", "Ana", "Bea"},
        {"   ", "Bea", t.cantante1(), "Bea"},
        {t.cantante2(), "", t.cantante2(), t.cantante2() + " (2)"},
    };
    for (const auto& c : casos) {
        const auto n = DialogoNombres::confirmar(c.a, c.b);
        EXPECT_EQ(n[0], c.ra) << c.a.toStdString();
        EXPECT_EQ(n[1], c.rb) << c.b.toStdString();
    }
}

TEST(DialogoNombres, ElegirModoCancelarYConfirmar) {
    appQt();
    QWidget ventana;
    ventana.resize(900, 700);
    ventana.show();
    int aplicado = 0;
    Modo modo = Modo::solo;
    DialogoNombres::Nombres nombres{"A", "B"};
    // Stores the names as well as the mode, so each later elegirModo call starts from what was
    // last applied. The counter tells a cancel from a confirm that changes nothing.
    auto aplicar = [&](Modo m, DialogoNombres::Nombres n) {
        ++aplicado;
        modo = m;
        nombres = n;
    };
    // Solo applies at once and keeps the names.
    DialogoNombres::elegirModo(&ventana, Modo::solo, nombres, aplicar);
    EXPECT_EQ(aplicado, 1);
    EXPECT_EQ(nombres[0], "A");

    // Cancel: nothing applied.
    DialogoNombres::elegirModo(&ventana, Modo::duo, nombres, aplicar);
    auto* d = ventana.findChild<DialogoEscena*>();
    ASSERT_NE(d, nullptr);
    auto* dn = static_cast<DialogoNombres*>(d->contenido());
    EXPECT_EQ(dn->campoA()->text(), "A");
    EXPECT_EQ(dn->campoB()->text(), "B");
    QTest::mouseClick(dn->botonCancelar(), Qt::LeftButton);
    EXPECT_EQ(aplicado, 1);
    EXPECT_EQ(modo, Modo::solo);
    // Lets pending events run before the next dialog is opened.
    QTest::qWait(0);

    // Confirm in a duel.
    DialogoNombres::elegirModo(&ventana, Modo::duelo, nombres, aplicar);
    // The cancelled dialog may still be a child of the window, so the visible one is picked
    // instead of the first found.
    DialogoEscena* abierto = nullptr;
    for (auto* e : ventana.findChildren<DialogoEscena*>())
        if (e->isVisible()) abierto = e;
    ASSERT_NE(abierto, nullptr);
    dn = static_cast<DialogoNombres*>(abierto->contenido());
    // The spaces are trimmed before the comparison, so " Ana " and "Ana" clash and the second
    // becomes "Ana (2)".
    dn->campoA()->setText(" Ana ");
    dn->campoB()->setText("Ana");
    QTest::mouseClick(dn->botonListo(), Qt::LeftButton);
    EXPECT_EQ(aplicado, 2);
    EXPECT_EQ(modo, Modo::duelo);
    EXPECT_EQ(nombres[0], "Ana");
    EXPECT_EQ(nombres[1], "Ana (2)");
}

}  // namespace

// What lies below the dialog keeps changing (the singing screen plays on).
// The list must show the panel, never the pixels that were below it when it
// opened: read back from the window's own backing store, as a person sees it
// (a widget grab paints everything afresh and would hide the fault).
TEST_F(Tomas, LaListaNoDejaVerLoQueHabiaDebajoAlAbrirla) {
    appQt();
    Escena::aplicar(appQt(), Escena::tema());
    // Fills itself with one plain colour that the test can change while the dialog is open above
    // it.
    struct Fondo : QWidget {
        QColor color = Qt::white;
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color); }
    };
    QWidget ventana;
    ventana.resize(900, 700);
    auto* fondo = new Fondo;
    auto* capa = new QVBoxLayout(&ventana);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(fondo);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    auto* d = DialogoTomas::abrir(&ventana, ListaTomas::leer(carpeta, *hist, "c1"), {});
    auto* contenido = static_cast<DialogoTomas*>(d->contenido());
    auto* lista = contenido->findChild<QScrollArea*>();
    ASSERT_NE(lista, nullptr);
    // Gives the dialog time to be painted over the white background before that turns red.
    QTest::qWait(50);
    fondo->color = Qt::red;
    fondo->update();
    // update() only schedules a repaint; the event loop must run for the red to reach the window
    // before the grab.
    QTest::qWait(50);
    const QImage imagen = ventana.screen()->grabWindow(ventana.winId()).toImage();
    ASSERT_FALSE(imagen.isNull());
    // A point of the list between two rows' texts, and one of the panel
    // beside the list: both show the panel's colour.
    const QWidget* fila = contenido->botones()[0];
    // Widget positions are in logical pixels and the grabbed image in device pixels, hence the
    // factor: at a ratio of 2, point (100, 50) is read at (200, 100).
    const QPoint enLista = fila->mapTo(&ventana, QPoint(fila->width() - 60, fila->height() / 2)) *
                           imagen.devicePixelRatio();
    const QPoint enPanel =
        d->panel()->mapTo(&ventana, QPoint(d->panel()->width() / 2, 8)) * imagen.devicePixelRatio();
    const QColor panel = imagen.pixelColor(enPanel);
    const QColor visto = imagen.pixelColor(enLista);
    // Differences of up to 5 levels pass. White and pure red both have 255 in the red channel, so
    // the green check is the one that tells those two backgrounds apart, 255 against 0.
    EXPECT_LT(std::abs(visto.red() - panel.red()), 6)
        << visto.name().toStdString() << " vs " << panel.name().toStdString();
    EXPECT_LT(std::abs(visto.green() - panel.green()), 6);
}
