// Helpers the application's benchmarks share: the offscreen application,
// percentile counters, the event-loop and memory watches of the transfer
// benchmarks, a 150 s song written to disk, and an engine that does nothing.
// Header only: every benchmark links a different set of libraries.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <vector>

#include "comun/escena.h"
#include "comun/futuro.h"
#include "l10n/idioma.h"
#include "nucleo/motor_nucleo.h"

namespace velisto::banco {

// The application of the painting benchmarks: always offscreen, with the
// scene's styles, so what is measured is what the screens paint.
inline QApplication& appPantallas(const char* nombre) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(nombre), nullptr};
    static QApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* q = new QApplication(argc, argv);
        Escena::aplicar(*q, Escena::tema());
        return q;
    }();
    return *a;
}

// The application of the transfer benchmarks: offscreen unless the caller
// chose a platform, no styles.
inline QApplication& appRed() {
    static int argc = 1;
    static char nombre[] = "banco";
    static char* argv[] = {nombre, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

// main() of the benchmarks that need the application for their whole run:
// offscreen unless chosen otherwise, the scene's styles, Spanish texts.
inline int mainPantallas(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Escena::aplicar(app, Escena::tema());
    l10n::ponerIdioma(QString("es"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Reports the median and the 99th percentile of per-iteration times in ms
// (sorts `ms`).
inline void informarMs(benchmark::State& estado, std::vector<double>& ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    estado.counters["mediana_ms"] = ms[ms.size() / 2];
    estado.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// A figure of this process from /proc/self/status in KiB ("VmRSS:",
// "VmHWM:", ...); 0 where it cannot be read.
inline qint64 kibProceso(const char* clave) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(clave))
            return l.mid(static_cast<qsizetype>(std::strlen(clave)))
                .trimmed()
                .split(' ')
                .first()
                .toLongLong();
    return 0;
}

inline qint64 rssKiB() {
    return kibProceso("VmRSS:");
}

// Runs the loop until `f` finishes, sampling RSS into `picoRss` and the
// longest gap between 5 ms ticks (ms) into `paradaMs`.
template <class T>
void correrMidiendo(QFuture<T> f, qint64& picoRss, double& paradaMs) {
    QElapsedTimer reloj;
    reloj.start();
    qint64 anterior = 0;
    QTimer tic;
    tic.setInterval(5);
    QObject::connect(&tic, &QTimer::timeout, [&] {
        const qint64 ahora = reloj.elapsed();
        paradaMs = std::max(paradaMs, static_cast<double>(ahora - anterior));
        anterior = ahora;
        picoRss = std::max(picoRss, rssKiB());
    });
    tic.start();
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the loop until `f` finishes or `ms` pass; true when it finished
// without a failure.
template <class T>
bool esperar(const QFuture<T>& f, int ms = 600000) {
    QElapsedTimer t;
    t.start();
    while (!f.isFinished() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return f.isFinished() && !futuro::falloDe(f);
}

inline void escribirArchivo(const QString& ruta, const QByteArray& datos) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (f.open(QIODevice::WriteOnly)) f.write(datos);
}

// A song folder `carpeta` that holds only its manifest (what a listing
// reads), with the instrumental and voice stems and no backing vocals;
// `sha256` is the members of the digests' object, as JSON text.
inline void escribirManifiesto(const QString& carpeta, const QString& id, const QString& titulo,
                               const QString& artista, int duracion,
                               const QString& sha256 = QString()) {
    escribirArchivo(
        carpeta + "/manifest.json",
        QStringLiteral(
            R"({"formato":"velisto-paquete","version_formato":1,"id":"%1","titulo":"%2",)"
            R"("artista":"%3","duracion_s":%4,"pistas":{"instrumental":)"
            R"("instrumental.opus","voz":"voz.opus","coros":null},"sha256":{%5}})")
            .arg(id, titulo, artista, QString::number(duracion), sha256)
            .toUtf8());
}

// A song of 150 s in `carpeta`: 300 notes of 0.4 s every 0.5 s (every 30th
// golden), a phrase and a lyrics line of six words every 5 s. Returns
// `carpeta`.
inline QString escribirCancion150(const QString& carpeta, const QString& id,
                                  const QString& titulo) {
    escribirArchivo(
        carpeta + "/manifest.json",
        QStringLiteral(
            R"({"formato":"velisto-paquete","version_formato":1,"id":"%1","titulo":"%2",)"
            R"("duracion_s":150,"pistas":{"instrumental":"instrumental.opus","voz":"voz.opus"},"sha256":{}})")
            .arg(id, titulo)
            .toUtf8());
    QString ns, fs, ls;
    for (int i = 0; i < 300; ++i)
        ns += QStringLiteral(
                  "%1{\"inicio\":%2,\"fin\":%3,\"midi\":%4,\"confianza\":0.9,\"dorada\":%5}")
                  .arg(i ? "," : "")
                  .arg(i * 0.5)
                  .arg(i * 0.5 + 0.4)
                  .arg(55 + (i * 7) % 17)
                  .arg(i % 30 == 0 ? "true" : "false");
    for (int i = 0; i < 30; ++i) {
        const double a = i * 5.0;
        fs += QStringLiteral("%1{\"inicio\":%2,\"fin\":%3,\"linea\":%4}")
                  .arg(i ? "," : "")
                  .arg(a)
                  .arg(a + 4.5)
                  .arg(i);
        QString ps;
        for (int w = 0; w < 6; ++w)
            ps += QStringLiteral("%1{\"inicio\":%2,\"fin\":%3,\"palabra\":\"palabra%4\"}")
                      .arg(w ? "," : "")
                      .arg(a + w * 0.7)
                      .arg(a + w * 0.7 + 0.6)
                      .arg(w);
        ls += QStringLiteral(
                  "%1{\"inicio\":%2,\"fin\":%3,\"texto\":\"una linea de la "
                  "letra\",\"palabras\":[%4]}")
                  .arg(i ? "," : "")
                  .arg(a)
                  .arg(a + 4.5)
                  .arg(ps);
    }
    escribirArchivo(carpeta + "/melodia.json",
                    QStringLiteral("{\"curva\":{\"inicio\":0,\"paso\":0.01,\"cents\":[]},"
                                   "\"afinacion_cents\":0,\"notas\":[%1],\"frases\":[%2]}")
                        .arg(ns, fs)
                        .toUtf8());
    escribirArchivo(carpeta + "/letra.json",
                    QStringLiteral("{\"idioma\":\"es\",\"lineas\":[%1]}").arg(ls).toUtf8());
    return carpeta;
}

// An engine that does nothing: not playing, no take, no frames. Benchmarks
// override what they drive.
class MotorQuieto : public MotorNucleo {
  public:
    QString ultimoError() const override { return {}; }
    void cargarPista(int, const QString&) override {}
    void cerrarPista(int) override {}
    void reproducir() override {}
    void pausar() override {}
    bool reproduciendo() const override { return false; }
    void buscar(double) override {}
    double posicion() const override { return 0; }
    double duracion() const override { return 0; }
    void ganancia(int, double) override {}
    void retorno(double) override {}
    void tono(double) override {}
    void tempo(double) override {}
    void formantes() override {}
    void latencia(double) override {}
    void referencia(const std::vector<NotaRef>&, const std::vector<FraseRef>&) override {}
    void tomaIniciar(int, const std::optional<QString>&) override {}
    void tomaParar() override {}
    bool tomaActiva() const override { return false; }
    void escucha(bool) override {}
    void eco(bool) override {}
    void microExterno(bool) override {}
    void escribirMicroExterno(QByteArrayView) override {}
    std::vector<Trama> leerTramas() override { return {}; }
    Resultado resultado(int) override { return {}; }
};

}  // namespace velisto::banco
