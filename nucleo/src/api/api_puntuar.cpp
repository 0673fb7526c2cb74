// Offline scoring of a recorded take: the same pitch tracker and scorer as
// the live path, run on the caller's thread with components of its own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analisis/detector_tono.h"
#include "analisis/puntuador.h"
#include "analisis/referencia.h"
#include "api/frontera.h"
#include "archivos/wav.h"
#include "velisto_nucleo.h"

namespace {

// Rates a tracker may be built for: outside them the file is refused like
// one the reader rejects (a rate of 0 would never advance the decimation,
// an absurd one would make the filter meaningless).
constexpr int32_t tasa_min = 8000;
constexpr int32_t tasa_max = 192000;

int32_t puntuar(const char* ruta, double inicio, double tempo, float transposicion,
                int32_t dificultad, const VnNota* notas, int32_t n_notas, const VnFrase* frases,
                int32_t n_frases, VnResultado* resultado, VnFraseRes* res_frases,
                int32_t capacidad) {
    if (ruta == nullptr) return -1;
    vn::SenalWav senal;
    if (!vn::leer_wav(ruta, senal)) return -2;
    if (senal.tasa < tasa_min || senal.tasa > tasa_max) return -2;

    // Non-finite placement values would put every frame at NaN song time.
    if (!std::isfinite(inicio)) inicio = 0.0;
    if (!std::isfinite(tempo)) tempo = 1.0;
    if (!std::isfinite(transposicion)) transposicion = 0.0f;

    vn::DetectorTono detector(senal.tasa, vn::DetectorTono::umbral_defecto);
    std::vector<vn::TramaTono> tramas;
    tramas.reserve(senal.muestras.size() / (senal.tasa / 100) + 1);
    // Handed over in pieces: the frames are the same as in one call, and the
    // tracker's input buffer stays small instead of copying the whole take.
    constexpr size_t pieza = 65536;
    for (size_t i = 0; i < senal.muestras.size(); i += pieza)
        detector.analizar(senal.muestras.data() + i, std::min(pieza, senal.muestras.size() - i),
                          tramas);
    senal.muestras = {};

    vn::Puntuador puntuador(vn::notas_desde_vn(notas, n_notas),
                            vn::frases_desde_vn(frases, n_frases),
                            vn::normalizar_dificultad(dificultad), transposicion);
    for (vn::TramaTono t : tramas) {
        t.tiempo = t.tiempo * tempo + inicio;
        puntuador.puntuar_trama(t);
    }
    return vn::copiar_resultado(puntuador.resultado(), resultado, res_frases, capacidad);
}

}  // namespace

extern "C" VN_API int32_t vn_puntuar_wav(const char* ruta, double inicio, double tempo,
                                         float transposicion, int32_t dificultad,
                                         const VnNota* notas, int32_t n_notas,
                                         const VnFrase* frases, int32_t n_frases,
                                         VnResultado* resultado, VnFraseRes* res_frases,
                                         int32_t capacidad) {
    // Failure to obtain memory (an enormous file) comes back as -2.
    return vn::proteger(int32_t{-2}, [&] {
        return puntuar(ruta, inicio, tempo, transposicion, dificultad, notas, n_notas, frases,
                       n_frases, resultado, res_frases, capacidad);
    });
}
