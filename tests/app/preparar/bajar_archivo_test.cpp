// The verified resumable download against the scripted loopback server:
// resume, rewrite, stalls, cuts, statuses, digests and the mended cases.
#include "preparar/bajar_archivo.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <chrono>

#include "comun/cliente_http.h"
#include "l10n/idioma.h"
#include "preparar/error_descarga.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/futuro_prueba.h"
#include "soporte/servidor_falso.h"

using namespace std::chrono_literals;
using velisto::prueba::appQt;
using velisto::prueba::carpetaTemporalQt;
using velisto::prueba::escribirBytes;
using velisto::prueba::leerBytes;
using velisto::prueba::mensajeDeFallo;
using velisto::prueba::ServidorFalso;
using velisto::prueba::sha256Hex;
using velisto::prueba::terminar;
using Json = nlohmann::ordered_json;

namespace {

// 100 kB of repeatable content.
QByteArray contenido(char semilla = 'a') {
    QByteArray b;
    b.reserve(100000);
    // The pattern repeats every 23 bytes, and i / 253 moves it by one letter per 253 bytes: with
    // 'a', byte 0 is 'a' and byte 253 is 'b'. Data written at a wrong offset therefore tends to
    // differ. Another seed gives a file of equal length but different digest, which a size check
    // cannot tell apart.
    for (int i = 0; i < 100000; ++i) b.append(static_cast<char>(semilla + (i * 7 + i / 253) % 23));
    return b;
}

// Every test starts with the good file as the server's source and no destination. What a test
// writes to destino beforehand decides whether the download starts, resumes or is not needed.
struct Caso : ::testing::Test {
    void SetUp() override {
        appQt();
        l10n::ponerIdioma(QStringLiteral("es"));
        carpeta = carpetaTemporalQt("bajar");
        bueno = contenido();
        fuente = QDir(carpeta).filePath("fuente.bin");
        escribirBytes(fuente, bueno);
        // The two folders are not created here, so a download that starts from nothing has to make
        // them.
        destino = QDir(carpeta).filePath("sub/dir/parte.bin");
    }

    // One call; answers the failure's message ("" on success). The default
    // limits are far above what the scripted server takes on a busy machine
    // (400 ms between two chunks failed there); a case that tests a limit
    // gives a short one, against a server that holds the connection longer.
    QString bajar(const QString& url, const QString& digest = {},
                  LimitesHttp limites = LimitesHttp{20s, 20s, 0ms}) {
        ClienteHttp cliente(limites);
        // Cleared so that the counts belong to this call alone, as some tests call twice.
        avances.clear();
        // A null digest stands for the good file's, so most tests pass none.
        auto f = bajarArchivo(cliente, QUrl(url), destino, bueno.size(),
                              digest.isNull() ? sha256Hex(bueno) : digest,
                              [this](qint64 n) { avances.push_back(n); });
        EXPECT_TRUE(terminar(f));
        cliente.cerrar();
        return mensajeDeFallo(f);
    }

    QString carpeta, fuente, destino;
    QByteArray bueno;
    std::vector<qint64> avances;
};

}  // namespace

TEST_F(Caso, ArchivoCompletoYBuenoSinPeticion) {
    escribirBytes(destino, bueno);
    ServidorFalso s(Json{{"rutas", Json::object()}});
    ASSERT_TRUE(s.enMarcha());
    EXPECT_EQ(bajar(s.url("/a")), "");
    EXPECT_TRUE(s.peticiones().empty());
    // The single count tells the caller that the whole file is there, although nothing was
    // transferred.
    EXPECT_EQ(avances, std::vector<qint64>{bueno.size()});
}

TEST_F(Caso, DescargaEnteraEnSuCarpetaNuevaConIdentity) {
    ServidorFalso s(
        Json{{"rutas", {{"/a", {{"archivo", fuente.toStdString()}, {"trozo", 7000}}}}}});
    ASSERT_TRUE(s.enMarcha());
    EXPECT_EQ(bajar(s.url("/a")), "");
    EXPECT_EQ(leerBytes(destino), bueno);
    const auto p = s.peticiones();
    ASSERT_EQ(p.size(), 1u);
    // A compressed body would make the received bytes differ from the file's, and then neither
    // sizes nor resume offsets would match.
    EXPECT_EQ(p[0]["cabeceras"].value("accept-encoding", ""), "identity");
    EXPECT_FALSE(p[0]["cabeceras"].contains("range"));
    // No exact number of counts is required, since the network may join or split the server's
    // 7000-byte chunks.
    ASSERT_GE(avances.size(), 2u);
    EXPECT_TRUE(std::is_sorted(avances.begin(), avances.end()));
    EXPECT_EQ(avances.back(), bueno.size());
}

TEST_F(Caso, ReanudaConRangeY206Anade) {
    escribirBytes(destino, bueno.left(1000));
    ServidorFalso s(Json{{"rutas", {{"/a", {{"archivo", fuente.toStdString()}}}}}});
    ASSERT_TRUE(s.enMarcha());
    EXPECT_EQ(bajar(s.url("/a")), "");
    EXPECT_EQ(leerBytes(destino), bueno);
    const auto p = s.peticiones();
    ASSERT_EQ(p.size(), 1u);
    // The range starts at the current file size: with bytes 0 to 999 on disk, the next one needed
    // is 1000.
    EXPECT_EQ(p[0]["cabeceras"].value("range", ""), "bytes=1000-");
    EXPECT_GT(avances.front(), 1000) << "counts start at the resume point";
}

TEST_F(Caso, Un200AlReanudarReescribeDesdeElPrincipio) {
    escribirBytes(destino, QByteArray(1000, 'Z'));  // not a prefix of the file
    // This server ignores the range and sends the whole file. Appending it would give 101000 bytes
    // beginning with Z, so the old bytes must be overwritten; the same answer serves for that,
    // without a second request.
    ServidorFalso s(
        Json{{"rutas", {{"/a", {{"archivo", fuente.toStdString()}, {"rango", false}}}}}});
    ASSERT_TRUE(s.enMarcha());
    EXPECT_EQ(bajar(s.url("/a")), "");
    EXPECT_EQ(leerBytes(destino), bueno);
    EXPECT_EQ(s.peticiones().size(), 1u);
}

TEST_F(Caso, ArchivoMasLargoSeBorraYBajaEntero) {
    escribirBytes(destino, bueno + "sobra");
    ServidorFalso s(Json{{"rutas", {{"/a", {{"archivo", fuente.toStdString()}}}}}});
    ASSERT_TRUE(s.enMarcha());
    EXPECT_EQ(bajar(s.url("/a")), "");
    EXPECT_EQ(leerBytes(destino), bueno);
    const auto p = s.peticiones();
    ASSERT_EQ(p.size(), 1u);
    // A file of 100005 bytes cannot be part of one of 100000, so it is dropped before the request
    // and no range is sent.
    EXPECT_FALSE(p[0]["cabeceras"].contains("range"));
}

TEST_F(Caso, CompletoConDigestoMaloSeBajaUnaVezYLuegoFalla) {
    escribirBytes(destino, contenido('b'));
    const QString otra = QDir(carpeta).filePath("otra.bin");
    escribirBytes(otra, contenido('c'));
    ServidorFalso s(Json{{"rutas", {{"/a", {{"archivo", otra.toStdString()}}}}}});
    ASSERT_TRUE(s.enMarcha());
    // The file on disk has the right length and the wrong digest, which uses up the one fresh
    // start. The fetched copy is wrong too, so the call fails.
    EXPECT_EQ(bajar(s.url("/a")), l10n::tr().llegaDanadoCompruebaConexionVuelve("parte.bin"));
    EXPECT_EQ(s.peticiones().size(), 1u) << "one fetch from nothing after the first mismatch";
    // The damaged copy is removed, so a later call starts from nothing.
    EXPECT_FALSE(QFileInfo::exists(destino));
}

TEST_F(Caso, DigestoMaloUnaVezLuegoBueno) {
    const QString otra = QDir(carpeta).filePath("otra.bin");
    escribirBytes(otra, contenido('c'));
    // The list gives one answer per request, in order. With nothing on disk at first, a bad
    // download still has its fresh start left, and the second one succeeds.
    ServidorFalso s(Json{{"rutas",
                          {{"/a", Json::array({{{"archivo", otra.toStdString()}},
                                               {{"archivo", fuente.toStdString()}}})}}}});
    ASSERT_TRUE(s.enMarcha());
    EXPECT_EQ(bajar(s.url("/a")), "");
    EXPECT_EQ(leerBytes(destino), bueno);
    EXPECT_EQ(s.peticiones().size(), 2u);
}

// Statuses, refusals and limits that end the call at once, without a second
// attempt, and what they leave on disk.
TEST_F(Caso, FallosSinSegundoIntento) {
    struct Fila {
        const char* nombre;
        Json respuesta;
        QString mensaje;
        qint64 queda;  // bytes left in the destination (-1: absent)
        // Rows that omit it get the long limits, so only the limit under test can expire.
        LimitesHttp limites = LimitesHttp{20s, 20s, 0ms};
    };
    const std::string f = fuente.toStdString();
    // The first limit covers the wait for an answer, the second a pause in the body. Bytes that
    // arrived before a stall or a cut stay on disk, 30000 and 40000 here, for a later resume. An
    // error status or a missing answer creates no file at all.
    const std::vector<Fila> filas = {
        {"404", {{"estado", 404}}, l10n::tr().errorDescargar(404, "parte.bin"), -1},
        {"500", {{"estado", 500}}, l10n::tr().errorDescargar(500, "parte.bin"), -1},
        {"cabeceras tardias",
         {{"archivo", f}, {"retraso", 60}},
         l10n::tr().cortoConexionVuelvePulsarDescargar(),
         -1,
         LimitesHttp{2s, 20s, 0ms}},
        {"sin respuesta",
         {{"sin_respuesta", true}},
         l10n::tr().cortoConexionVuelvePulsarDescargar(),
         -1,
         LimitesHttp{2s, 20s, 0ms}},
        {"parada",
         {{"archivo", f}, {"parar_tras", 30000}},
         l10n::tr().descargaQuedoParadaVuelvePulsar(),
         30000,
         LimitesHttp{20s, 2s, 0ms}},
        {"corte",
         {{"archivo", f}, {"cortar_tras", 40000}},
         l10n::tr().cortoConexionVuelvePulsarDescargar(),
         40000},
    };
    for (const Fila& fila : filas) {
        SCOPED_TRACE(fila.nombre);
        // A partial file from the previous row would turn this request into a resume.
        QFile::remove(destino);
        ServidorFalso s(Json{{"rutas", {{"/a", fila.respuesta}}}});
        ASSERT_TRUE(s.enMarcha());
        EXPECT_EQ(bajar(s.url("/a"), {}, fila.limites), fila.mensaje);
        EXPECT_EQ(s.peticiones().size(), 1u);
        EXPECT_EQ(QFileInfo::exists(destino) ? QFileInfo(destino).size() : -1, fila.queda);
    }
}

TEST_F(Caso, ConexionRechazadaDejaElArchivoComoEstaba) {
    escribirBytes(destino, bueno.left(500));
    EXPECT_EQ(bajar(ServidorFalso::puertoCerrado() + "/a"),
              l10n::tr().cortoConexionVuelvePulsarDescargar());
    // The existing 500 bytes survive because nothing is cut or rewritten before an answer arrives.
    EXPECT_EQ(QFileInfo(destino).size(), 500);
}

TEST_F(Caso, TrasUnaParadaLaSiguienteLlamadaReanuda) {
    ServidorFalso s(
        Json{{"rutas",
              {{"/a", Json::array({{{"archivo", fuente.toStdString()}, {"parar_tras", 25000}},
                                   {{"archivo", fuente.toStdString()}}})}}}});
    ASSERT_TRUE(s.enMarcha());
    // The first call fails but keeps its 25000 bytes; the second takes its offset from that file
    // and not from anything in memory, since bajar makes a new client each time.
    EXPECT_EQ(bajar(s.url("/a"), {}, LimitesHttp{20s, 2s, 0ms}),
              l10n::tr().descargaQuedoParadaVuelvePulsar());
    EXPECT_EQ(QFileInfo(destino).size(), 25000);
    EXPECT_EQ(bajar(s.url("/a")), "");
    EXPECT_EQ(leerBytes(destino), bueno);
    const auto p = s.peticiones();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1]["cabeceras"].value("range", ""), "bytes=25000-");
}

// Mended: the old routine spliced the wrong bytes in, or failed on every
// press of the button.
TEST_F(Caso, RangoQueNoEmpiezaDondeSeQuedoEmpiezaDeCero) {
    // Two answers make a resume unusable: a range that begins at 0 when 1000 was asked for, and
    // status 416. Both must lead to a second request without a range within the same call.
    for (const Json& primera :
         {Json{{"archivo", fuente.toStdString()}, {"inicio_rango", 0}}, Json{{"estado", 416}}}) {
        SCOPED_TRACE(primera.dump());
        escribirBytes(destino, bueno.left(1000));
        ServidorFalso s(
            Json{{"rutas", {{"/a", Json::array({primera, {{"archivo", fuente.toStdString()}}})}}}});
        ASSERT_TRUE(s.enMarcha());
        EXPECT_EQ(bajar(s.url("/a")), "");
        EXPECT_EQ(leerBytes(destino), bueno);
        const auto p = s.peticiones();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0]["cabeceras"].value("range", ""), "bytes=1000-");
        EXPECT_FALSE(p[1]["cabeceras"].contains("range"));
    }
}

TEST_F(Caso, NuncaEscribeMasAllaDelTamano) {
    ServidorFalso s(
        Json{{"rutas", {{"/a", {{"archivo", fuente.toStdString()}, {"extra", 5000}}}}}});
    ASSERT_TRUE(s.enMarcha());
    EXPECT_EQ(bajar(s.url("/a")), "");
    EXPECT_EQ(QFileInfo(destino).size(), bueno.size());
    // The counts are held to the limit too, so a progress display does not pass 100 percent when
    // the server sends 5000 bytes more.
    EXPECT_LE(*std::max_element(avances.begin(), avances.end()), bueno.size());
}

TEST_F(Caso, CanceladoDejaLoBajado) {
    escribirBytes(destino, bueno.left(3000));
    ServidorFalso s(Json{{"rutas", {{"/a", {{"archivo", fuente.toStdString()}}}}}});
    ASSERT_TRUE(s.enMarcha());
    ClienteHttp cliente(LimitesHttp{20s, 20s, 0ms});
    // Called directly because bajar() has no cancel argument. The progress callback is empty, and
    // the last one asks to stop from the start, so the 3000 bytes must remain as they were.
    auto f = bajarArchivo(cliente, QUrl(s.url("/a")), destino, bueno.size(), sha256Hex(bueno), {},
                          [] { return true; });
    ASSERT_TRUE(terminar(f));
    EXPECT_EQ(mensajeDeFallo(f), l10n::tr().cortoConexionVuelvePulsarDescargar());
    EXPECT_EQ(QFileInfo(destino).size(), 3000);
}

TEST(ClienteHttp, SoloHttpYHttps) {
    appQt();
    ClienteHttp cliente;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "/relativa", ""}) {
        SCOPED_TRACE(url);
        // The refusal is thrown by enviar itself and does not arrive later through a reply. The
        // last two addresses are refused because they have no scheme.
        EXPECT_THROW(cliente.enviar(QNetworkRequest(QUrl(QString::fromUtf8(url))), "GET"),
                     ErrorHttp);
    }
}
