// The exports that take an engine handle. Every one accepts a null handle
// and then does nothing and returns its neutral value; none lets an
// exception cross the C boundary. All run on the one controlling thread
// (the application's user-interface thread) and none waits for the device.
#include <memory>
#include <string>

#include "analisis/referencia.h"
#include "analisis/resultado_toma.h"
#include "api/frontera.h"
#include "motor/motor.h"
#include "toma/trabajador.h"
#include "velisto_nucleo.h"

// The handle: the engine and the copy of its last-error text that
// vn_ultimo_error hands out (valid until the next call of it or vn_destruir).
struct Manejador {
    // Deleting the handle destroys the engine with it. vn_crear fills this before it gives the
    // handle out, and the exports dereference it without a check of their own.
    std::unique_ptr<vn::Motor> motor;
    std::string error;
};

namespace {

// Flags cross the boundary as int32_t, and every nonzero value counts as true: 1 and -1 both
// switch on, only 0 switches off.
bool verdad(int32_t v) {
    return v != 0;
}

}  // namespace

extern "C" {

// The result is null only when building or starting the engine throws. Otherwise the caller owns
// the handle and ends it with vn_destruir.
VN_API Manejador* vn_crear(int32_t tasa, int32_t nulo) {
    return vn::proteger<Manejador*>(nullptr, [&] {
        auto m = std::make_unique<Manejador>();
        m->motor = std::make_unique<vn::Motor>(tasa, verdad(nulo));
        // A failed start still gives a handle; its error text names the failure.
        m->motor->iniciar();
        // Ownership is given up last: until this line the unique_ptr frees the handle and its
        // engine if an earlier step throws.
        return m.release();
    });
}

VN_API void vn_destruir(Manejador* m) {
    // Deleting a null pointer does nothing, so this needs no test of the handle.
    vn::proteger([&] { delete m; });
}

VN_API const char* vn_ultimo_error(Manejador* m) {
    return vn::proteger<const char*>("", [&]() -> const char* {
        // Without a handle the text comes from the calling thread's own slot, so it must be asked
        // for on the thread where the failing call ran.
        if (m == nullptr) return vn::error_hilo().c_str();
        // Copying into the handle keeps the returned pointer independent of what the engine later
        // does to its own text. If the copy throws, the caller gets the literal empty string
        // instead.
        m->error = m->motor->error();
        return m->error.c_str();
    });
}

// ---- stems and transport ----------------------------------------------------

VN_API int32_t vn_cargar_pista(Manejador* m, int32_t pista, const char* ruta) {
    // A null handle, a null path, a refused load and an exception all give -1; the number alone
    // does not tell them apart.
    return vn::proteger<int32_t>(-1, [&] {
        if (m == nullptr || ruta == nullptr) return -1;
        return m->motor->cargar_pista(pista, ruta) ? 0 : -1;
    });
}

VN_API void vn_cerrar_pista(Manejador* m, int32_t pista) {
    vn::proteger([&] {
        if (m) m->motor->cerrar_pista(pista);
    });
}

VN_API void vn_reproducir(Manejador* m) {
    if (m) m->motor->reproducir();
}

VN_API void vn_pausar(Manejador* m) {
    if (m) m->motor->pausar();
}

VN_API int32_t vn_reproduciendo(Manejador* m) {
    // && binds tighter than ?:, so a null handle short-circuits to 0 before the engine is touched.
    // vn_toma_activa relies on the same order.
    return m && m->motor->reproduciendo() ? 1 : 0;
}

VN_API void vn_buscar(Manejador* m, double segundos) {
    if (m) m->motor->buscar(segundos);
}

VN_API double vn_posicion(Manejador* m) {
    return m ? m->motor->posicion() : 0.0;
}

VN_API double vn_duracion(Manejador* m) {
    return m ? m->motor->duracion() : 0.0;
}

// ---- parameters ---------------------------------------------------------------

VN_API void vn_fijar_ganancia(Manejador* m, int32_t pista, float ganancia) {
    if (m) m->motor->fijar_ganancia(pista, ganancia);
}

VN_API void vn_fijar_retorno(Manejador* m, float nivel) {
    if (m) m->motor->fijar_retorno(nivel);
}

VN_API void vn_fijar_tono(Manejador* m, float semitonos) {
    if (m) m->motor->fijar_tono(semitonos);
}

VN_API void vn_fijar_tempo(Manejador* m, float factor) {
    if (m) m->motor->fijar_tempo(factor);
}

VN_API void vn_fijar_formantes(Manejador* m, int32_t activo) {
    if (m) m->motor->fijar_formantes(verdad(activo));
}

VN_API void vn_fijar_latencia(Manejador* m, double segundos) {
    if (m) m->motor->fijar_latencia(segundos);
}

// ---- calibration ----------------------------------------------------------------

VN_API int32_t vn_calibrar_iniciar(Manejador* m) {
    return vn::proteger<int32_t>(-1, [&] {
        if (m == nullptr) return -1;
        return m->motor->calibrar_iniciar() ? 0 : -1;
    });
}

VN_API int32_t vn_calibrar_estado(Manejador* m, double* latencia, double* dispersion) {
    // With a null handle neither output is written, so the caller must look at the result before
    // reading them.
    if (m == nullptr) return -1;
    return m->motor->calibrar_estado(latencia, dispersion);
}

// ---- reference and takes ---------------------------------------------------------

VN_API int32_t vn_referencia(Manejador* m, const VnNota* notas, int32_t n_notas,
                             const VnFrase* frases, int32_t n_frases) {
    return vn::proteger<int32_t>(-1, [&] {
        // Negative counts stop here, before the converters see them. Zero is let through, so a
        // call with 0 notes and 0 phrases still reaches the engine and returns 0.
        if (m == nullptr || n_notas < 0 || n_frases < 0) return -1;
        // Both arrays are converted before the call is made; if either conversion throws, the
        // current reference is not touched and the result is -1.
        m->motor->trabajador().referencia(vn::notas_desde_vn(notas, n_notas),
                                          vn::frases_desde_vn(frases, n_frases));
        return 0;
    });
}

VN_API int32_t vn_toma_iniciar(Manejador* m, int32_t dificultad, const char* ruta_wav) {
    return vn::proteger<int32_t>(-1, [&] {
        if (m == nullptr) return -1;
        // Unlike the path in vn_cargar_pista, a null ruta_wav is accepted. It is tested first
        // because building a std::string from a null pointer is undefined. The difficulty goes
        // through the same normalisation as in offline scoring.
        m->motor->trabajador().toma_iniciar(vn::normalizar_dificultad(dificultad),
                                            ruta_wav ? std::string(ruta_wav) : std::string());
        // 0 means the request was handed over without an exception; nothing that toma_iniciar may
        // report is examined here.
        return 0;
    });
}

VN_API void vn_toma_parar(Manejador* m) {
    if (m) m->motor->trabajador().toma_parar();
}

VN_API int32_t vn_toma_activa(Manejador* m) {
    return m && m->motor->trabajador().toma_activa() ? 1 : 0;
}

// ---- live analysis ------------------------------------------------------------------

VN_API void vn_escucha(Manejador* m, int32_t activo) {
    if (m) m->motor->trabajador().escucha(verdad(activo));
}

VN_API int32_t vn_leer_tramas(Manejador* m, VnTrama* tramas, int32_t capacidad) {
    return vn::proteger<int32_t>(0, [&] {
        if (m == nullptr || tramas == nullptr || capacidad <= 0) return 0;
        // Read in small batches through a stack buffer: no allocation per call.
        int32_t total = 0;
        vn::TramaCola lote[256];
        while (total < capacidad) {
            // The last batch is cut to the room left: a capacity of 600 is asked for as 256, 256
            // and 88, so writes never pass the end of the caller's array.
            const int32_t pedir = std::min<int32_t>(256, capacidad - total);
            const int32_t k = m->motor->trabajador().leer_tramas(lote, pedir);
            for (int32_t i = 0; i < k; ++i) {
                VnTrama& v = tramas[total + i];
                // Clearing first makes sure that a field not assigned below reads as zero and not
                // as whatever the caller's array held before.
                v = VnTrama{};
                v.tiempo = lote[i].tiempo;
                v.midi = lote[i].midi;
                v.rms = lote[i].rms;
                v.sonora = lote[i].sonora ? 1 : 0;
                v.nota = lote[i].nota;
                v.afinada = lote[i].afinada ? 1 : 0;
                v.cents = lote[i].cents;
            }
            total += k;
            // A short batch means nothing more is waiting, so the call ends without polling again.
            // With room for 600 and 300 waiting, the reads give 256 and 44 and the result is 300.
            // With exactly 256 waiting, a second read of 0 ends the loop.
            if (k < pedir) break;
        }
        return total;
    });
}

VN_API int32_t vn_resultado_toma(Manejador* m, VnResultado* resultado, VnFraseRes* frases,
                                 int32_t capacidad) {
    return vn::proteger<int32_t>(-1, [&] {
        if (m == nullptr) return -1;
        vn::ResultadoToma r;
        // When there is no result to fetch, this returns before the copy, leaving the caller's
        // structures as they were.
        if (!m->motor->trabajador().resultado(r)) return -1;
        // Offline scoring ends in this same copy, so both paths fill the caller's structures by
        // one set of rules.
        return vn::copiar_resultado(r, resultado, frases, capacidad);
    });
}

VN_API void vn_eco(Manejador* m, int32_t activo) {
    if (m) m->motor->eco(verdad(activo));
}

VN_API float vn_eco_atenuacion(Manejador* m) {
    return m ? m->motor->eco_atenuacion() : 0.0f;
}

// ---- external microphone and tap ---------------------------------------------------------

VN_API void vn_micro_externo(Manejador* m, int32_t activo) {
    if (m) m->motor->micro_externo(verdad(activo));
}

VN_API int32_t vn_micro_externo_escribir(Manejador* m, const float* muestras, int32_t cuenta) {
    // A null handle reports 0 samples taken, which a caller sees as nothing accepted.
    return m ? m->motor->micro_externo_escribir(muestras, cuenta) : 0;
}

VN_API int64_t vn_micro_externo_huecos(Manejador* m) {
    return m ? m->motor->micro_externo_huecos() : 0;
}

VN_API void vn_derivacion(Manejador* m, int32_t activo) {
    if (m) m->motor->derivacion(verdad(activo));
}

VN_API int32_t vn_leer_derivacion(Manejador* m, float* muestras, int32_t cuenta) {
    return m ? m->motor->leer_derivacion(muestras, cuenta) : 0;
}

}  // extern "C"
