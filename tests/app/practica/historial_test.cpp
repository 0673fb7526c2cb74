// The attempt history: its file, best attempts, streaks and transpositions.
#include "practica/historial.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <string>

#include "comun/archivo_json.h"
#include "comun/errores.h"
#include "soporte/archivos_qt.h"
#include "zona.h"

namespace {

using velisto::prueba::carpetaTemporalQt;
using velisto::prueba::escribirBytes;
using velisto::prueba::leerBytes;

// Attempts made without a date share the same instant, local noon on 1 May 2026, so only their
// order of arrival tells equal totals apart. The fields not set here keep the defaults of Intento.
Intento intento(const char* cancion, int total, Instante fecha = desdeLocal(2026, 5, 1, 12)) {
    Intento i;
    i.cancion = cancion;
    i.total = total;
    i.fecha = fecha;
    return i;
}

// Until every write the history asked for is on disk; false when the last
// one failed.
bool enDisco(Historial& h) {
    return h.esperarDisco();
}

// The event loop that delivers failed writes, until `condicion` holds (at
// most 20 s, for a loaded machine).
bool esperarBucle(const std::function<bool()>& condicion) {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    // All are static because a process may hold only one application object; it is created on the
    // first call and never deleted.
    static int argc = 1;
    static char nombre[] = "historial-test";
    static char* argv[] = {nombre, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    QDeadlineTimer plazo(20000);
    // The condition is tested before the deadline, so a condition that already holds returns true
    // even when time has run out.
    while (!condicion()) {
        if (plazo.hasExpired()) return false;
        // Handles what is pending for at most 5 ms and returns, so the condition and the deadline
        // are looked at again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A history of its own folder, filled through the public operations.
struct Memoria {
    Historial h{QDir(carpetaTemporalQt("hist")).filePath("historial.json")};
    void poner(Intento i) { h.anadir(std::move(i), std::nullopt); }
    void poner(const std::vector<Intento>& v) {
        // Added one by one in the order given, which matters to the tests where equal totals are
        // settled by arrival.
        for (const Intento& i : v) poner(i);
    }
};

}  // namespace

// Reading and writing back gives a normal form in UTC: six decimals when there are microseconds,
// otherwise three. Digits past the sixth are cut, not rounded, so .1234567 becomes .123456. An
// offset is subtracted: 02:43:17.5+02:00 is 00:43:17.500Z.
TEST(Instante, TextoIsoEnUtcConTresOSeisDecimales) {
    struct Caso {
        const char* entrada;
        const char* salida;
    };
    for (const Caso& c : {
             Caso{"2026-12-17T00:43:17.123456Z", "2026-12-17T00:43:17.123456Z"},
             Caso{"2026-12-17T00:43:17.123Z", "2026-12-17T00:43:17.123Z"},
             Caso{"2026-12-17T00:43:17Z", "2026-12-17T00:43:17.000Z"},
             Caso{"2026-12-17T00:43:17.1234567Z", "2026-12-17T00:43:17.123456Z"},
             Caso{"2026-12-17T02:43:17.5+02:00", "2026-12-17T00:43:17.500Z"},
             Caso{"2026-12-17 00:43Z", "2026-12-17T00:43:00.000Z"},
             // No zone: Madrid's local time (UTC+1 in winter, +2 in summer).
             Caso{"2026-01-01T00:30:00", "2025-12-31T23:30:00.000Z"},
             Caso{"2026-07-01T12:00:00.000001", "2026-07-01T10:00:00.000001Z"},
             Caso{"2026-07-01", "2026-06-30T22:00:00.000Z"},
         }) {
        const auto t = leerIso(c.entrada);
        ASSERT_TRUE(t) << c.entrada;
        EXPECT_EQ(textoIso(*t), c.salida) << c.entrada;
    }
    // Values out of range are refused rather than carried over: month 13, 29 February in 2026,
    // which is not a leap year, and hour 24. Text left over after the zone is refused too.
    for (const char* malo : {"", "hoy", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z",
                             "2026-01-01T24:00:00Z", "2026-01-01T00:00:00Zx", "26-01-01"}) {
        EXPECT_FALSE(leerIso(malo)) << malo;
    }
}

// Long runs of digits or blanks once made the date reader recurse until the
// stack overflowed, on every start. The reader is linear now: they read.
TEST(Instante, TextosLargosNoAgotanLaPila) {
    // The 50000 decimals must all be consumed to reach the Z, though only the first six are kept.
    const std::string digitos = "2026-12-17T00:43:17." + std::string(50000, '7') + "Z";
    ASSERT_TRUE(leerIso(digitos));
    EXPECT_EQ(textoIso(*leerIso(digitos)), "2026-12-17T00:43:17.777777Z");
    const std::string blancos = "2026-12-17T00:43:17" + std::string(200000, ' ') + "Z";
    ASSERT_TRUE(leerIso(blancos));
    EXPECT_EQ(textoIso(*leerIso(blancos)), "2026-12-17T00:43:17.000Z");
    EXPECT_FALSE(leerIso(std::string(200000, '1')));
    // The hard case for a reader that backtracks: the blanks match, and only the last character
    // shows that the text is not a date.
    EXPECT_FALSE(leerIso("2026-12-17T00:43:17" + std::string(200000, ' ') + "x"));

    // The same two texts inside a file, one as the date of an attempt and one as the date of an
    // achievement, must load without marking the history as unreadable.
    const QString ruta = QDir(carpetaTemporalQt("hist-largo")).filePath("historial.json");
    escribirBytes(ruta, QByteArray::fromStdString(
                            R"({"intentos":[{"cancion":"a","fecha":")" + digitos +
                            R"(","total":1}],"logros":{"primera":")" + blancos + R"("}})"));
    Historial h(ruta);
    EXPECT_FALSE(h.ilegible());
    EXPECT_EQ(h.intentos().size(), 1u);
    EXPECT_EQ(h.logros().size(), 1u);
}

// Accepted: blanks before the zone, offsets without a colon or with hours only, a comma before the
// decimals, a lower-case z, and a signed year of six digits. Refused: a time without minutes, a
// separator with nothing after it, a one-digit offset hour, a signed year of four digits, and an
// offset of 24 hours.
TEST(Instante, FormasDeLaZonaYDelBlanco) {
    for (const char* bueno : {"2026-12-17 Z", "2026-12-17T00:43+0200", "2026-12-17T00:43:17,5z",
                              "2026-12-17T00:43-02", "+002026-12-17Z", "2026-12-17\t\n+01:30"}) {
        EXPECT_TRUE(leerIso(bueno)) << bueno;
    }
    for (const char* malo :
         {"2026-12-17T", "2026-12-17T00", "2026-12-17T00:4",
          "2026-12-17T00:43:", "2026-12-17T00:43:17.", "2026-12-17T00:43+02:", "2026-12-17 12",
          "2026-12-17T00:43+2", "+2026-12-17", "2026-1-17", "2026-12-17T00:43+24:00"}) {
        EXPECT_FALSE(leerIso(malo)) << malo;
    }
}

// A history that is a named pipe or a link to an endless device neither
// blocks nor fills the memory: it reads as unreadable and is moved aside at
// the next save.
TEST(Historial, UnArchivoQueNoEsRegularNoBloquea) {
    const QString dir = carpetaTemporalQt("hist-fifo");
    const QString tuberia = QDir(dir).filePath("tuberia.json");
    // Opening a pipe for reading normally waits for a writer, and this one has none, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(tuberia).constData(), 0600), 0);
    const QString ceros = QDir(dir).filePath("ceros.json");
    // Reading /dev/zero never reaches an end, so the history cannot rely on reading until the file
    // is over.
    std::filesystem::create_symlink("/dev/zero", ceros.toStdString());
    for (const QString& ruta : {tuberia, ceros}) {
        Historial h(ruta);
        EXPECT_TRUE(h.ilegible());
        h.anadir(intento("a", 1), std::nullopt);
        ASSERT_TRUE(enDisco(h));
        // isFile follows links, so this holds only once the path itself leads to a regular file,
        // not to the pipe or the device.
        EXPECT_TRUE(QFileInfo(ruta).isFile());
        // exists follows a link to its target, while isSymLink looks at the link itself; either
        // one shows that the old entry was moved and not lost.
        EXPECT_TRUE(QFileInfo::exists(ruta + ".bad") || QFileInfo(ruta + ".bad").isSymLink());
        EXPECT_EQ(Historial(ruta).intentos().size(), 1u);
    }
}

// A missing file is the normal start, not damage, so it is not unreadable. An existing file with
// no bytes is, as LecturaSeDetieneEnElPrimerFallo checks.
TEST(Historial, SinArchivoEstaVacio) {
    Historial h(QDir(carpetaTemporalQt("hist-vacio")).filePath("historial.json"));
    EXPECT_TRUE(h.intentos().empty());
    EXPECT_EQ(h.rachaDias(), 0);
    EXPECT_FALSE(h.mejor("a"));
    EXPECT_EQ(h.tono("a"), 0);
    EXPECT_EQ(h.medalla("a"), Medalla::ninguna);
    EXPECT_FALSE(h.ilegible());
}

// The 9000 as a duo and the 9500 at tempo 0.9 are higher but do not count as best. The second 5000
// does not displace the first, so a tie stays with the earlier attempt. A song with only a duel
// has no best, yet deCancion returns all four attempts at "a" whatever their mode or tempo.
TEST(Historial, MejorIntentoContado) {
    Memoria m;
    auto anadir = [&](const char* c, int total, Modo modo = Modo::solo, double tempo = 1.0,
                      const char* titulo = "") {
        Intento i = intento(c, total);
        i.modo = modo;
        i.tempo = tempo;
        i.titulo = titulo;
        m.poner(i);
    };
    anadir("a", 5000, Modo::solo, 1.0, "primero");
    anadir("a", 9000, Modo::duo);
    anadir("a", 9500, Modo::solo, 0.9);
    anadir("a", 5000, Modo::solo, 0.95, "segundo");
    anadir("b", 100, Modo::duelo);
    ASSERT_TRUE(m.h.mejor("a"));
    EXPECT_EQ(m.h.mejor("a")->titulo, "primero");
    EXPECT_FALSE(m.h.mejor("b"));
    EXPECT_EQ(m.h.deCancion("a").size(), 4u);
}

// The medal comes from the best attempt and not the latest: 5100 gives silver although 3600 came
// first. 3499 earns none, the same answer as for a song never sung.
TEST(Historial, MedallaDeLaCancionEsLaMejor) {
    Memoria m;
    m.poner({intento("a", 3600), intento("a", 100), intento("a", 5100), intento("b", 3499)});
    EXPECT_EQ(m.h.medalla("a"), Medalla::plata);
    EXPECT_EQ(m.h.medalla("b"), Medalla::ninguna);
    EXPECT_EQ(m.h.medalla("c"), Medalla::ninguna);
}

// The streak is the longest run of consecutive local dates, whatever the order in which attempts
// arrive. Several on one date count once, and the run need not reach today.
TEST(Historial, RachaDeDiasLocales) {
    struct Dia {
        // In the order desdeLocal takes them: year, month, day, hour and minute, in local time.
        int a, m, d, h, mi;
    };
    struct Caso {
        const char* nombre;
        std::vector<Dia> dias;
        int racha;
    };
    // The clock-change cases rule out dividing elapsed hours by 24. From 24 October 00:05 to 25
    // October 23:55 there are 48 hours and 50 minutes, but only one date step; from 29 March 23:30
    // to 30 March 00:10 there are 40 minutes, and also one step.
    const std::vector<Caso> casos = {
        {"nada", {}, 0},
        {"fin de año", {{2026, 12, 31, 20, 0}, {2027, 1, 1, 10, 0}}, 2},
        {"hueco de un día", {{2026, 3, 10, 12, 0}, {2026, 3, 12, 12, 0}}, 1},
        {"tres el mismo día",
         {{2026, 3, 10, 9, 0}, {2026, 3, 10, 13, 0}, {2026, 3, 10, 23, 59}},
         1},
        {"fin de mes", {{2027, 2, 28, 12, 0}, {2027, 3, 1, 12, 0}}, 2},
        {"bisiesto", {{2028, 2, 28, 12, 0}, {2028, 2, 29, 12, 0}, {2028, 3, 1, 12, 0}}, 3},
        // 29 March 2026 has 23 hours in Madrid, 25 October 2026 has 25.
        {"horario de verano",
         {{2026, 3, 28, 23, 30}, {2026, 3, 29, 23, 30}, {2026, 3, 30, 0, 10}},
         3},
        {"horario de invierno",
         {{2026, 10, 24, 0, 5}, {2026, 10, 25, 23, 55}, {2026, 10, 26, 0, 5}},
         3},
        // 00:30 on 2 January in Madrid is still 1 January in UTC: local days
        // count, so 31 December and 2 January are not consecutive.
        {"día local, no UTC", {{2026, 12, 31, 12, 0}, {2027, 1, 2, 0, 30}}, 1},
        {"la mejor, aunque no llegue a hoy",
         {{2026, 1, 1, 12, 0}, {2026, 1, 2, 12, 0}, {2026, 1, 3, 12, 0}, {2026, 1, 10, 12, 0}},
         3},
        {"desordenados", {{2026, 1, 3, 12, 0}, {2026, 1, 1, 12, 0}, {2026, 1, 2, 12, 0}}, 3},
    };
    for (const Caso& c : casos) {
        Memoria m;
        // A total of 0 still counts as a day sung, so the streak depends on dates alone.
        for (const Dia& d : c.dias) m.poner(intento("a", 0, desdeLocal(d.a, d.m, d.d, d.h, d.mi)));
        EXPECT_EQ(m.h.rachaDias(), c.racha) << c.nombre;
    }
}

// The best take is the solo attempt with the highest total whose recording still exists. Tempo
// does not matter here, unlike for the best attempt.
TEST(Historial, MejorTomaYPuntosDeToma) {
    Memoria m;
    auto con = [](int total, const char* toma, Modo modo = Modo::solo, double tempo = 1) {
        Intento i = intento("a", total);
        // A null pointer leaves the take unset, which is not the same as a take with an empty
        // name.
        if (toma) i.toma = QString(toma);
        i.modo = modo;
        i.tempo = tempo;
        return i;
    };
    m.poner({con(9000, nullptr), con(8000, "borrada.wav"), con(7000, "lenta.wav", Modo::solo, 0.5),
             con(9900, "duo.wav", Modo::duo), con(7000, "otra.wav"), con(3000, "lenta.wav")});
    // The caller decides which recordings exist, so the test needs no audio files.
    auto existe = [](const QString& t) { return t != "borrada.wav"; };
    // 9000 has no take, 8000 has lost its file and 9900 is a duo. Two solo takes are left at 7000,
    // and the earlier one wins.
    EXPECT_EQ(m.h.mejorToma("a", existe), QString("lenta.wav"));
    // lenta.wav was used for 7000 and later for 3000. The points of a take are those of the last
    // attempt that names it, not the highest.
    EXPECT_EQ(m.h.puntosDeToma("a", "lenta.wav"), 3000);
    EXPECT_FALSE(m.h.puntosDeToma("a", "nunca.wav"));
    EXPECT_FALSE(m.h.mejorToma("b", existe));
}

TEST(Historial, RecordarTonoLimitaQuitaYNoEscribeSinCambio) {
    const QString dir = carpetaTemporalQt("hist-tono");
    const QString ruta = QDir(dir).filePath("historial.json");
    Historial h(ruta);
    h.recordarTono("a", 0);  // already 0: nothing is written
    EXPECT_FALSE(QFileInfo::exists(ruta));
    h.recordarTono("a", 9);
    // 9 is brought down to 6, the upper limit, and that is the value remembered.
    EXPECT_EQ(h.tono("a"), 6);
    h.recordarTono("b", -2);
    ASSERT_TRUE(enDisco(h));
    // With the file gone, any later write would show by creating it again. The wait before this
    // line is needed so that the earlier write does not do so.
    QFile::remove(ruta);
    h.recordarTono("a", 6);  // the same value: no write
    ASSERT_TRUE(enDisco(h));
    EXPECT_FALSE(QFileInfo::exists(ruta));
    // Zero removes the entry instead of storing it, which is why only "b" is left in the file
    // below.
    h.recordarTono("a", 0);
    EXPECT_EQ(h.tono("a"), 0);
    ASSERT_TRUE(enDisco(h));
    // The whole file is compared: members with no content are still written, and there are no
    // blanks between tokens.
    EXPECT_EQ(leerBytes(ruta),
              R"({"intentos":[],"pasadas_practica":0,"logros":{},"tonos":{"b":-2}})");
}

TEST(Historial, ArchivoIdaYVueltaByteAByte) {
    const QString dir = carpetaTemporalQt("hist-ida");
    const QString ruta = QDir(dir).filePath("historial.json");
    // Chosen so that any normalising would show: dates with three and six decimals, numbers such
    // as -2.0 and 0.0 that must keep their decimal, a null take next to a named one, and keys out
    // of alphabetical order (Zoe before Ana, c2 before c1).
    const QByteArray original =
        R"({"intentos":[{"cancion":"c1","titulo":"Canción «ñ» 日本","fecha":"2026-12-17T00:43:17.123456Z",)"
        R"("total":7321,"dificultad":2,"afinacion":0.75,"ritmo":0.5,"notas_largas":0.125,"tono":-2.0,)"
        R"("tempo":0.95,"toma":"20261217_014317.wav","modo":"solo","estrellas":[5,0,3],"cantantes":{}},)"
        R"({"cancion":"c2","titulo":"","fecha":"2026-06-01T10:00:00.000Z","total":0,"dificultad":0,)"
        R"("afinacion":0.0,"ritmo":0.0,"notas_largas":0.0,"tono":0.0,"tempo":1.0,"toma":null,)"
        R"("modo":"duelo","estrellas":[],"cantantes":{"Zoe":81,"Ana":12}}],"pasadas_practica":3,)"
        R"("logros":{"primera":"2026-06-01T10:00:00.001Z","duelo":"2026-06-01T10:00:00.000001Z"},)"
        R"("tonos":{"c2":3,"c1":-6}})";
    escribirBytes(ruta, original);
    Historial h(ruta);
    ASSERT_FALSE(h.ilegible());
    ASSERT_EQ(h.intentos().size(), 2u);
    EXPECT_EQ(h.intentos()[1].modo, Modo::duelo);
    // Singers keep the order of the file; a sorted map would put Ana first.
    EXPECT_EQ(h.intentos()[1].cantantes.front().first, "Zoe");
    // Nothing has changed since loading, so the save is asked for explicitly to have the loaded
    // data written again.
    h.guardar();
    ASSERT_TRUE(enDisco(h));
    EXPECT_EQ(leerBytes(ruta), original);
    EXPECT_FALSE(QFileInfo::exists(ruta + ".bad"));
    // And what this program writes reads back to the same bytes.
    Historial otra(ruta);
    // Changing a value makes the file differ from the sample; a third history then has to read and
    // write that result without altering a byte.
    otra.recordarTono("c3", 1);
    ASSERT_TRUE(enDisco(otra));
    const QByteArray escrito = leerBytes(ruta);
    Historial tercera(ruta);
    tercera.guardar();
    ASSERT_TRUE(enDisco(tercera));
    EXPECT_EQ(leerBytes(ruta), escrito);
}

// Optional members fall back instead of failing: a mode that is unknown or not text becomes solo,
// and null gives an empty title, difficulty 1 and tempo 1.0. The file still counts as readable.
TEST(Historial, LecturaConValoresPorDefecto) {
    const QString ruta = QDir(carpetaTemporalQt("hist-defecto")).filePath("historial.json");
    escribirBytes(
        ruta,
        R"({"intentos":[{"cancion":"a","fecha":"2026-01-01T10:00:00Z","total":100,"modo":"karaoke",)"
        R"("titulo":null,"dificultad":null,"tempo":null},)"
        R"({"cancion":"b","fecha":"2026-01-01T10:00:00","total":1,"modo":3}],)"
        R"("tonos":{"x":2.5,"y":-2.5,"z":8,"w":0}})");
    Historial h(ruta);
    EXPECT_FALSE(h.ilegible());
    ASSERT_EQ(h.intentos().size(), 2u);
    const Intento& a = h.intentos()[0];
    EXPECT_EQ(a.modo, Modo::solo);
    EXPECT_EQ(a.dificultad, 1);
    EXPECT_EQ(a.tempo, 1.0);
    EXPECT_EQ(a.titulo, "");
    EXPECT_FALSE(a.toma);
    EXPECT_EQ(h.intentos()[1].modo, Modo::solo);
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3, and 8 is then limited to 6.
    EXPECT_EQ(h.tono("x"), 3);
    EXPECT_EQ(h.tono("y"), -3);
    EXPECT_EQ(h.tono("z"), 6);
    // The zero read for "w" stays as an entry, whereas recordarTono with 0 removes one.
    EXPECT_EQ(h.tonos().size(), 4u);
}

// Reading goes in file order and stops at the first bad value, keeping what was complete before
// it. In the first case the total 7000.5 is not rounded: attempt "a" stays, and the members after
// the list are not read although they are well formed.
TEST(Historial, LecturaSeDetieneEnElPrimerFallo) {
    struct Caso {
        const char* nombre;
        const char* json;
        size_t intentos;
    };
    const std::vector<Caso> casos = {
        {"total con decimales",
         R"({"intentos":[{"cancion":"a","fecha":"2026-01-01T10:00:00Z","total":1},)"
         R"({"cancion":"b","fecha":"2026-01-01T10:00:00Z","total":7000.5}],)"
         R"("pasadas_practica":4,"logros":{"primera":"2026-01-01T10:00:00Z"},"tonos":{"a":1}})",
         1},
        {"sin cancion", R"({"intentos":[{"fecha":"2026-01-01T10:00:00Z","total":1}]})", 0},
        {"fecha mala", R"({"intentos":[{"cancion":"a","fecha":"ayer","total":1}]})", 0},
        {"json roto", R"({"intentos":[)", 0},
        {"no es objeto", R"([1,2])", 0},
        {"vacío", "", 0},
    };
    for (const Caso& c : casos) {
        const QString ruta = QDir(carpetaTemporalQt("hist-fallo")).filePath("historial.json");
        escribirBytes(ruta, c.json);
        Historial h(ruta);
        EXPECT_TRUE(h.ilegible()) << c.nombre;
        EXPECT_EQ(h.intentos().size(), c.intentos) << c.nombre;
        EXPECT_EQ(h.pasadasPractica(), 0) << c.nombre;
        EXPECT_TRUE(h.logros().empty()) << c.nombre;
        EXPECT_TRUE(h.tonos().empty()) << c.nombre;
    }
}

// A file cut short (a crash mid-copy, a full disk) or damaged in place once
// lost every attempt, since nothing was entered before the whole file had
// parsed. Each attempt whose object closed before the damage is kept now,
// and the later members only if they lie before it.
TEST(Historial, UnArchivoDanadoConservaLoEnteroAntesDelDano) {
    const QByteArray a1 = R"({"cancion":"a","fecha":"2026-01-01T10:00:00Z","total":4000})";
    const QByteArray a2 = R"({"cancion":"b","titulo":"Dos","fecha":"2026-01-02T10:00:00Z",)"
                          R"("total":5200,"estrellas":[5,4],"cantantes":{}})";
    const QByteArray a3 = R"({"cancion":"c","fecha":"2026-01-03T10:00:00Z","total":100})";
    const QByteArray cabeza = R"({"intentos":[)";
    const QByteArray entero = cabeza + a1 + "," + a2 + "," + a3 +
                              R"(],"pasadas_practica":4,"logros":{"primera":)"
                              R"("2026-01-01T10:00:00.000Z","bronce":"2026-01-01T10:00:00.000Z"},)"
                              R"("tonos":{"a":2,"b":-1}})";
    // Gives the offset just past a piece, so the cuts below follow the text if the samples change.
    const auto tras = [&](const QByteArray& trozo) { return entero.indexOf(trozo) + trozo.size(); };
    const qsizetype mitad = entero.size() / 2;
    // Adds three comparisons as 0 or 1: the number of attempts that end within the first half.
    const size_t antesDeLaMitad = (tras(a1) <= mitad) + (tras(a2) <= mitad) + (tras(a3) <= mitad);
    // Keeps the half-way case meaningful; with no complete attempt before the cut there would be
    // nothing to recover.
    ASSERT_GE(antesDeLaMitad, 1u);
    struct Caso {
        const char* nombre;
        QByteArray bytes;
        size_t intentos;
        int pasadas;
        size_t logros, tonos;
    };
    // A cut after "40" leaves something that looks like a total, but the object never closed, so
    // the attempt is dropped. The stray byte lands inside a key of the second attempt, where JSON
    // allows no control character, and the intact third one is lost with it. Bytes after the
    // closing brace lose nothing, yet the file is still marked unreadable.
    const std::vector<Caso> casos = {
        {"cortado por la mitad", entero.left(mitad), antesDeLaMitad, 0, 0, 0},
        {"cortado tras un intento", entero.left(tras(a1)), 1, 0, 0, 0},
        {"cortado dentro del tercero", entero.left(tras(a2) + 20), 2, 0, 0, 0},
        {"cortado en un número", entero.left(entero.indexOf("4000") + 2), 0, 0, 0, 0},
        {"cortado en los logros", entero.left(entero.indexOf(R"(,"bronce")")), 3, 4, 1, 0},
        {"cortado en los tonos", entero.left(entero.indexOf(R"(,"b":-1)")), 3, 4, 2, 1},
        {"un byte ajeno en el segundo",
         entero.left(tras(a1) + 5) + "\x01" + entero.mid(tras(a1) + 5), 1, 0, 0, 0},
        {"basura al final", entero + "}garbage", 3, 4, 2, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case needs an empty folder: with a .bad already there, the damaged bytes would go
        // to .bad.2 and the check below would look at the wrong file.
        const QString ruta = QDir(carpetaTemporalQt("hist-danado")).filePath("historial.json");
        escribirBytes(ruta, c.bytes);
        Historial h(ruta);
        EXPECT_TRUE(h.ilegible());
        EXPECT_EQ(h.intentos().size(), c.intentos);
        EXPECT_EQ(h.pasadasPractica(), c.pasadas);
        EXPECT_EQ(h.logros().size(), c.logros);
        EXPECT_EQ(h.tonos().size(), c.tonos);
        if (c.intentos >= 2) {
            EXPECT_EQ(h.intentos()[1].titulo, "Dos");
            EXPECT_EQ(h.intentos()[1].estrellas, (std::vector<int>{5, 4}));
            // Recovered attempts must also enter the per-song indexes, not just the list.
            EXPECT_EQ(h.mejor("b")->total, 5200);
        }
        // The damaged bytes are kept aside whole before the first save.
        h.anadir(intento("d", 1), std::nullopt);
        ASSERT_TRUE(enDisco(h));
        EXPECT_EQ(leerBytes(ruta + ".bad"), c.bytes);
        // The new file holds the recovered attempts plus the one just added, so saving after
        // damage does not start from nothing.
        EXPECT_EQ(Historial(ruta).intentos().size(), c.intentos + 1);
    }
}

// The writer keeps the attempts it was handed encoded and writes only what
// changed since: whatever the calls in between, the file is byte for byte
// what one save of the whole history in memory would write.
TEST(Historial, GuardadosSeguidosDejanElUltimoEstadoEntero) {
    const QString ruta = QDir(carpetaTemporalQt("hist-seguidos")).filePath("historial.json");
    escribirBytes(ruta, R"({"intentos":[{"cancion":"viejo","fecha":"2025-01-01T10:00:00Z",)"
                        R"("total":10}],"tonos":{"viejo":1}})");
    // Builds the expected bytes from the public getters alone, apart from the writer's own path.
    // Members must be inserted in the order of the file, since the comparison is byte by byte.
    auto esperado = [](const Historial& h) {
        Json intentos = Json::array();
        for (const Intento& i : h.intentos()) intentos.push_back(i.json());
        Json logros = Json::object();
        for (const auto& [id, t] : h.logros()) logros[id.toStdString()] = textoIso(t);
        Json tonos = Json::object();
        for (const auto& [id, s] : h.tonos()) tonos[id.toStdString()] = s;
        return codificarJson(Json{{"intentos", intentos},
                                  {"pasadas_practica", h.pasadasPractica()},
                                  {"logros", logros},
                                  {"tonos", tonos}},
                             -1);
    };
    {
        Historial h(ruta);
        // No call waits for the disk, so changes keep arriving while earlier writes may still be
        // under way.
        for (int i = 0; i < 300; ++i) {
            Intento a = intento(i % 2 ? "a" : "b", i * 30, desdeLocal(2026, 1 + i % 12, 1, 12));
            a.estrellas = {i % 6, 5};
            a.toma = QString("t%1.wav").arg(i);
            h.anadir(std::move(a), std::nullopt);
            // The tone runs from -6 to 6, within the limits, and includes 0, so entries are
            // removed as well as added and replaced.
            if (i % 7 == 0) h.recordarTono(i % 2 ? "a" : "b", i % 13 - 6);
            if (i % 11 == 0) h.anotarPractica(std::nullopt);
        }
        // Needed before reading the file; until then it may hold an earlier state.
        ASSERT_TRUE(enDisco(h));
        EXPECT_EQ(leerBytes(ruta), esperado(h));
        // The last calls before the history goes are waited for.
        h.anadir(intento("ultimo", 1), std::nullopt);
        h.recordarTono("ultimo", 2);
    }
    Historial h(ruta);
    EXPECT_FALSE(h.ilegible());
    // One attempt from the original file, 300 from the loop and the last one, added just before
    // the first history was destroyed.
    ASSERT_EQ(h.intentos().size(), 302u);
    EXPECT_EQ(h.intentos().front().cancion, "viejo");
    EXPECT_EQ(h.intentos().back().cancion, "ultimo");
    EXPECT_EQ(h.tono("ultimo"), 2);
    EXPECT_EQ(leerBytes(ruta), esperado(h));
}

// The per-song answers come from indexes kept as attempts arrive; they must
// agree with a walk over every attempt, as the history once answered them.
TEST(Historial, IndicesDeCancionCoincidenConUnRecorridoCompleto) {
    Memoria m;
    std::vector<Intento> todos;
    for (int i = 0; i < 400; ++i) {
        // The songs are c0 to c12. 7919 and 10001 share no factor, so the 400 totals are all
        // different and the best never hangs on a tie.
        Intento a = intento(QString("c%1").arg(i * 7 % 13).toUtf8().constData(), i * 7919 % 10001,
                            desdeLocal(2026, 1, 1, 12) + std::chrono::hours(17 * (i % 50)));
        a.modo = i % 9 == 0 ? Modo::duo : Modo::solo;
        a.tempo = i % 5 == 0 ? 0.9 : 1.0;
        a.dificultad = i % 3;
        if (i % 4) a.toma = QString("t%1.wav").arg(i % 37);
        todos.push_back(a);
        // The same attempt goes to the plain list and to the history; the walk below uses only the
        // list.
        m.poner(a);
    }
    // Treats t1 and t10 to t19 as deleted recordings.
    auto existe = [](const QString& t) { return !t.startsWith("t1"); };
    // c13 has no attempts, so the last round checks the answers for an unknown song.
    for (int c = 0; c < 14; ++c) {
        const QString id = QString("c%1").arg(c);
        SCOPED_TRACE(id.toStdString());
        const Intento* mejor = nullptr;
        const Intento* mejorToma = nullptr;
        Medalla medalla = Medalla::ninguna;
        size_t cuantos = 0;
        for (const Intento& i : todos) {
            if (i.cancion != id) continue;
            ++cuantos;
            // The medal looks at attempts of any mode and tempo, while the best below takes only
            // those that count.
            medalla = std::max(medalla, medallaDe(i));
            if (i.contado() && (!mejor || i.total > mejor->total)) mejor = &i;
            // A take needs solo mode and an existing recording, but attempts at tempo 0.9 qualify
            // too.
            if (i.modo == Modo::solo && i.toma && existe(*i.toma) &&
                (!mejorToma || i.total > mejorToma->total))
                mejorToma = &i;
        }
        EXPECT_EQ(m.h.deCancion(id).size(), cuantos);
        EXPECT_EQ(m.h.medalla(id), medalla);
        ASSERT_EQ(m.h.mejor(id).has_value(), mejor != nullptr);
        if (mejor) {
            EXPECT_EQ(m.h.mejor(id)->fecha, mejor->fecha);
        }
        EXPECT_EQ(m.h.mejorToma(id, existe), mejorToma ? mejorToma->toma : std::nullopt);
        for (int t = 0; t < 37; t += 5) {
            const QString toma = QString("t%1.wav").arg(t);
            std::optional<int> puntos;
            for (const Intento& i : todos)
                if (i.cancion == id && i.toma == toma) puntos = i.total;
            EXPECT_EQ(m.h.puntosDeToma(id, toma), puntos) << t;
        }
    }
}

TEST(Historial, ArchivoIlegibleSeGuardaAparteAntesDeSobrescribir) {
    const QString dir = carpetaTemporalQt("hist-bad");
    const QString ruta = QDir(dir).filePath("historial.json");
    const QByteArray roto =
        R"({"intentos":[{"cancion":"a","fecha":"2026-01-01T10:00:00Z","total":1},)"
        R"({"cancion":"b","fecha":"ayer","total":1}],"pasadas_practica":9})";
    escribirBytes(ruta, roto);
    // An earlier copy must survive, so the damaged file has to take the next free name, .bad.2.
    escribirBytes(ruta + ".bad", "an older one");
    Historial h(ruta);
    ASSERT_TRUE(h.ilegible());
    h.anadir(intento("b", 2), std::nullopt);
    ASSERT_TRUE(enDisco(h));
    EXPECT_EQ(leerBytes(ruta + ".bad"), "an older one");
    EXPECT_EQ(leerBytes(ruta + ".bad.2"), roto);
    // Once the old bytes are aside and the new file is written, the history is no longer
    // unreadable; a later save must not set the good file aside.
    EXPECT_FALSE(h.ilegible());
    Historial relectura(ruta);
    EXPECT_FALSE(relectura.ilegible());
    // The attempt that came before the bad date, plus the one added.
    EXPECT_EQ(relectura.intentos().size(), 2u);
    // A second save keeps nothing more aside.
    h.anotarPractica(std::nullopt);
    ASSERT_TRUE(enDisco(h));
    EXPECT_FALSE(QFileInfo::exists(ruta + ".bad.3"));
}

// A save that failed once threw out of `anadir`, and the achievements it had
// stamped in memory were never announced (nor stamped again). The write is
// the writer's now: the call answers what was earned, the failure is told
// apart, and the next write that can be made puts everything on disk.
TEST(Historial, UnGuardadoQueFallaNoPierdeLosLogrosSellados) {
    const QString dir = carpetaTemporalQt("hist-nogo");
    const QString estorbo = QDir(dir).filePath("fichero");
    // A plain file stands where a folder is needed, so creating the folder fails, even for a user
    // whom permissions would not stop.
    escribirBytes(estorbo, "x");
    // The data folder would have to be made inside a plain file.
    Historial h(QDir(dir).filePath("fichero/historial.json"));
    std::vector<QString> fallos;
    h.alFallarGuardado([&](const QString& m) { fallos.push_back(m); });

    std::vector<Logro> nuevos;
    // The achievement is returned at once from memory, before the outcome of the write is known.
    ASSERT_NO_THROW(nuevos = h.anadir(intento("a", 4000), std::nullopt));
    ASSERT_FALSE(nuevos.empty());
    EXPECT_EQ(nuevos.front().id, "primera");
    EXPECT_EQ(h.intentos().size(), 1u);
    // Taken before the event loop runs, so it belongs to the write that is about to fail.
    QFuture<void> escritura = h.escrituraPendiente();
    // Delivered by the event loop: the future carries the failure, and the
    // report comes once.
    ASSERT_TRUE(esperarBucle([&] { return !fallos.empty(); }));
    ASSERT_TRUE(escritura.isFinished());
    // The future holds the exception, and waiting on it throws it here.
    EXPECT_THROW(escritura.waitForFinished(), ErrorArchivo);
    EXPECT_FALSE(enDisco(h));
    EXPECT_EQ(fallos.size(), 1u);
    EXPECT_TRUE(fallos.front().startsWith(estorbo)) << fallos.front().toStdString();

    // With the plain file gone the folder can be made, and the next save succeeds.
    ASSERT_TRUE(QFile::remove(estorbo));
    EXPECT_TRUE(h.anadir(intento("a", 100), std::nullopt).empty()) << "stamped once only";
    ASSERT_TRUE(enDisco(h));
    Historial relectura(h.ruta());
    // Both attempts are there: the one whose write failed stayed in memory and went out with the
    // second.
    EXPECT_EQ(relectura.intentos().size(), 2u);
    EXPECT_EQ(relectura.logros().count("primera"), 1u);
    // Earned by the 4000 of the first attempt, as the second call reported nothing new.
    EXPECT_EQ(relectura.logros().count("bronce"), 1u);
    // Gives a late report the chance to arrive before checking that there is still only one.
    QCoreApplication::processEvents();
    EXPECT_EQ(fallos.size(), 1u);
}

TEST(Historial, IntentoDeUnResultado) {
    Resultado r;
    r.total = 6400;
    r.afinacion = 0.9;
    // The fourth value of each phrase holds its stars, and these become the list {4, 5} of the
    // attempt, in phrase order.
    r.frases = {ResultadoFrase{0, 1, 0.5, 4, 10}, ResultadoFrase{1, 2, 1, 5, 20}};
    const Instante t = desdeLocal(2026, 2, 3, 4, 5, 6);
    const Intento i = Intento::de(r, "id", "Título", 2, Modo::duo, 0.9, -1, QString("t.wav"),
                                  {{"Ana", 70}, {"Luis", 65}}, t);
    EXPECT_EQ(i.total, 6400);
    EXPECT_EQ(i.estrellas, (std::vector<int>{4, 5}));
    EXPECT_EQ(i.fecha, t);
    EXPECT_EQ(i.modo, Modo::duo);
    EXPECT_FALSE(i.contado());
    EXPECT_EQ(i.json()["fecha"], "2026-02-03T03:05:06.000Z");  // 04:05:06 in Madrid
}
