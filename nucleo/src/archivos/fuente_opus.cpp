#include "archivos/fuente_opus.h"

#include <opusfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace vn {

bool es_opus(const std::string& ruta) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(ruta.c_str(), "rb"), std::fclose);
    if (!f) return false;
    // The identification header sits in the first Ogg page; a few kilobytes
    // hold it even with a long comment packet following.
    std::vector<unsigned char> cabecera(8192);
    const size_t n = std::fread(cabecera.data(), 1, cabecera.size(), f.get());
    if (n < 47) return false;
    return op_test(nullptr, cabecera.data(), n) == 0;
}

std::unique_ptr<FuenteOpus> FuenteOpus::abrir(const std::string& ruta) {
    int error = 0;
    OggOpusFile* archivo = op_open_file(ruta.c_str(), &error);
    if (archivo == nullptr) return nullptr;
    return std::unique_ptr<FuenteOpus>(new FuenteOpus(archivo));
}

FuenteOpus::FuenteOpus(OggOpusFile* archivo) : archivo_(archivo) {
    const ogg_int64_t total = op_pcm_total(archivo_, -1);
    tramas_ = total < 0 ? -1 : static_cast<int64_t>(total);
}

FuenteOpus::~FuenteOpus() {
    op_free(archivo_);
}

bool FuenteOpus::buscar(int64_t trama) {
    if (tramas_ >= 0) trama = std::min(trama, tramas_);
    return op_pcm_seek(archivo_, std::max<int64_t>(trama, 0)) == 0;
}

int64_t FuenteOpus::leer(float* destino, int64_t tramas) {
    int64_t hechas = 0;
    int huecos = 0;
    while (hechas < tramas) {
        const int pedir = static_cast<int>(std::min<int64_t>(tramas - hechas, 1 << 16));
        const int r = op_read_float_stereo(archivo_, destino + 2 * hechas, 2 * pedir);
        if (r == OP_HOLE) {
            // A gap in the stream (lost pages): the decoder resynchronises
            // and reading goes on. Bounded, so a file of nothing but holes
            // cannot spin forever.
            if (++huecos > 64) break;
            continue;
        }
        if (r <= 0) break;  // 0 at the end; other negatives are read errors
        hechas += r;
    }
    return hechas;
}

}  // namespace vn
