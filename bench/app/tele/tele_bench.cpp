// The TV library server and the phone-microphone receiver under load: a
// package with 12 MB of stems built and downloaded over loopback, the memory
// of four parallel downloads, the song list of 2000 songs, and the
// receiver's CPU time per second of audio. Servers run on a thread of their
// own; clients are plain blocking sockets (and one QWebSocket).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <cerrno>
#include <ctime>

#include "comun/escritura_atomica.h"
#include "fiesta/receptor_micro.h"
#include "nucleo/nucleo.h"
#include "paquete/biblioteca.h"
#include "soporte_bancos.h"
#include "soporte_red.h"
#include "tele/servidor_tele.h"

namespace {

using namespace velisto::banco;

constexpr int kCanciones = 2000;

QByteArray azar(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(7);
    g.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
    return b;
}

void manifiesto(const QString& carpeta, const QString& id, const QString& sha) {
    escribirManifiesto(carpeta, id, QStringLiteral("Canción ") + id, QStringLiteral("Intérprete"),
                       200, sha);
}

// A library with one song of 12 MB of stems and 2000 small songs, served
// from a thread of its own by a paired TV's server.
struct Tele {
    QTemporaryDir carpeta;
    std::unique_ptr<Biblioteca> biblioteca;
    HiloServidor hilo;
    ServidorTele* tele = nullptr;
    quint16 puerto = 0;
    std::string ficha;
    std::optional<Cancion> grande;

    Tele() {
        biblioteca = std::make_unique<Biblioteca>(carpeta.path());
        const QString g = biblioteca->carpetaCanciones() + "/grande";
        manifiesto(g, "grande", R"("instrumental.opus":"x","voz.opus":"x","letra.json":"x")");
        escribirAtomicamente(g + "/instrumental.opus", azar(8'000'000));
        escribirAtomicamente(g + "/voz.opus", azar(4'000'000));
        escribirAtomicamente(g + "/letra.json", QByteArray(20'000, ' ') + "{}");
        grande = Cancion::abrir(g);
        for (int i = 0; i < kCanciones - 1; ++i)
            manifiesto(biblioteca->carpetaCanciones() + QStringLiteral("/c%1").arg(i),
                       QStringLiteral("c%1").arg(i), {});
        hilo.en([this] {
            OpcionesTele o;
            o.puertos = {0};
            o.puertoDescubrimiento = 0;
            o.versionCanciones = &Biblioteca::version;  // as the environment
            Biblioteca* b = biblioteca.get();
            tele = new ServidorTele([b] { return b->canciones(); }, carpeta.path(), o);
            tele->abrir();
            puerto = *tele->puerto();
        });
        // Pair over the network like a TV.
        const int s = conectar();
        std::string r;
        std::string codigo;
        hilo.en([&] { codigo = tele->codigo().toStdString(); });
        const std::string cuerpo = "{\"codigo\":\"" + codigo + "\"}";
        pedirBucle(s,
                   "POST /v1/emparejar HTTP/1.1\r\nContent-Length: " +
                       std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo,
                   r);
        ::close(s);
        const size_t i = r.find("\"ficha\":\"");
        ficha = r.substr(i + 9, 43);
    }
    ~Tele() {
        hilo.en([this] { delete tele; });
    }
    int conectar() const { return conectarBucle(puerto); }
    std::string get(const std::string& ruta) const {
        return "GET " + ruta + " HTTP/1.1\r\nAuthorization: Bearer " + ficha + "\r\n\r\n";
    }
};

Tele& tele() {
    static Tele t;
    return t;
}

void paquete12MB(benchmark::State& st) {
    Tele& t = tele();
    long bytes = 0;
    for (auto _ : st) {
        QByteArray p = ServidorTele::empaquetar(*t.grande);
        bytes = p.size();
        benchmark::DoNotOptimize(p.data());
    }
    st.counters["MB"] = bytes / 1e6;
}
BENCHMARK(paquete12MB)->Unit(benchmark::kMillisecond);

// The whole request, and apart from it the transfer after the first byte
// (the package is built before its head goes out).
void descarga12MB(benchmark::State& st) {
    Tele& t = tele();
    const int s = t.conectar();
    std::string r;
    long bytes = 0;
    double transferencia = 0;
    std::vector<char> trozo(1 << 20);
    const std::string peticion = t.get("/v1/canciones/grande.velisto");
    for (auto _ : st) {
        ::send(s, peticion.data(), peticion.size(), 0);
        ssize_t n = ::recv(s, trozo.data(), trozo.size(), 0);
        const auto t0 = std::chrono::steady_clock::now();
        std::string cabeza(trozo.data(), n);
        const size_t fin = cabeza.find("\r\n\r\n");
        bytes = std::stol(cabeza.substr(cabeza.find("Content-Length: ") + 16));
        long recibido = n - static_cast<long>(fin) - 4;
        while (recibido < bytes && (n = ::recv(s, trozo.data(), trozo.size(), 0)) > 0)
            recibido += n;
        transferencia +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    ::close(s);
    st.SetBytesProcessed(st.iterations() * bytes);
    st.counters["MB_s_tras_primer_byte"] = st.iterations() * bytes / transferencia / 1e6;
}
BENCHMARK(descarga12MB)->UseRealTime()->Unit(benchmark::kMillisecond);

void cuatroDescargas(benchmark::State& st) {
    Tele& t = tele();
    for (auto _ : st) {
        const qint64 antes = rssKiB();
        qint64 pico = antes;
        std::vector<int> s;
        for (int i = 0; i < 4; ++i) {
            s.push_back(t.conectar());
            // Closed by the server once sent: the end of each is its EOF.
            const std::string p =
                "GET /v1/canciones/grande.velisto HTTP/1.1\r\nConnection: close\r\n"
                "Authorization: Bearer " +
                t.ficha + "\r\n\r\n";
            ::send(s.back(), p.data(), p.size(), 0);
        }
        // Read all four side by side, a slice at a time, watching the peak.
        std::vector<bool> acabada(4, false);
        std::vector<char> trozo(256 * 1024);
        int quedan = 4;
        while (quedan > 0) {
            for (int i = 0; i < 4; ++i) {
                if (acabada[i]) continue;
                const ssize_t n = ::recv(s[i], trozo.data(), trozo.size(), MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    acabada[i] = true;
                    --quedan;
                }
            }
            pico = std::max(pico, rssKiB());
            QThread::usleep(500);
        }
        for (int x : s) ::close(x);
        st.counters["pico_MiB"] = (pico - antes) / 1024.0;
    }
}
BENCHMARK(cuatroDescargas)->Iterations(1)->UseRealTime();

// The song list of 2000 songs, and what each request costs the server's
// event loop (its thread's CPU time). The list is kept until the library
// changes: the first request after a change reads the library again.
void listaDe2000(benchmark::State& st) {
    Tele& t = tele();
    const int s = t.conectar();
    std::string r;
    long bytes = 0;
    double cpu0 = 0, cpu1 = 0;
    t.hilo.en([&] { cpu0 = cpuHiloMs(); });
    for (auto _ : st) bytes = pedirBucle(s, t.get("/v1/canciones"), r);
    t.hilo.en([&] { cpu1 = cpuHiloMs(); });
    ::close(s);
    st.counters["KB"] = bytes / 1e3;
    st.counters["ms_bucle"] = (cpu1 - cpu0) / static_cast<double>(st.iterations());
}
BENCHMARK(listaDe2000)->UseRealTime()->Unit(benchmark::kMillisecond);

// One small song's package, from the request to the last byte: the song is
// found among the kept listing's folders, not by listing the library.
void descargaPequena(benchmark::State& st) {
    Tele& t = tele();
    const int s = t.conectar();
    std::string r;
    long bytes = 0;
    for (auto _ : st) bytes = pedirBucle(s, t.get("/v1/canciones/c7.velisto"), r);
    ::close(s);
    st.counters["bytes"] = static_cast<double>(bytes);
    if (bytes <= 0) st.SkipWithError("no answer");
}
BENCHMARK(descargaPequena)->UseRealTime()->Unit(benchmark::kMillisecond);

// 10 s of audio in 20 ms messages from a phone; the receiver's thread's CPU
// time, engine writes included, per second of audio.
void receptorPorSegundo(benchmark::State& st) {
    std::unique_ptr<Nucleo> nucleo = Nucleo::crear(true);
    auto hilo = std::make_unique<HiloServidor>();
    ReceptorMicro* receptor = nullptr;
    quint16 puerto = 0;
    QString codigo;
    hilo->en([&] {
        OpcionesMicro o;
        o.puerto = 0;
        o.puertoDescubrimiento = 0;
        receptor = new ReceptorMicro(*nucleo, o);
        receptor->abrir();
        puerto = receptor->puerto();
        codigo = receptor->codigo();
    });
    const QByteArray mensaje(1920, 3);
    for (auto _ : st) {
        QWebSocket movil;
        movil.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/micro?codigo=%2&tasa=48000")
                            .arg(puerto)
                            .arg(codigo)));
        while (movil.state() != QAbstractSocket::ConnectedState) QCoreApplication::processEvents();
        double cpu0 = 0, cpu1 = 0;
        hilo->en([&] { cpu0 = cpuHiloMs(); });
        for (int i = 0; i < 500; ++i) {
            movil.sendBinaryMessage(mensaje);
            movil.flush();
            QThread::usleep(2000);
        }
        // Everything sent is through once a round trip on the thread is.
        QThread::msleep(50);
        hilo->en([&] { cpu1 = cpuHiloMs(); });
        st.counters["ms_cpu_por_s"] = (cpu1 - cpu0) / 10.0;
        movil.close();
    }
    hilo->en([&] { delete receptor; });
    hilo.reset();
    nucleo->destruir();
}
BENCHMARK(receptorPorSegundo)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
