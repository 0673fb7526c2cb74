// The data folder seen as a song library: song folders in "canciones", a
// trash "papelera", and the import of song packages.
#pragma once

#include <QString>
#include <vector>

#include "paquete/cancion.h"
#include "paquete/desempaquetador.h"

class Biblioteca {
  public:
    // The library of this user and edition (carpetaDatosPorDefecto()).
    static Biblioteca porDefecto();

    // Creates "canciones" (with missing parents), then empties the trash.
    // Raises ErrorArchivo when the folder cannot be made.
    explicit Biblioteca(const QString& carpeta, const LimitesImportacion& limites = {});

    const QString& carpeta() const { return carpeta_; }
    QString carpetaCanciones() const;
    QString carpetaPapelera() const;

    // Every folder of "canciones" (links followed) that opens as a song and
    // has a text title, sorted by the title in lower case, compared code unit
    // by code unit. Raises ErrorArchivo when "canciones" cannot be listed.
    std::vector<Cancion> canciones() const;

    // Moves the song folder into the trash, then empties the trash. When the
    // folder cannot be moved (a file in use) raises ErrorArchivo with the
    // catalogue's "song in use" message and deletes nothing. The caller
    // releases the song's stems in the engine first.
    void borrar(const Cancion& cancion);

    // Deletes every entry of the trash that can be deleted; a link is removed
    // itself, never its target. Errors are skipped: what stays goes at the
    // next emptying.
    void vaciarPapelera() const;

    // Imports the package at `ruta` and answers the song opened from its
    // folder in "canciones". A song already there under the same id is
    // replaced; its takes and, when the user edited them, its lyrics are
    // carried into the new folder. On any failure the library is left as it
    // was: no unpack folder, the old song with its takes in place. Raises
    // ErrorPaquete, ErrorZip, ErrorArchivo, ErrorFormato, ErrorTipoDatos.
    // Blocks the calling (UI) thread for the whole import.
    Cancion importar(const QString& ruta);

  private:
    QString carpeta_;
    LimitesImportacion limites_;
};
