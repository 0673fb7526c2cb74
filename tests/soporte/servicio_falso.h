// A fake processing program for tests of the local processing service: a
// folder whose "python/bin/python3" is a small executable that runs
// tests/soporte/servicio_falso.py (the fake service, by scenario) with the
// command line the application gave it. The application starts it through
// its ordinary code path. A fake "docker" for container mode records its
// arguments and environment and runs the same fake service on the mapped
// port.
//
//   ProgramaFalso prog(Json{{"rutas", {{"/v1/estado", {{"json", {{"gpu", nullptr}}}}}}}});
//   qputenv("VELISTO_PROCESADO", prog.carpeta().toUtf8());
//   ... start the service ...
//   prog.arranques()[0]["env"]["CLAVE_SERVICIO"]
//   prog.peticiones("/v1/estado")
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "soporte/falsos_python.h"
#include "soporte/fixtures.h"

namespace velisto::prueba {

class ProgramaFalso {
  public:
    using Json = nlohmann::ordered_json;

    // A fresh program folder with the scenario (which may be changed later
    // with `escenario`; a start reads it).
    explicit ProgramaFalso(const Json& escenario = Json::object()) {
        carpeta_ = QString::fromStdString(carpetaTemporal("programa"));
        QDir(carpeta_).mkpath(QStringLiteral("ffmpeg"));
        fijarEscenario(escenario);
        escribirFalso(QDir(carpeta_).filePath(QStringLiteral("python/bin/python3")),
                      lanzador(carpeta_));
    }

    const QString& carpeta() const { return carpeta_; }

    void fijarEscenario(const Json& escenario) const {
        QFile f(QDir(carpeta_).filePath(QStringLiteral("escenario.json")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::fromStdString(escenario.dump()));
    }

    // One entry per start of the fake service.
    std::vector<Json> arranques() const { return lineas("arranques.jsonl"); }
    // Requests received (all, or those for `ruta`), in arrival order.
    std::vector<Json> peticiones(const std::string& ruta = {}) const {
        std::vector<Json> r;
        for (Json& j : lineas("registro.jsonl"))
            if (ruta.empty() || j.value("ruta", "") == ruta) r.push_back(std::move(j));
        return r;
    }
    // Multipart forms received.
    std::vector<Json> formularios() const { return lineas("formularios.jsonl"); }

    // Writes a fake "docker" into `bin`: it appends {"args", "env"} to
    // docker.jsonl beside it; "run" starts the fake service of `programa`
    // in the background on the port mapped by "-p" (and "rm -f" kills it);
    // with a file "falla" beside it, "run" prints its content on standard
    // error and exits with 125.
    static void escribirDocker(const QString& bin, const QString& programa) {
        const QString cuerpo =
            QString::fromUtf8(R"py(
import json, os, signal, subprocess, sys
aqui = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
with open(os.path.join(aqui, "docker.jsonl"), "a") as f:
    f.write(json.dumps({"args": args, "env": {"CLAVE_SERVICIO": os.environ.get("CLAVE_SERVICIO")}}) + "\n")
pidf = os.path.join(aqui, "contenedor.pid")
if args[:1] == ["rm"]:
    try:
        os.killpg(int(open(pidf).read()), signal.SIGKILL)
    except Exception:
        pass
    try:
        os.remove(pidf)
    except OSError:
        pass
    sys.exit(0)
if args[:1] == ["run"]:
    falla = os.path.join(aqui, "falla")
    if os.path.exists(falla):
        sys.stderr.write(open(falla).read())
        sys.exit(125)
    mapa = args[args.index("-p") + 1].split(":")
    p = subprocess.Popen([sys.executable, "-c", "import sys; sys.path.insert(0, %r); import servicio_falso; servicio_falso.main(%r, ['-m', 'uvicorn', 'paquete.servicio:app', '--host', '127.0.0.1', '--port', %r])" % (%1, %2, mapa[2])],
                         start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    open(pidf, "w").write(str(p.pid))
    print("c0ffee")
)py")
                .arg(literal(QStringLiteral(VELISTO_FUENTES "/tests/soporte")), literal(programa));
        escribirFalso(QDir(bin).filePath(QStringLiteral("docker")), cuerpo);
    }

  private:
    static QString literal(const QString& s) {
        return QString::fromStdString(Json(s.toStdString()).dump());
    }

    static QString lanzador(const QString& carpeta) {
        return QStringLiteral(
                   "import sys\nsys.path.insert(0, %1)\nimport servicio_falso\n"
                   "servicio_falso.main(%2, sys.argv[1:])\n")
            .arg(literal(QStringLiteral(VELISTO_FUENTES "/tests/soporte")), literal(carpeta));
    }

    std::vector<Json> lineas(const char* nombre) const {
        std::vector<Json> r;
        QFile f(QDir(carpeta_).filePath(QString::fromLatin1(nombre)));
        if (!f.open(QIODevice::ReadOnly)) return r;
        for (const QByteArray& l : f.readAll().split('\n')) {
            if (l.trimmed().isEmpty()) continue;
            Json j = Json::parse(l.toStdString(), nullptr, false);
            if (!j.is_discarded()) r.push_back(std::move(j));
        }
        return r;
    }

    QString carpeta_;
};

}  // namespace velisto::prueba
