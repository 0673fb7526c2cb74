// A scripted HTTP/1.1 server on 127.0.0.1 for tests of anything that talks
// HTTP: downloads, manifests, update checks, uploads, cloud calls.
//
// The server is tests/soporte/servidor_falso.py (Python 3, http.server; its
// docstring lists every scenario key). This helper writes the scenario,
// starts the script through QProcess, waits for the port it prints (the
// system picks a free one, so suites run in parallel), and reads back the
// JSON-lines log of every request it received.
//
//   ServidorFalso s(Json{{"rutas", {{"/p.json", {{"json", manifiesto}}},
//                               {"/a.bin", {{"archivo", ruta}, {"parar_tras", 1000}}}}}});
//   ASSERT_TRUE(s.enMarcha());
//   ... s.url("/p.json") ...
//   auto pedidos = s.peticiones("/a.bin");
//   EXPECT_EQ(pedidos[1]["cabeceras"]["range"], "bytes=1000-");
//
// A server that never answers is the scenario {"sin_respuesta": true}; a
// refused connection is `puertoCerrado()`. The process is killed when the
// helper goes.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "soporte/fixtures.h"

namespace velisto::prueba {

class ServidorFalso {
  public:
    using Json = nlohmann::ordered_json;

    explicit ServidorFalso(const Json& escenario) {
        carpeta_ = QString::fromStdString(carpetaTemporal("servidor"));
        const QString rutaEscenario = QDir(carpeta_).filePath(QStringLiteral("escenario.json"));
        registro_ = QDir(carpeta_).filePath(QStringLiteral("registro.jsonl"));
        QFile f(rutaEscenario);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write(QByteArray::fromStdString(escenario.dump()));
        f.close();
        proceso_.setProgram(QStringLiteral("python3"));
        proceso_.setArguments({QStringLiteral(VELISTO_FUENTES "/tests/soporte/servidor_falso.py"),
                               rutaEscenario, registro_});
        proceso_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proceso_.start();
        if (!proceso_.waitForStarted(5000)) return;
        // The port line; waitForReadyRead runs no event loop of the caller.
        QDeadlineTimer plazo(10000);
        QByteArray linea;
        while (!linea.contains('\n') && !plazo.hasExpired()) {
            if (proceso_.waitForReadyRead(static_cast<int>(plazo.remainingTime())))
                linea += proceso_.readAllStandardOutput();
            else if (proceso_.state() != QProcess::Running)
                break;
        }
        puerto_ = linea.trimmed().toInt();
    }

    ~ServidorFalso() {
        if (proceso_.state() != QProcess::NotRunning) {
            proceso_.kill();
            proceso_.waitForFinished(5000);
        }
    }

    ServidorFalso(const ServidorFalso&) = delete;
    ServidorFalso& operator=(const ServidorFalso&) = delete;

    bool enMarcha() const { return puerto_ > 0; }
    int puerto() const { return puerto_; }
    // "http://127.0.0.1:<port>" followed by `ruta`.
    QString url(const QString& ruta = {}) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(puerto_) + ruta;
    }
    // The server's folder (scenario, log; a free place for "guardar").
    const QString& carpeta() const { return carpeta_; }

    // Every request logged so far, in arrival order; only those for `ruta`
    // when given.
    std::vector<Json> peticiones(const std::string& ruta = {}) const {
        std::vector<Json> todas;
        QFile f(registro_);
        if (!f.open(QIODevice::ReadOnly)) return todas;
        for (const QByteArray& linea : f.readAll().split('\n')) {
            if (linea.trimmed().isEmpty()) continue;
            Json j = Json::parse(linea.toStdString(), nullptr, false);
            if (j.is_discarded()) continue;  // a line being written
            if (ruta.empty() || j.value("ruta", "") == ruta) todas.push_back(std::move(j));
        }
        return todas;
    }

    // A loopback address nothing listens on: a refused connection.
    static QString puertoCerrado() {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        const int p = s.serverPort();
        s.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(p);
    }

  private:
    QString carpeta_;
    QString registro_;
    QProcess proceso_;
    int puerto_ = 0;
};

}  // namespace velisto::prueba
