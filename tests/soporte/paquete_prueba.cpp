/*
 * Produces, reads and damages ZIP packages for tests. Archives pass through memory as lists of
 * `EntradaZip`, so a test can read the demo package, change entries and write them back. A false
 * size cannot be given while writing, since libzip computes it, so it is patched into the finished
 * file's bytes afterwards. Failures of the archive functions are thrown as std::runtime_error.
 */
#include "soporte/paquete_prueba.h"

#include <zip.h>

#include <QCryptographicHash>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "soporte/fixtures.h"

namespace velisto::prueba {

// Each variant has its own fixture name, so one is never taken for the other.
std::string paqueteDemo(bool coros) {
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    return fixture(coros ? "paquete/demo_coros.velisto" : "paquete/demo.velisto",
                   "python3 '" + script + "' {}" + (coros ? " --coros" : ""));
}

std::vector<EntradaZip> leerZip(const std::string& ruta) {
    int error = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &error);
    if (!z) throw std::runtime_error("cannot open " + ruta);
    std::vector<EntradaZip> entradas;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        // The buffer takes the size the archive declares, before any data is read.
        EntradaZip e{st.name, std::string(st.size, '\0'), st.comp_method == ZIP_CM_STORE};
        zip_file_t* f = zip_fopen_index(z, i, 0);
        // A short read counts as a failure, so an entry declared larger than its data throws
        // instead of coming back padded with zeros.
        if (!f || zip_fread(f, e.datos.data(), st.size) != static_cast<zip_int64_t>(st.size))
            throw std::runtime_error("cannot read " + e.nombre);
        zip_fclose(f);
        entradas.push_back(std::move(e));
    }
    // Closes the archive without writing anything.
    zip_discard(z);
    return entradas;
}

void escribirZip(const std::string& ruta, const std::vector<EntradaZip>& entradas) {
    int error = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("cannot create " + ruta);
    for (const EntradaZip& e : entradas) {
        // libzip copies nothing here: the data must live until zip_close.
        zip_source_t* s = zip_source_buffer(z, e.datos.data(), e.datos.size(), 0);
        // The name is stored as given, and a repeated name replaces the earlier entry instead of
        // adding a second one.
        const zip_int64_t i =
            zip_file_add(z, e.nombre.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (i < 0)
            throw std::runtime_error(std::string("cannot add ") + e.nombre + ": " +
                                     zip_strerror(z));
        zip_set_file_compression(z, i, e.guardada ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // libzip reads the buffers and writes the file here, so an unwritable folder or a full disk
    // shows up only now.
    if (zip_close(z) != 0) throw std::runtime_error("cannot write " + ruta);
}

// Patches the bytes in place without changing their length, so the offsets stored in the archive
// stay valid.
void declararTamano(const std::string& ruta, const std::string& nombre, std::uint32_t tamano) {
    std::string bytes;
    {
        std::ifstream f(ruta, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    // ZIP numbers are little-endian: bytes 2c 01 give 300. The unsigned casts keep bytes above 7f
    // from turning negative.
    auto leer16 = [&](size_t p) {
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[p]) |
                                     static_cast<uint8_t>(bytes[p + 1]) << 8);
    };
    auto escribir32 = [&](size_t p, uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[p + k] = static_cast<char>((v >> (8 * k)) & 0xff);
    };
    int parches = 0;
    // Local file headers (PK\3\4: size at 22, name length at 26, name at 30)
    // and central directory headers (PK\1\2: size at 24, name length at 28,
    // name at 46).
    for (size_t p = 0; p + 46 < bytes.size(); ++p) {
        // The length must match too, or "a.txt" would also hit the header of "a.txt.bak".
        if (bytes.compare(p, 4, "PK\x03\x04", 4) == 0 && leer16(p + 26) == nombre.size() &&
            bytes.compare(p + 30, nombre.size(), nombre) == 0) {
            escribir32(p + 22, tamano);
            ++parches;
        } else if (bytes.compare(p, 4, "PK\x01\x02", 4) == 0 && leer16(p + 28) == nombre.size() &&
                   bytes.compare(p + 46, nombre.size(), nombre) == 0) {
            escribir32(p + 24, tamano);
            ++parches;
        }
    }
    // Exactly one local and one central header are expected. A missing file or name gives 0, and
    // the throw comes before anything is written.
    if (parches != 2) throw std::runtime_error("entry headers not found: " + nombre);
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string sha256(const std::string& datos) {
    // The conversion keeps the string's full length, so binary data with zero bytes is hashed
    // whole.
    return QCryptographicHash::hash(QByteArray::fromStdString(datos), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

}  // namespace velisto::prueba
