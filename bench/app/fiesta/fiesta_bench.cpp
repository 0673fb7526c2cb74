// The party's web server under load: state answers over one keep-alive
// connection with 100 turns, the guest page, the song list of a 2000-song
// library and the memory of 256 idle connections. The server runs on its
// own thread's event loop; the client is a plain blocking socket.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fiesta/fiesta.h"
#include "fiesta/pagina_fiesta.h"
#include "l10n/idioma.h"
#include "paquete/biblioteca.h"

namespace {

constexpr int kCanciones = 2000;

QFuture<std::optional<QString>> enBucle() {
    QPromise<std::optional<QString>> p;
    p.start();
    p.addResult(QStringLiteral("127.0.0.1"));
    p.finish();
    return p.future();
}

// One party on a thread of its own, over a library of 2000 songs.
struct Servidor {
    QTemporaryDir carpeta;
    std::unique_ptr<Biblioteca> biblioteca;
    QThread hilo;
    QObject* contexto = nullptr;
    Fiesta* fiesta = nullptr;
    quint16 puerto = 0;
    std::string invitado;

    Servidor() {
        biblioteca = std::make_unique<Biblioteca>(carpeta.path());
        for (int i = 0; i < kCanciones; ++i) {
            const QString id = QStringLiteral("cancion%1").arg(i, 4, 10, QLatin1Char('0'));
            QDir().mkpath(biblioteca->carpetaCanciones() + "/" + id);
            QFile f(biblioteca->carpetaCanciones() + "/" + id + "/manifest.json");
            f.open(QIODevice::WriteOnly);
            f.write(
                QStringLiteral(
                    R"({"formato":"velisto-paquete","version_formato":1,"id":"%1","titulo":"Canción %2",)"
                    R"("artista":"Intérprete %3","duracion_s":200,"pistas":{"instrumental":)"
                    R"("instrumental.opus","voz":"voz.opus","coros":null},"sha256":{}})")
                    .arg(id)
                    .arg(i)
                    .arg(i % 97)
                    .toUtf8());
        }
        hilo.start();
        contexto = new QObject;
        contexto->moveToThread(&hilo);
        QMetaObject::invokeMethod(
            contexto,
            [this] {
                OpcionesFiesta o;
                o.buscarIp = enBucle;
                o.puertos = {0};
                Biblioteca* b = biblioteca.get();
                fiesta = new Fiesta(
                    [b] {
                        std::vector<CancionFiesta> l;
                        for (const Cancion& c : b->canciones())
                            l.push_back({c.id(), c.titulo(), c.artista()});
                        return l;
                    },
                    o);
                fiesta->abrir().waitForFinished();
                for (int i = 0; i < 100; ++i)
                    fiesta->apuntar(QStringLiteral("cancion%1").arg(i, 4, 10, QLatin1Char('0')),
                                    QStringLiteral("Cantante %1").arg(i),
                                    QStringLiteral("cliente-%1").arg(i % 40));
                for (int i = 0; i < 30; ++i)
                    fiesta->votar(1 + i * 3, QStringLiteral("votante-%1").arg(i));
                for (int i = 0; i < 12; ++i)
                    fiesta->anotar(QStringLiteral("N%1").arg(i), "T", i * 500);
                puerto = *fiesta->puerto();
                invitado = "/" + fiesta->fichaInvitado().toStdString();
            },
            Qt::BlockingQueuedConnection);
    }
    ~Servidor() {
        QMetaObject::invokeMethod(
            contexto, [this] { delete fiesta; }, Qt::BlockingQueuedConnection);
        contexto->deleteLater();
        hilo.quit();
        hilo.wait();
    }
    int conexiones() {
        int n = 0;
        QMetaObject::invokeMethod(
            contexto, [&] { n = fiesta->conexiones(); }, Qt::BlockingQueuedConnection);
        return n;
    }
};

Servidor& servidor() {
    static Servidor s;
    return s;
}

int conectar(quint16 puerto) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(puerto);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    const int uno = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
    return s;
}

// Sends one request and reads its whole answer; the body's size.
long pedir(int s, const std::string& peticion, std::string& buffer) {
    if (::send(s, peticion.data(), peticion.size(), 0) != static_cast<ssize_t>(peticion.size()))
        return -1;
    buffer.clear();
    char trozo[65536];
    size_t fin = std::string::npos;
    long largo = -1;
    while (true) {
        if (fin == std::string::npos) {
            fin = buffer.find("\r\n\r\n");
            if (fin != std::string::npos) {
                const size_t cl = buffer.find("Content-Length: ");
                largo = std::stol(buffer.substr(cl + 16));
            }
        }
        if (fin != std::string::npos && buffer.size() >= fin + 4 + largo) return largo;
        const ssize_t n = ::recv(s, trozo, sizeof trozo, 0);
        if (n <= 0) return -1;
        buffer.append(trozo, n);
    }
}

void estadoConCienTurnos(benchmark::State& st) {
    Servidor& sv = servidor();
    const int s = conectar(sv.puerto);
    const std::string peticion =
        "GET " + sv.invitado + "/estado?c=cliente-7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string buffer;
    std::vector<double> tiempos;
    tiempos.reserve(200000);
    long bytes = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        bytes = pedir(s, peticion, buffer);
        tiempos.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        if (bytes < 0) {
            st.SkipWithError("no answer");
            break;
        }
    }
    ::close(s);
    std::sort(tiempos.begin(), tiempos.end());
    st.counters["respuestas_s"] =
        benchmark::Counter(static_cast<double>(tiempos.size()), benchmark::Counter::kIsRate);
    st.counters["p99_ms"] = tiempos.empty() ? 0 : tiempos[tiempos.size() * 99 / 100];
    st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(estadoConCienTurnos)->UseRealTime()->MinTime(2.0);

// The state answer alone, without the network: what each request costs the
// event loop.
void estadoSinRed(benchmark::State& st) {
    std::vector<CancionFiesta> lista;
    for (int i = 0; i < 100; ++i)
        lista.push_back({QStringLiteral("c%1").arg(i), QStringLiteral("Canción %1").arg(i), {}});
    Fiesta f([lista] { return lista; });
    for (int i = 0; i < 100; ++i)
        f.apuntar(QStringLiteral("c%1").arg(i), QStringLiteral("Cantante %1").arg(i),
                  QStringLiteral("cliente-%1").arg(i % 40));
    for (int i = 0; i < 30; ++i) f.votar(1 + i * 3, QStringLiteral("votante-%1").arg(i));
    for (auto _ : st) {
        std::string texto = f.textoEstado(QStringLiteral("cliente-7"), false);
        benchmark::DoNotOptimize(texto.data());
    }
}
BENCHMARK(estadoSinRed)->Unit(benchmark::kMicrosecond);

void pagina(benchmark::State& st) {
    for (auto _ : st) {
        QString p = paginaFiesta();
        benchmark::DoNotOptimize(p.data());
    }
}
BENCHMARK(pagina)->Unit(benchmark::kMicrosecond);

void cancionesDe2000(benchmark::State& st) {
    Servidor& sv = servidor();
    const int s = conectar(sv.puerto);
    const std::string peticion =
        "GET " + sv.invitado + "/canciones HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string buffer;
    long bytes = 0;
    for (auto _ : st) bytes = pedir(s, peticion, buffer);
    ::close(s);
    st.counters["bytes"] = static_cast<double>(bytes);
    if (bytes <= 0) st.SkipWithError("no answer");
}
BENCHMARK(cancionesDe2000)->UseRealTime()->Unit(benchmark::kMillisecond);

long rssKiB() {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind("VmRSS:", 0) == 0) return std::stol(linea.substr(6));
    return 0;
}

void conexionesInactivas256(benchmark::State& st) {
    Servidor& sv = servidor();
    for (auto _ : st) {
        // Connections of earlier benchmarks go first.
        const auto limpio = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sv.conexiones() > 0 && std::chrono::steady_clock::now() < limpio) QThread::msleep(5);
        const int antes = sv.conexiones();
        const long rss0 = rssKiB();
        std::vector<int> abiertas;
        for (int i = 0; i < 256; ++i) abiertas.push_back(conectar(sv.puerto));
        // Each with a half head, so the server holds a parser and timers.
        for (int s : abiertas) ::send(s, "GET / HTTP/1.1\r\n", 16, 0);
        const auto plazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sv.conexiones() < antes + 256 && std::chrono::steady_clock::now() < plazo)
            QThread::msleep(5);
        const long rss1 = rssKiB();
        st.counters["MiB"] = (rss1 - rss0) / 1024.0;
        st.counters["abiertas"] = sv.conexiones() - antes;
        for (int s : abiertas) ::close(s);
    }
}
BENCHMARK(conexionesInactivas256)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    l10n::ponerIdioma(QStringLiteral("es"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
