// Unpacks a song package (a ZIP archive) into a folder, refusing what could
// write outside it or fill the disk.
#pragma once

#include <QString>
#include <cstdint>

// Caps of one import. A song package holds a few Opus stems and two small
// JSON files: tens of megabytes for a long song.
struct LimitesImportacion {
    std::uint64_t maxEntrada = 512ull << 20;  // bytes of one unpacked file
    std::uint64_t maxTotal = 2ull << 30;      // bytes of all unpacked files
    // Kept free on the disk beyond the unpacked size, so that an import
    // never leaves the disk full for the settings and the history.
    std::uint64_t reservaLibre = 100ull << 20;

    // The largest package file an import of these caps can take: its files
    // within `maxTotal`, plus the archive's own records and deflate's growth
    // on data that does not compress (together well under 1/64 for a song's
    // handful of files). Downloads of packages stop here.
    std::uint64_t maxPaquete() const { return maxTotal + maxTotal / 64; }
};

class Desempaquetador {
  public:
    // Opens the archive for reading; raises ErrorZip when it is not a ZIP
    // archive or is damaged.
    Desempaquetador(const QString& rutaPaquete, const LimitesImportacion& limites);
    ~Desempaquetador();
    Desempaquetador(const Desempaquetador&) = delete;
    Desempaquetador& operator=(const Desempaquetador&) = delete;

    // Writes every file entry below `destino` (an existing, empty folder of
    // our own). First every entry is checked, before anything is written: its
    // name, normalised, must stay inside the folder (else ErrorPaquete
    // rutaNoValidaPaquete) and its declared size within the caps (else
    // ErrorPaquete paqueteDanado naming it); then the disk must have room for
    // the sum. Entries are then streamed to disk in 64 KiB chunks, never held
    // whole in memory, and an entry whose data is longer or shorter than its
    // declared size is refused (paqueteDanado) as soon as that shows. Folder
    // entries are ignored; links and other special entries are written as
    // plain files. Raises ErrorZip, ErrorPaquete or ErrorArchivo.
    void extraer(const QString& destino);

  private:
    struct zip* zip_ = nullptr;
    QString ruta_;
    LimitesImportacion limites_;
};

// A size as the user reads it: gibibytes with one decimal and " GB".
QString textoGb(std::uint64_t bytes);
