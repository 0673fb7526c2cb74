/*
 * Reads a file through libsndfile and delivers it as stereo. Two-channel files go straight into
 * the caller's buffer; other layouts pass through crudo_ a chunk at a time and a_estereo folds
 * them. Opening refuses a rate or channel count that is not positive before an object exists, so
 * the other methods can rely on both.
 */
#include "archivos/fuente_sndfile.h"

#include <sndfile.h>

#include <algorithm>

namespace vn {

namespace {
constexpr int64_t kTrozo = 4096;  // frames read from the file per call
}

std::unique_ptr<FuenteSndfile> FuenteSndfile::abrir(const std::string& ruta) {
    SF_INFO info{};
    SNDFILE* archivo = sf_open(ruta.c_str(), SFM_READ, &info);
    if (archivo == nullptr) return nullptr;
    if (info.samplerate <= 0 || info.channels <= 0) {
        // No object owns the handle yet, so it has to be closed here.
        sf_close(archivo);
        return nullptr;
    }
    // Integer files scaled to ±1.0, as floats read from them should be.
    sf_command(archivo, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    const int64_t tramas = info.frames >= 0 ? static_cast<int64_t>(info.frames) : -1;
    return std::unique_ptr<FuenteSndfile>(
        new FuenteSndfile(archivo, info.samplerate, info.channels, tramas));
}

FuenteSndfile::FuenteSndfile(sf_private_tag* archivo, int32_t tasa, int canales, int64_t tramas)
    : archivo_(archivo), tasa_(tasa), canales_(canales), tramas_(tramas) {
    // Room for one full chunk: six channels take 24576 floats. leer must not ask for more than
    // kTrozo frames at once.
    if (canales_ != 2) crudo_.resize(static_cast<size_t>(kTrozo * canales_));
}

FuenteSndfile::~FuenteSndfile() {
    sf_close(archivo_);
}

bool FuenteSndfile::buscar(int64_t trama) {
    trama = std::max<int64_t>(trama, 0);
    // A target past the end lands on the end, where the next read gives 0.
    if (tramas_ >= 0) trama = std::min(trama, tramas_);
    return sf_seek(archivo_, static_cast<sf_count_t>(trama), SEEK_SET) >= 0;
}

int64_t FuenteSndfile::leer(float* destino, int64_t tramas) {
    if (canales_ == 2) {
        const sf_count_t r = sf_readf_float(archivo_, destino, static_cast<sf_count_t>(tramas));
        return r > 0 ? static_cast<int64_t>(r) : 0;
    }
    int64_t hechas = 0;
    while (hechas < tramas) {
        // 10000 mono frames are fetched as 4096, 4096 and 1808.
        const sf_count_t pedir = static_cast<sf_count_t>(std::min(tramas - hechas, kTrozo));
        const sf_count_t r = sf_readf_float(archivo_, crudo_.data(), pedir);
        if (r <= 0) break;
        a_estereo(crudo_.data(), canales_, r, destino + 2 * hechas);
        hechas += r;
        if (r < pedir) break;
    }
    return hechas;
}

}  // namespace vn
