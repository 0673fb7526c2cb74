// The data folder seen as a song library: song folders in "canciones", a
// trash "papelera", and the import of song packages.
#pragma once

#include <QString>
#include <functional>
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
    // by code unit; each folder left out is logged. Raises
    // ErrorArchivo when "canciones" cannot be listed.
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
    // carried into the new folder. A package the list would leave out (see
    // comprobarListable) is refused before the library is touched. On any
    // failure the library is left as it was: no unpack folder, the old song
    // with its takes in place. When the old lyrics cannot be carried over,
    // the old folder is left in the trash until the next start. Raises
    // ErrorPaquete, ErrorZip, ErrorArchivo, ErrorFormato, ErrorTipoDatos.
    // Blocks the calling (UI) thread for the whole import.
    Cancion importar(const QString& ruta);

    // The steps of an import that change the library, each announced just
    // before it is taken: the old folder set aside, each take carried (one
    // call per entry moved), the new folder put in place, opened again, and
    // the old folder moved to the trash. An observer that throws makes that
    // step fail; the import then undoes what it did and lets the exception
    // through (the tests use it to fail every step in turn).
    enum class Paso { apartar, llevarTomas, colocar, reabrir, desechar };
    void observarPasos(std::function<void(Paso)> observador);

    // The rule by which the library screen lists a song (ModeloBiblioteca
    // leaves out any other): a text id and title, an artist that is text
    // when present, and a numeric duration. Raises ErrorTipoDatos naming the
    // first value that fails.
    static void comprobarListable(const Cancion& cancion);

    // Counts the changes made to songs by this process, in any library:
    // every import that reached the library (also one undone after a
    // failure), every delete, and every rewrite of a song's manifest (its
    // lyrics, title or artist saved). A song list kept by a server is
    // current while this answers the value it was read at; songs copied in
    // by other means are not counted. Any thread.
    static quint64 version();
    // Counts one change; called by the operations above.
    static void anotarCambio();

  private:
    QString carpeta_;
    LimitesImportacion limites_;
    std::function<void(Paso)> observador_;
};
