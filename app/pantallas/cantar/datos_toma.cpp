/*
 * Derives the sidecar's path from the take's and reads its three figures, where absence falls back
 * to a default but a wrong type throws.
 */
#include "pantallas/cantar/datos_toma.h"

#include <QFile>
#include <QFileInfo>

#include "comun/archivo_json.h"
#include "comun/errores.h"

QString DatosToma::ruta(const QString& rutaToma) {
    // Drops four characters without looking at them: "a/t1.wav" gives "a/t1.json". The caller must
    // pass a path that ends in a dot and three letters.
    return rutaToma.left(rutaToma.size() - 4) + QStringLiteral(".json");
}

DatosToma DatosToma::leer(const QString& rutaToma) {
    return leerSiHay(rutaToma).value_or(DatosToma{});
}

std::optional<DatosToma> DatosToma::leerSiHay(const QString& rutaToma) {
    DatosToma d;
    const QString rutaJson = ruta(rutaToma);
    QFile archivo(rutaJson);
    if (!archivo.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = archivo.readAll();
    // With exceptions off, a syntax error gives a discarded value, which is no object either, so
    // the check below covers broken text too.
    const Json objeto = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr,
                                    /*allow_exceptions=*/false);
    if (!objeto.is_object()) return std::nullopt;
    const auto numero = [&](const char* clave, double& destino) {
        const auto it = objeto.find(clave);
        if (it == objeto.end()) return;
        if (!it->is_number()) {
            throw ErrorTipoDatos(QStringLiteral("%1: \"%2\" no es un número")
                                     .arg(QFileInfo(rutaJson).fileName(), QLatin1String(clave)));
        }
        destino = it->get<double>();
    };
    numero("inicio_cancion_s", d.inicio);
    numero("tempo", d.tempo);
    numero("transposicion", d.transposicion);
    return d;
}
