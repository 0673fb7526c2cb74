// The party's web server under load: state answers over one keep-alive
// connection with 100 turns, the guest page, the song list of a 2000-song
// library, the memory of 256 idle connections and of a peer that pipelines
// requests without reading the answers. The server runs on its
// own thread's event loop; the client is a plain blocking socket.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "fiesta/fiesta.h"
#include "fiesta/pagina_fiesta.h"
#include "l10n/idioma.h"
#include "paquete/biblioteca.h"
#include "soporte_bancos.h"
#include "soporte_red.h"

namespace {

using namespace velisto::banco;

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
    HiloServidor hilo;
    Fiesta* fiesta = nullptr;
    quint16 puerto = 0;
    std::string invitado;

    Servidor() {
        biblioteca = std::make_unique<Biblioteca>(carpeta.path());
        for (int i = 0; i < kCanciones; ++i) {
            const QString id = QStringLiteral("cancion%1").arg(i, 4, 10, QLatin1Char('0'));
            escribirManifiesto(biblioteca->carpetaCanciones() + "/" + id, id,
                               QStringLiteral("Canción %1").arg(i),
                               QStringLiteral("Intérprete %1").arg(i % 97), 200);
        }
        hilo.en([this] {
            OpcionesFiesta o;
            o.buscarIp = enBucle;
            o.puertos = {0};
            o.versionCanciones = &Biblioteca::version;  // as the party screen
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
            for (int i = 0; i < 12; ++i) fiesta->anotar(QStringLiteral("N%1").arg(i), "T", i * 500);
            puerto = *fiesta->puerto();
            invitado = "/" + fiesta->fichaInvitado().toStdString();
        });
    }
    ~Servidor() {
        hilo.en([this] { delete fiesta; });
    }
    int conexiones() {
        int n = 0;
        hilo.en([&] { n = fiesta->conexiones(); });
        return n;
    }
};

Servidor& servidor() {
    static Servidor s;
    return s;
}

void estadoConCienTurnos(benchmark::State& st) {
    Servidor& sv = servidor();
    const int s = conectarBucle(sv.puerto);
    const std::string peticion =
        "GET " + sv.invitado + "/estado?c=cliente-7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string buffer;
    std::vector<double> tiempos;
    tiempos.reserve(200000);
    long bytes = 0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        bytes = pedirBucle(s, peticion, buffer);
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

// The song list of 2000 songs, and what each request costs the server's
// event loop (its thread's CPU time). The list is kept until the library
// changes: the first request after a change reads the library again.
void cancionesDe2000(benchmark::State& st) {
    Servidor& sv = servidor();
    const int s = conectarBucle(sv.puerto);
    const std::string peticion =
        "GET " + sv.invitado + "/canciones HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string buffer;
    long bytes = 0;
    double cpu0 = 0, cpu1 = 0;
    sv.hilo.en([&] { cpu0 = cpuHiloMs(); });
    for (auto _ : st) bytes = pedirBucle(s, peticion, buffer);
    sv.hilo.en([&] { cpu1 = cpuHiloMs(); });
    ::close(s);
    st.counters["bytes"] = static_cast<double>(bytes);
    st.counters["ms_bucle"] = (cpu1 - cpu0) / static_cast<double>(st.iterations());
    if (bytes <= 0) st.SkipWithError("no answer");
}
BENCHMARK(cancionesDe2000)->UseRealTime()->Unit(benchmark::kMillisecond);

void conexionesInactivas256(benchmark::State& st) {
    Servidor& sv = servidor();
    for (auto _ : st) {
        // Connections of earlier benchmarks go first.
        const auto limpio = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sv.conexiones() > 0 && std::chrono::steady_clock::now() < limpio) QThread::msleep(5);
        const int antes = sv.conexiones();
        const qint64 rss0 = rssKiB();
        // From 16 addresses, as many phones: one address alone gets only a
        // handful of connections.
        std::vector<int> abiertas;
        for (int i = 0; i < 256; ++i)
            abiertas.push_back(conectarBucle(sv.puerto, 0x7f000101 + static_cast<quint32>(i / 16)));
        // Each with a half head, so the server holds a parser and timers.
        for (int s : abiertas) ::send(s, "GET / HTTP/1.1\r\n", 16, 0);
        const auto plazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sv.conexiones() < antes + 256 && std::chrono::steady_clock::now() < plazo)
            QThread::msleep(5);
        const qint64 rss1 = rssKiB();
        st.counters["MiB"] = (rss1 - rss0) / 1024.0;
        st.counters["abiertas"] = sv.conexiones() - antes;
        for (int s : abiertas) ::close(s);
    }
}
BENCHMARK(conexionesInactivas256)->Iterations(1)->UseRealTime();

// A peer that pipelines state requests for 3 s and never reads an answer:
// the process's peak growth meanwhile (the server stops taking its bytes
// once its answers back up, and the peer's sending stalls), and what the
// peer got to send.
void cadenaSinLeer(benchmark::State& st) {
    Servidor& sv = servidor();
    const std::string una =
        "GET " + sv.invitado + "/estado?c=cliente-7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string lote;
    while (lote.size() < 64 * 1024) lote += una;
    for (auto _ : st) {
        const qint64 rss0 = rssKiB();
        qint64 pico = rss0;
        const int s = conectarBucle(sv.puerto);
        long enviados = 0;
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        auto muestra = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < fin) {
            const ssize_t n = ::send(s, lote.data(), lote.size(), MSG_DONTWAIT);
            if (n > 0)
                enviados += n;
            else if (errno == EAGAIN || errno == EWOULDBLOCK)
                QThread::usleep(500);
            else
                break;
            if (std::chrono::steady_clock::now() - muestra > std::chrono::milliseconds(20)) {
                pico = std::max(pico, rssKiB());
                muestra = std::chrono::steady_clock::now();
            }
        }
        pico = std::max(pico, rssKiB());
        ::close(s);
        st.counters["pico_MiB"] = (pico - rss0) / 1024.0;
        st.counters["enviados_MiB"] = enviados / 1048576.0;
    }
}
BENCHMARK(cadenaSinLeer)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    l10n::ponerIdioma(QStringLiteral("es"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
