#include "archivos/grabador_toma.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "archivos/wav.h"

namespace vn {

namespace {

// Largest sample data a recording may hold: the header's sizes are 32-bit
// and `bytes` is int32, so the recording stops growing just below 2^31.
constexpr int64_t bytes_max = 0x7FFFFFFF - 36 - 1;

}  // namespace

GrabadorToma::~GrabadorToma() {
    cerrar();
}

bool GrabadorToma::abrir(const std::string& ruta, int32_t tasa) {
    cerrar();
    archivo_ = abrir_utf8(ruta, "wb");
    if (archivo_ == nullptr) return false;
    tasa_ = tasa;
    bytes_ = 0;
    // Provisional header: data size 0 until cerrar() knows it.
    uint8_t h[44];
    cabecera_wav(h, 1, 1, static_cast<uint32_t>(tasa), 16, 0);
    std::fwrite(h, 1, sizeof h, archivo_);
    return true;
}

void GrabadorToma::escribir(const float* muestras, size_t n) {
    if (archivo_ == nullptr || muestras == nullptr || n == 0) return;
    const int64_t cabe = (bytes_max - bytes_) / 2;
    if (cabe <= 0) return;
    if (static_cast<int64_t>(n) > cabe) n = static_cast<size_t>(cabe);
    if (muestras16_.size() < n) muestras16_.resize(n);
    for (size_t i = 0; i < n; ++i) muestras16_[i] = a_pcm16(muestras[i]);
    std::fwrite(muestras16_.data(), 2, n, archivo_);
    bytes_ += static_cast<int32_t>(2 * n);
}

int GrabadorToma::cerrar() {
    if (archivo_ == nullptr) return 0;
    uint8_t h[44];
    cabecera_wav(h, 1, 1, static_cast<uint32_t>(tasa_), 16, static_cast<uint32_t>(bytes_));
    bool bien =
        std::fseek(archivo_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, archivo_) == sizeof h;
    // The stream's error flag keeps any earlier short write (a full disk
    // that freed up again later would otherwise pass unnoticed).
    bien = std::ferror(archivo_) == 0 && bien;
    bien = std::fclose(archivo_) == 0 && bien;
    archivo_ = nullptr;
    return bien ? 0 : -1;
}

std::string ruta_sidecar(const std::string& ruta_wav) {
    const size_t n = ruta_wav.size();
    if (n > 4) {
        const char* fin = ruta_wav.c_str() + n - 4;
        if (std::strcmp(fin, ".wav") == 0 || std::strcmp(fin, ".WAV") == 0)
            return ruta_wav.substr(0, n - 4) + ".json";
    }
    return ruta_wav + ".json";
}

namespace {

// The shortest text that reads back to exactly `v`, independent of the
// process locale (printf's %g would write "0,5" under a German one, which
// is not JSON). JSON has no NaN or infinity: those become `sustituto`.
template <class T>
void anadir_numero(std::string& s, T v, T sustituto) {
    if (!std::isfinite(v)) v = sustituto;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// Plain decimal digits. (The integer std::to_chars would drag a
// libstdc++ table into the shared library's exported symbols.)
void anadir_entero(std::string& s, int32_t v) {
    char buf[12];
    char* p = buf + sizeof buf;
    int64_t x = v;
    const bool negativo = x < 0;
    if (negativo) x = -x;
    do {
        *--p = static_cast<char>('0' + x % 10);
        x /= 10;
    } while (x != 0);
    if (negativo) *--p = '-';
    s.append(p, buf + sizeof buf);
}

}  // namespace

std::string linea_sidecar(const DatosToma& d) {
    std::string s;
    s.reserve(160);
    s += "{\"tasa\": ";
    anadir_entero(s, d.tasa);
    s += ", \"inicio_cancion_s\": ";
    anadir_numero(s, d.inicio_cancion_s, 0.0);
    s += ", \"tempo\": ";
    anadir_numero(s, d.tempo, 1.0);
    // Written as a double like the others: a float's shortest text would not
    // read back to the same double.
    s += ", \"transposicion\": ";
    anadir_numero(s, d.transposicion, 0.0);
    s += ", \"dificultad\": ";
    anadir_entero(s, d.dificultad);
    s += ", \"latencia_s\": ";
    anadir_numero(s, d.latencia_s, 0.0);
    s += "}\n";
    return s;
}

bool escribir_sidecar(const std::string& ruta_wav, const DatosToma& datos) {
    std::FILE* f = abrir_utf8(ruta_sidecar(ruta_wav), "wb");
    if (f == nullptr) return false;
    const std::string linea = linea_sidecar(datos);
    const bool escrito = std::fwrite(linea.data(), 1, linea.size(), f) == linea.size();
    return std::fclose(f) == 0 && escrito;
}

}  // namespace vn
