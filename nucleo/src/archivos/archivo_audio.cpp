#include "archivos/archivo_audio.h"

namespace vn {

double duracion_archivo(const std::string&) {
    return -1.0;
}

bool decodificar_archivo(const std::string& ruta, int32_t, int64_t, int64_t tramas,
                         std::vector<float>& salida, std::string& error) {
    salida.assign(static_cast<size_t>(tramas) * 2, 0.0f);
    error = "no se puede leer la pista: " + ruta;
    return false;
}

}  // namespace vn
