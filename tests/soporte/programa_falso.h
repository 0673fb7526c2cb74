// A processing program to install in tests: tar parts made at test time by
// tests/soporte/hacer_tar.py, served with their manifest by the scripted
// loopback server (see servidor_falso.h).
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <memory>
#include <string>
#include <vector>

#include "preparar/componentes.h"
#include "soporte/archivos_qt.h"
#include "soporte/fixtures.h"
#include "soporte/servidor_falso.h"

namespace velisto::prueba {

// Writes a tar part from its entries ({"nombre", "contenido"} files,
// {"nombre", "enlace"} links); answers its path.
inline QString hacerTar(const QString& carpeta, const QString& nombre,
                        const nlohmann::ordered_json& entradas) {
    const QString lista = QDir(carpeta).filePath(nombre + ".json");
    escribirBytes(lista, QByteArray::fromStdString(entradas.dump()));
    const QString tar = QDir(carpeta).filePath(nombre);
    const std::string orden = "python3 " VELISTO_FUENTES "/tests/soporte/hacer_tar.py '" +
                              tar.toStdString() + "' '" + lista.toStdString() + "'";
    EXPECT_EQ(ejecutar(orden), 0);
    return tar;
}

// The entries of an installable program: its runtime and its converter.
inline nlohmann::ordered_json entradasPrograma() {
    return nlohmann::ordered_json::array(
        {{{"nombre", Componentes::kPython}, {"contenido", "#!/bin/sh"}},
         {{"nombre", "ffmpeg/ffmpeg"}, {"contenido", "x"}}});
}

// The manifest at "/p/procesado.json" with one part "/p/parte0.tar";
// `parte` adds scenario keys to the part's answer (a stall, a delay).
inline std::unique_ptr<ServidorFalso> servirPrograma(
    const std::string& version = "2.0",
    nlohmann::ordered_json parte = nlohmann::ordered_json::object()) {
    const QString obra = QString::fromStdString(carpetaTemporal("programa"));
    const QString tar = hacerTar(obra, QStringLiteral("parte0.tar"), entradasPrograma());
    const QByteArray bytes = leerBytes(tar);
    parte["archivo"] = tar.toStdString();
    nlohmann::ordered_json manifiesto = {
        {"formato", "velisto-procesado"},
        {"version", version},
        {"bytes_instalado", 1000},
        {"partes",
         nlohmann::ordered_json::array(
             {{{"nombre", "parte0.tar"},
               {"url", "parte0.tar"},
               {"sha256",
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString()},
               {"bytes", bytes.size()}}})}};
    return std::make_unique<ServidorFalso>(nlohmann::ordered_json{
        {"rutas", {{"/p/procesado.json", {{"json", manifiesto}}}, {"/p/parte0.tar", parte}}}});
}

}  // namespace velisto::prueba
