// One song folder: its manifest and the files beside it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "comun/archivo_json.h"
#include "paquete/letra.h"
#include "paquete/melodia.h"

class Cancion {
  public:
    // Reads manifest.json of `carpeta` and tests its format and version.
    // Raises ErrorPaquete (no manifest, not a song package, another version),
    // ErrorArchivo, ErrorFormato, or ErrorTipoDatos (not an object, no
    // version). No other key is tested here.
    static Cancion abrir(const QString& carpeta);

    const QString& carpeta() const { return carpeta_; }
    // The manifest as read when the object was made, in its key order; every
    // rewrite writes this map whole, so the last writer of a folder wins.
    const Json& manifest() const { return manifest_; }
    Json& manifest() { return manifest_; }

    // Getters read the map at the moment of the call; a required value that
    // is absent or of another type raises ErrorTipoDatos.
    QString id() const;
    QString titulo() const;
    std::optional<QString> artista() const;  // none when absent or null
    double duracion() const;                 // "duracion_s", seconds
    bool tieneCoros() const;                 // "pistas" has a "coros" that is not null

    // A file or folder of the song folder.
    QString ruta(const QString& nombre) const;
    // The takes folder.
    QString tomas() const;

    // Read and parsed anew at every call.
    Letra letra() const;
    Melodia melodia() const;

    // The names of the manifest's "sha256" list, in its order, whose file is
    // missing, differs from its digest (lowercase hexadecimal, compared
    // exactly), or whose name leads out of the folder (then no file is read).
    QStringList comprobar() const;

    // Writes letra.json compactly and puts its digest into the manifest,
    // which is then rewritten. A failure after letra.json was written leaves
    // the manifest's digest of the lyrics stale.
    void guardarLetra(const Letra& letra);
    // Sets the title, and the artist when given, each only when not blank
    // after trimming; rewrites the manifest in every case.
    void renombrar(const QString& titulo, const std::optional<QString>& artista = std::nullopt);
    // The song-data dialog's save: a blank title raises ErrorArgumento and
    // writes nothing; a blank artist removes "artista".
    void editarDatos(const QString& titulo, const QString& artista);

  private:
    Cancion(QString carpeta, Json manifest);
    Json json_(const QString& nombre) const;
    void reescribirManifest() const;

    QString carpeta_;
    Json manifest_;
};
