/*
 * Measures or decodes a whole file, opening it anew in each call and closing it on return.
 */
#include "archivos/archivo_audio.h"

#include "archivos/decodificador.h"
#include "archivos/fuente_audio.h"

namespace vn {

double duracion_archivo(const std::string& ruta) {
    const std::unique_ptr<FuenteAudio> fuente = abrir_fuente(ruta);
    if (!fuente) return -1.0;
    const int64_t tramas = fuente->tramas();
    const int32_t tasa = fuente->tasa();
    // An unknown length (-1) fails just like an empty file. 96000 frames at 48000 Hz give 2.0.
    if (tramas <= 0 || tasa <= 0) return -1.0;
    return static_cast<double>(tramas) / static_cast<double>(tasa);
}

bool decodificar_archivo(const std::string& ruta, int32_t tasa, int64_t desde, int64_t tramas,
                         std::vector<float>& salida, std::string& error) {
    // A negative count would become a huge size in the cast below.
    tramas = std::max<int64_t>(tramas, 0);
    salida.assign(static_cast<size_t>(2 * tramas), 0.0f);
    const std::unique_ptr<Decodificador> d = Decodificador::abrir(ruta, tasa);
    if (!d) {
        error = "no se puede leer la pista: " + ruta;
        return false;
    }
    // With desde -100 and tramas 1000, the first 100 frames stay zero and 900 are read from the
    // file's start.
    const int64_t silencio = desde < 0 ? -desde : 0;
    if (silencio < tramas) {
        // A file that cannot seek, or a start past its end, simply supplies
        // nothing: the rest stays silent.
        if (d->buscar(std::max<int64_t>(desde, 0))) {
            d->leer(salida.data() + 2 * silencio, tramas - silencio);
        }
    }
    return true;
}

}  // namespace vn
