// The guest page in Debian's headless Chromium (python3-selenium and
// chromium-driver), driven by pagina_invitado.py while this test's event
// loop serves the party on loopback; one run in a network namespace of its
// own, where the party finds its address by itself as on a home network.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include "fiesta/fiesta.h"
#include "l10n/idioma.h"
#include "soporte/fixtures.h"
#include "soporte/http_crudo.h"
#include "soporte/paquete_prueba.h"

using namespace velisto::prueba;
using Json = nlohmann::ordered_json;

namespace {

// Shared by the fixture and the stand-alone test below; built once and never destroyed, with
// static arguments because Qt keeps referring to them.
QCoreApplication& app() {
    static int argc = 1;
    static char nombre[] = "fiesta_pagina_test";
    static char* argv[] = {nombre, nullptr};
    static auto* a = new QCoreApplication(argc, argv);
    return *a;
}

// Taken from the source tree through a compile-time path, so the script runs without being copied
// next to the test program.
const QString guion = QStringLiteral(VELISTO_FUENTES "/tests/app/fiesta/pagina_invitado.py");

QString carpetaFotos() {
    const QString c = QStringLiteral(VELISTO_FIXTURES "/../artefactos");
    // mkpath also succeeds when the folder exists. The path returned is absolute, so it holds
    // whatever folder the script runs in.
    QDir().mkpath(c);
    return QDir(c).absolutePath();
}

// Replaces the address lookup with a future that is already finished and holds the loopback
// address. The result outlives the local promise because the future shares its state.
QFuture<std::optional<QString>> enBucle() {
    QPromise<std::optional<QString>> p;
    p.start();
    p.addResult(QStringLiteral("127.0.0.1"));
    p.finish();
    return p.future();
}

// Runs the script to its end while the event loop serves; `alPedir` answers
// its requests. Answers the last JSON line it printed.
Json correr(const QStringList& args, const std::function<void(const QString&)>& alPedir = {}) {
    QProcess p;
    p.setProgram(QStringLiteral("/usr/bin/python3"));
    p.setArguments(QStringList{guion} + args);
    // Output comes in arbitrary pieces. Text after the last line break stays here until the rest
    // arrives: after "{...}\nPAR" the JSON line is handled and "PAR" waits.
    QByteArray salida;
    Json ultimo;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] {
        salida += p.readAllStandardOutput();
        qsizetype fin;
        while ((fin = salida.indexOf('\n')) >= 0) {
            const QString linea = QString::fromUtf8(salida.left(fin)).trimmed();
            salida.remove(0, fin + 1);
            // A line that starts with a brace is a result, and a later one replaces an earlier
            // one; any other line that is not empty is a request.
            if (linea.startsWith(u'{')) {
                ultimo = Json::parse(linea.toStdString());
            } else if (!linea.isEmpty()) {
                // The request is carried out before LISTO is written, so the script reads the
                // answer only once the change is done. Without a handler it still gets LISTO and
                // is not left waiting.
                if (alPedir) alPedir(linea);
                p.write("LISTO\n");
            }
        }
    });
    p.start();
    EXPECT_TRUE(p.waitForStarted());
    // The party answers the browser from this same thread, so the wait must keep the event loop
    // turning; QProcess::waitForFinished() would leave the page without a server. The limit is
    // three minutes.
    const bool acabado =
        ClienteCrudo::girar([&] { return p.state() == QProcess::NotRunning; }, 180'000);
    if (!acabado) p.kill();
    EXPECT_TRUE(acabado);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Null if no JSON line came; contains() is then false and the callers' ASSERT reports it.
    return ultimo;
}

struct Pagina : ::testing::Test {
    std::unique_ptr<Fiesta> fiesta;
    QString guest, host;

    void SetUp() override {
        app();
        // The language belongs to the whole process and one test changes it, so each test sets it
        // again.
        l10n::ponerIdioma(QStringLiteral("es"));
        OpcionesFiesta o;
        o.buscarIp = enBucle;
        o.puertos = {0};
        // Two titles carry markup that would set window.__x or window.__y if the page ran it
        // instead of showing it as text.
        fiesta = std::make_unique<Fiesta>(
            [] {
                return std::vector<CancionFiesta>{
                    {"c1", "<img src=x onerror=window.__x=1>", QStringLiteral("Los Ecos")},
                    {"c2", "</script><script>window.__y=1</script>", std::nullopt},
                    {"c3", "Luna", QStringLiteral("La Cantora")},
                };
            },
            o);
        auto f = fiesta->abrir();
        ASSERT_TRUE(ClienteCrudo::girar([&] { return f.isFinished(); }, 5000));
        // The future is finished by now; this call only rethrows an error from opening, so that
        // the set-up fails with its cause.
        f.waitForFinished();
        // The addresses are optional values, read only after the party has opened.
        guest = *fiesta->direccion();
        host = *fiesta->direccionAnfitrion();
    }
    void TearDown() override { fiesta->dispose(); }

    // Three turns from clients other than the page's, with one, three and no votes, so the play
    // order is 2, 1, 3. The second singer's name is markup too.
    void llenar() {
        fiesta->apuntar("c1", "Eva", "otra-persona-1");
        fiesta->apuntar("c2", "<svg onload=__x=1>", "otra-persona-2", VozRapida::grave, 0);
        fiesta->apuntar("c3", "Leo", "otra-persona-3", VozRapida::original, -2);
        fiesta->votar(1, "votante-a");
        for (const char* v : {"votante-a", "votante-b", "votante-c"}) fiesta->votar(2, v);
    }
};

TEST_F(Pagina, InvitadoIdVotosBusquedaApuntarseYTextosLiterales) {
    llenar();
    const Json r = correr({QStringLiteral("invitado"), guest, carpetaFotos()});
    ASSERT_TRUE(r.contains("cliente"));
    // The page reports its own client id, which ties what the browser did to what the party
    // stored.
    const QString cliente = QString::fromStdString(r["cliente"].get<std::string>());
    // The guest's vote and sign-up reached the party under its own id.
    ASSERT_EQ(fiesta->turnos().size(), 4u);
    // turnos() keeps the sign-up order, so the guest's turn is the last, after the three from
    // llenar().
    const auto& nuevo = fiesta->turnos().back();
    EXPECT_EQ(nuevo->cliente, cliente);
    EXPECT_EQ(nuevo->nombre, "Marta");
    EXPECT_EQ(nuevo->cancion, "c3");
    EXPECT_EQ(nuevo->voz, VozRapida::aguda);
    // Added up over all the turns, so a vote that landed on the wrong turn as well would show as
    // 2.
    int votosDelInvitado = 0;
    for (const auto& t : fiesta->turnos()) votosDelInvitado += t->votos.count(cliente);
    EXPECT_EQ(votosDelInvitado, 1);
}

TEST_F(Pagina, ElAnfitrionPausaSubeYQuita) {
    llenar();
    fiesta->apuntar("c1", "Ana", "otra-persona-4");
    // Turn 2 has the most votes and becomes current, which leaves 1, 3 and 4 waiting. The script
    // removes one of them, hence the two turns expected at the end.
    fiesta->siguiente();  // someone is singing
    std::vector<Orden> ordenes;
    QObject::connect(fiesta.get(), &Fiesta::orden, [&](Orden o) { ordenes.push_back(o); });
    const Json r = correr({QStringLiteral("anfitrion"), host, carpetaFotos()});
    ASSERT_TRUE(r.contains("subido"));
    EXPECT_TRUE(fiesta->pausado());
    // Orders are delivered by the event loop after the request that gave them, so the last one may
    // still be on its way when the script ends.
    EXPECT_TRUE(ClienteCrudo::girar([&] { return ordenes.size() == 2; }, 20000));
    EXPECT_EQ(ordenes, (std::vector<Orden>{Orden::pausa, Orden::saltar}));
    EXPECT_EQ(fiesta->cola().front()->id, r["subido"].get<int>());
    EXPECT_TRUE(fiesta->cola().front()->subido);
    EXPECT_EQ(fiesta->turnos().size(), 2u);
}

TEST_F(Pagina, SigueElIdiomaDelEquipoNoElDelNavegador) {
    // The party is already open in Spanish; the page must take the language at the time it is
    // served. The browser is told to prefer German, so French can only come from this side.
    l10n::ponerIdioma(QStringLiteral("fr"));
    const Json r = correr({QStringLiteral("idioma"), guest, carpetaFotos(),
                           QStringLiteral("--lang"), QStringLiteral("de")});
    l10n::ponerIdioma(QStringLiteral("es"));
    // value() gives an empty string for a missing key, which fails the comparison and does not
    // throw.
    EXPECT_EQ(r.value("lang", ""), "fr");
    EXPECT_EQ(QString::fromStdString(r.value("cola", "")), QString::fromUtf8("File d’attente"));
    EXPECT_EQ(QString::fromStdString(r.value("titulo", "")), QString::fromUtf8("Velisto · Fête"));
}

TEST_F(Pagina, ServidorParadoConservaLaUltimaImagen) {
    llenar();
    correr({QStringLiteral("parada"), guest, carpetaFotos()}, [&](const QString& pedido) {
        // The party goes away while the page is open. TearDown() calls dispose() again afterwards,
        // so it has to bear a second call.
        if (pedido == QLatin1String("PARAR")) fiesta->dispose();
    });
}

TEST(PaginaRed, EnUnEspacioDeRedPropioSinContextoSeguro) {
    app();
    // Making a network namespace needs rights that many containers lack, so it is tried with a
    // command that does nothing before the real run.
    if (std::system("unshare -n true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "network namespaces are not permitted here (unshare -n)";
    // Tries the same two ways of making v0 as the real run. The namespace ends with its shell, so
    // this v0 is gone before the next is made.
    if (std::system("unshare -n sh -c 'ip link add v0 type dummy 2>/dev/null || "
                    "ip tuntap add dev v0 mode tun' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no dummy or tun interface can be made in a network namespace here";
    const std::string datos = carpetaTemporal("fiesta_red");
    const std::string importar =
        QCoreApplication::applicationDirPath().toStdString() + "/importar_paquete";
    // The demo package is imported beforehand, outside the namespace, into the folder that is then
    // passed to the script along with the serving program.
    ASSERT_EQ(ejecutar(importar + " '" + paqueteDemo() + "' '" + datos + "' >/dev/null"), 0);
    const QString servir = QCoreApplication::applicationDirPath() + "/servir_fiesta";
    // A dummy interface where the kernel has the module, else a tun device:
    // either way an up, non-loopback interface holding 192.168.77.1.
    const QString interior =
        QStringLiteral(
            "set -e; ip link set lo up; "
            "ip link add v0 type dummy 2>/dev/null || ip tuntap add dev v0 mode tun; "
            "ip addr add 192.168.77.1/24 dev v0; ip link set v0 up; "
            "exec /usr/bin/python3 '%1' red '%2' '%3' '%4'")
            .arg(guion, servir, QString::fromStdString(datos), carpetaFotos());
    QProcess p;
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), interior});
    ASSERT_TRUE(p.waitForStarted());
    // A blocking wait is fine here, unlike in correr(): the party is not served by this process,
    // so no event loop of its own is needed.
    ASSERT_TRUE(p.waitForFinished(180'000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString()
                               << p.readAllStandardOutput().toStdString();
}

}  // namespace
