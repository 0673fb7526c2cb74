#include "archivos/fuente_audio.h"

#include <algorithm>

#include "archivos/archivo_regular.h"
#include "archivos/fuente_opus.h"
#include "archivos/fuente_sndfile.h"

namespace vn {

std::unique_ptr<FuenteAudio> abrir_fuente(const std::string& ruta) {
    // Both decoders open the path themselves; a pipe would block them.
    if (!es_archivo_regular(ruta)) return nullptr;
    // libsndfile reads Ogg Opus too, but libopusfile's lengths and seeks are
    // exact to the sample, which the stems' alignment relies on.
    if (es_opus(ruta)) return FuenteOpus::abrir(ruta);
    return FuenteSndfile::abrir(ruta);
}

void a_estereo(const float* origen, int canales, int64_t tramas, float* destino) {
    if (canales == 1) {
        // Backwards, so that destino may be origen's own storage.
        for (int64_t i = tramas - 1; i >= 0; --i) {
            destino[2 * i] = destino[2 * i + 1] = origen[i];
        }
        return;
    }
    if (canales == 2) {
        if (destino != origen) std::copy(origen, origen + 2 * tramas, destino);
        return;
    }
    const float escala = 1.0f / static_cast<float>(canales);
    for (int64_t i = 0; i < tramas; ++i) {
        float suma = 0.0f;
        for (int c = 0; c < canales; ++c) suma += origen[i * canales + c];
        destino[2 * i] = destino[2 * i + 1] = suma * escala;
    }
}

}  // namespace vn
