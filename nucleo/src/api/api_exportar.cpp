// The handle-less take export and its default effect values.
#include <new>
#include <string>
#include <vector>

#include "analisis/referencia.h"
#include "api/frontera.h"
#include "archivos/wav.h"
#include "dsp/efectos/params_efectos.h"
#include "exportar/exportar_toma.h"
#include "velisto_nucleo.h"

namespace {

// Copies field by field without checking ranges; only nivelador changes form, any non-zero value
// becoming true.
vn::ParamsEfectos params_de(const VnEfectos& e) {
    vn::ParamsEfectos p;
    p.correccion = e.correccion;
    p.suavizado_ms = e.suavizado_ms;
    p.nivelador = e.nivelador != 0;
    p.umbral_db = e.umbral_db;
    p.proporcion = e.proporcion;
    p.eco_mezcla = e.eco_mezcla;
    p.eco_ms = e.eco_ms;
    p.eco_realimentacion = e.eco_realimentacion;
    p.reverb_mezcla = e.reverb_mezcla;
    p.sala = e.sala;
    p.amortiguacion = e.amortiguacion;
    p.armonia = e.armonia;
    p.voces = e.voces;
    return p;
}

// The body of vn_exportar_toma; the caller's thread.
int32_t exportar(const char* ruta_toma, double inicio, double tempo, float transposicion,
                 const VnEfectos* efectos, const VnNota* notas, int32_t n_notas,
                 const char* const* rutas_pistas, const float* ganancias, float ganancia_voz,
                 int32_t solo_voz, int32_t bits, const char* ruta_salida, std::string& error) {
    // Each stage has its own code: -1 for a missing path, -2 for an unreadable take, -3 for a
    // failed export. The text goes to `error`.
    if (!ruta_toma || !ruta_salida) {
        error = "faltan rutas";
        return -1;
    }
    vn::SenalWav senal;
    if (!vn::leer_wav(ruta_toma, senal, nullptr)) {
        error = std::string("no se puede leer la toma: ") + ruta_toma;
        return -2;
    }

    vn::TomaVoz toma;
    // Moved, not copied, since a long take's samples are large; senal.muestras must not be read
    // after this.
    toma.muestras = std::move(senal.muestras);
    toma.tasa = senal.tasa;
    toma.inicio = inicio;
    toma.tempo = tempo;
    toma.transposicion = transposicion;

    // Null effects mean the defaults of ParamsEfectos, the same ones vn_efectos_defecto hands out.
    const vn::ParamsEfectos p = efectos ? params_de(*efectos) : vn::ParamsEfectos{};

    // Notes are optional: a null array or a count of 0 or less gives an empty list.
    const std::vector<vn::NotaRef> lista = vn::notas_desde_vn(notas, n_notas);

    vn::ParamsExportar params;
    // Both arrays, when given, must hold three entries. A null path or a null gains array leaves
    // that slot at its ParamsExportar default, and a gain is copied even where its path is null.
    for (int i = 0; i < 3; ++i) {
        if (rutas_pistas && rutas_pistas[i]) params.rutas[i] = rutas_pistas[i];
        if (ganancias) params.ganancias[i] = ganancias[i];
    }
    params.ganancia_voz = ganancia_voz;
    params.solo_voz = solo_voz != 0;
    // Any depth other than 32 falls back to 16, so 24 gives 16 rather than an error.
    params.bits = bits == 32 ? 32 : 16;
    params.voz_aparte = true;

    return vn::exportar_toma(toma, p, lista, params, ruta_salida, error) ? 0 : -3;
}

}  // namespace

// Any thread.
extern "C" VN_API void vn_efectos_defecto(VnEfectos* efectos) {
    vn::proteger([&] {
        if (!efectos) return;
        // The initialiser below is positional, so its order must follow the fields of VnEfectos; a
        // field added there or moved needs the same change here and in params_de.
        const vn::ParamsEfectos d;
        *efectos = VnEfectos{d.correccion, d.suavizado_ms,       d.nivelador ? 1 : 0,
                             d.umbral_db,  d.proporcion,         d.eco_mezcla,
                             d.eco_ms,     d.eco_realimentacion, d.reverb_mezcla,
                             d.sala,       d.amortiguacion,      d.armonia,
                             d.voces};
    });
}

// The caller's thread, for as long as the rendering takes; its failure text
// is that thread's error_hilo.
extern "C" VN_API int32_t vn_exportar_toma(const char* ruta_toma, double inicio, double tempo,
                                           float transposicion, const VnEfectos* efectos,
                                           const VnNota* notas, int32_t n_notas,
                                           const char* const* rutas_pistas, const float* ganancias,
                                           float ganancia_voz, int32_t solo_voz, int32_t bits,
                                           const char* ruta_salida) {
    // Cleared before any work, so that a text left by an earlier call on this thread isn't taken
    // for this one's.
    std::string& error = vn::error_hilo();
    error.clear();
    return vn::proteger(int32_t{-3}, [&]() -> int32_t {
        // Caught here, inside the guarded body, because this is where the out-of-memory text can
        // be set; the code returned is the same -3 given to proteger.
        try {
            return exportar(ruta_toma, inicio, tempo, transposicion, efectos, notas, n_notas,
                            rutas_pistas, ganancias, ganancia_voz, solo_voz, bits, ruta_salida,
                            error);
        } catch (const std::bad_alloc&) {
            // A take too long for this computer's memory.
            error = "no hay memoria para exportar la toma";
            return -3;
        }
    });
}
