// Song packages for the library's tests: the demo package made by
// scripts/hacer_paquete.py, and ZIP archives built entry by entry with libzip
// (also crafted ones: names leading out of the folder, lying sizes, bombs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velisto::prueba {

struct EntradaZip {
    std::string nombre;
    std::string datos;
    bool guardada = false;  // stored as is instead of deflated
};

// The demo package (made once and cached); with `coros`, with a
// backing-vocals stem.
std::string paqueteDemo(bool coros = false);

// Every entry of a ZIP archive, in archive order.
std::vector<EntradaZip> leerZip(const std::string& ruta);

// Writes a ZIP archive with these entries, in this order.
void escribirZip(const std::string& ruta, const std::vector<EntradaZip>& entradas);

// Rewrites the uncompressed size that the archive declares for `nombre`, in
// its local header and in the central directory, leaving its data alone.
void declararTamano(const std::string& ruta, const std::string& nombre, std::uint32_t tamano);

// Lowercase hexadecimal SHA-256.
std::string sha256(const std::string& datos);

}  // namespace velisto::prueba
