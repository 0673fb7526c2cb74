#include "pantallas/cantar/exportar_mezcla.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "comun/carpetas.h"
#include "comun/errores.h"
#include "nucleo/nucleo.h"
#include "pantallas/cantar/datos_toma.h"
#include "paquete/cancion.h"

namespace {

// One lock per output file (by absolute path), taken by a render for its
// whole run. Entries are never dropped: a take folder has a handful of mixes.
std::shared_ptr<std::mutex> cerrojoDe(const QString& salida) {
    static std::mutex guarda;
    static std::map<QString, std::shared_ptr<std::mutex>> cerrojos;
    const QString clave = QFileInfo(salida).absoluteFilePath();
    std::lock_guard<std::mutex> g(guarda);
    auto& c = cerrojos[clave];
    if (!c) c = std::make_shared<std::mutex>();
    return c;
}

// The renders running and the shut-down's waits for them. UI thread only.
// A QFuture takes one continuation only (a second one replaces the first),
// so the waits get promises of their own instead of continuations on the
// renders' futures.
struct Seguimiento {
    int activos = 0;
    std::vector<std::shared_ptr<QPromise<void>>> esperas;
};

Seguimiento& seguimiento() {
    static Seguimiento s;
    return s;
}

// A fresh, unused name beside `destino` (".name.XXXXXX.tmp"); the file is
// created empty so no other writer picks the same name.
QString temporalJunto(const QString& destino, QString* error) {
    const QFileInfo info(destino);
    QTemporaryFile t(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                     QStringLiteral(".XXXXXX.tmp"));
    t.setAutoRemove(false);
    if (!t.open()) {
        *error = t.errorString();
        return {};
    }
    return t.fileName();
}

bool renombrar(const QString& origen, const QString& destino, QString* error) {
    std::error_code ec;
    // Replaces the old file in one step (rename(2); MoveFileEx on Windows).
    std::filesystem::rename(aRutaFs(origen), aRutaFs(destino), ec);
    if (ec) *error = QString::fromStdString(ec.message());
    return !ec;
}

}  // namespace

PedidoMezcla PedidoMezcla::de(const Cancion& cancion, const std::vector<NotaRef>& notas,
                              const Efectos& efectos, const QString& toma, const QString& salida,
                              double vozOriginal) {
    const DatosToma datos = DatosToma::leer(toma);
    PedidoMezcla p;
    p.efectos = efectos;
    p.notas = notas;
    p.pistas = {
        cancion.ruta(QStringLiteral("instrumental.opus")), cancion.ruta(QStringLiteral("voz.opus")),
        cancion.tieneCoros() ? std::optional<QString>(cancion.ruta("coros.opus")) : std::nullopt};
    p.ganancias = {1.0, vozOriginal, 1.0};
    p.toma = toma;
    p.salida = salida;
    p.inicio = datos.inicio;
    p.tempo = datos.tempo;
    p.transposicion = datos.transposicion;
    return p;
}

QString ExportadorMezcla::rutaMezcla(const QString& toma) {
    return toma.left(toma.size() - 4) + QStringLiteral("_mezcla.wav");
}

QString ExportadorMezcla::rutaClip(const QString& toma) {
    return toma.left(toma.size() - 4) + QStringLiteral("_clip.wav");
}

QFuture<std::optional<QString>> ExportadorMezcla::exportar(PedidoMezcla pedido) {
    ++seguimiento().activos;
    return QtConcurrent::run([p = std::move(pedido)] { return correr(p); })
        .then(qApp, [](std::optional<QString> fallo) {
            Seguimiento& s = seguimiento();
            if (--s.activos == 0) {
                for (auto& espera : s.esperas) espera->finish();
                s.esperas.clear();
            }
            return fallo;
        });
}

std::optional<QString> ExportadorMezcla::correr(const PedidoMezcla& p) {
    // Nothing may escape a pool thread: every failure becomes the text.
    try {
        const auto cerrojo = cerrojoDe(p.salida);
        std::lock_guard<std::mutex> g(*cerrojo);
        QString error;
        const QString temporal = temporalJunto(p.salida, &error);
        if (temporal.isEmpty()) return ErrorArchivo::de(p.salida, error).mensaje();
        try {
            Nucleo::exportarToma(p.efectos, p.ganancias, p.notas, p.pistas, p.toma, temporal,
                                 p.inicio, p.tempo, p.transposicion);
        } catch (...) {
            QFile::remove(temporal);
            throw;
        }
        // The temporary file was made readable by its owner only; a mix keeps
        // the usual permissions of a new file.
        QFile::setPermissions(temporal, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (!renombrar(temporal, p.salida, &error)) {
            QFile::remove(temporal);
            return ErrorArchivo::de(p.salida, error).mensaje();
        }
        return std::nullopt;
    } catch (...) {
        return textoFallo(std::current_exception());
    }
}

QFuture<void> ExportadorMezcla::pendientes() {
    Seguimiento& s = seguimiento();
    if (s.activos == 0) return QtFuture::makeReadyFuture();
    auto espera = std::make_shared<QPromise<void>>();
    espera->start();
    s.esperas.push_back(espera);
    return espera->future();
}

void ExportadorMezcla::copiar(const QString& origen, const QString& destino) {
    QString error;
    const QString temporal = temporalJunto(destino, &error);
    if (temporal.isEmpty()) throw ErrorArchivo::de(destino, error);
    QFile::remove(temporal);  // QFile::copy refuses an existing target
    QFile fuente(origen);
    if (!fuente.copy(temporal)) {
        QFile::remove(temporal);
        throw ErrorArchivo::de(destino, fuente.errorString());
    }
    if (!renombrar(temporal, destino, &error)) {
        QFile::remove(temporal);
        throw ErrorArchivo::de(destino, error);
    }
}
