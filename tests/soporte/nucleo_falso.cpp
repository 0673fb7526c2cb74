// A fake libvelisto_nucleo for the binding's tests: every export of the real
// core, logging its calls and answering from a script (see nucleo_falso.h).
#include "soporte/nucleo_falso.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "velisto_nucleo.h"

// The C linkage keeps the names unmangled, so dlsym finds "falso_guion" and "falso_registro";
// default visibility exports them even in a build that hides symbols.
#define FALSO_API extern "C" __attribute__((visibility("default")))

// The handle type that callers pass around. The exports only test whether the pointer is null; the
// one real object is `Estado::motor`.
struct Manejador {
    int id;
};

namespace {

// The script's settings and the call log, shared by every export in the library. The defaults here
// are repeated in `falso_guion`, so a new field must be reset there too or it leaks from one test
// into the next.
struct Estado {
    std::mutex cerrojo;  // the export test calls from a worker thread
    std::string registro;
    std::string error;
    // Result code by function name; a function without an entry answers 0.
    std::map<std::string, int> codigos;
    bool crearNulo = false;
    int tramas = 0;
    // Index of the next frame to hand out. `tramas` is the total queued, so `tramas -
    // siguienteTrama` frames are left.
    int siguienteTrama = 0;
    int frases = -1;
    double duracion = 1.0;
    // 1 << 30 stands for no practical limit on a block of samples.
    int acepta = 1 << 30;
    Manejador motor{1};
};

// Built on first use and kept until the program ends, so the handle `&estado().motor` stays valid
// for the whole run.
Estado& estado() {
    static Estado e;
    return e;
}

// One text per thread: `error_hilo` sets it only for the thread that runs `falso_guion`, and a
// failed export sets it only for the thread that exported.
thread_local std::string errorHilo;

// Logs whether there is a handle, not its address, so that expected lines are the same on every
// run.
std::string h(Manejador* m) {
    return m ? "h" : "0";
}

std::string texto(const char* t) {
    return t ? t : "null";
}

// %g drops trailing zeros and keeps six significant digits: 200 gives "200", and 0.8f, which
// widens to 0.80000001..., still gives "0.8".
std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// Takes the lock itself, and the mutex is not recursive, so it must not be called with `cerrojo`
// held. The line and its newline go in under one lock, so calls from two threads cannot mix.
void anotar(const std::string& linea) {
    Estado& e = estado();
    std::lock_guard<std::mutex> l(e.cerrojo);
    e.registro += linea;
    e.registro += '\n';
}

int codigo(const char* funcion) {
    Estado& e = estado();
    std::lock_guard<std::mutex> l(e.cerrojo);
    auto it = e.codigos.find(funcion);
    return it == e.codigos.end() ? 0 : it->second;
}

}  // namespace

// Resets all state before reading the script, so each script starts from the defaults and a null
// or empty one just clears. The lock is held throughout; calling `anotar` or `codigo` from here
// would deadlock.
FALSO_API void falso_guion(const char* guion) {
    Estado& e = estado();
    std::lock_guard<std::mutex> l(e.cerrojo);
    e.registro.clear();
    e.error.clear();
    e.codigos.clear();
    e.crearNulo = false;
    e.tramas = 0;
    e.siguienteTrama = 0;
    e.frases = -1;
    e.duracion = 1.0;
    e.acepta = 1 << 30;
    errorHilo.clear();
    std::istringstream in(guion ? guion : "");
    std::string linea;
    while (std::getline(in, linea)) {
        std::istringstream ls(linea);
        std::string clave;
        ls >> clave;
        std::string resto;
        // Skips the blanks after the key and takes the rest of the line with its inner spaces:
        // "error no hay micro" gives "no hay micro". A key with nothing after it leaves `resto`
        // empty.
        std::getline(ls >> std::ws, resto);
        // "#" counts only at the start of the line's first word; further on it belongs to the
        // text.
        if (clave.empty() || clave[0] == '#') continue;
        if (clave == "crear") e.crearNulo = resto == "nulo";
        if (clave == "error") e.error = resto;
        if (clave == "error_hilo") errorHilo = resto;
        if (clave == "tramas") e.tramas = std::atoi(resto.c_str());
        if (clave == "frases") e.frases = std::atoi(resto.c_str());
        // strtod, unlike atoi, understands "nan".
        if (clave == "duracion") e.duracion = std::strtod(resto.c_str(), nullptr);
        if (clave == "acepta") e.acepta = std::atoi(resto.c_str());
        // "codigo vn_referencia -3" makes `vn_referencia` answer -3. A missing number leaves 0,
        // and a later line for the same function wins.
        if (clave == "codigo") {
            std::istringstream cs(resto);
            std::string f;
            int n = 0;
            cs >> f >> n;
            e.codigos[f] = n;
        }
    }
}

// Returns a copy owned by the calling thread, so other threads can go on logging while the caller
// reads it. The pointer holds until the same thread asks again.
FALSO_API const char* falso_registro(void) {
    Estado& e = estado();
    std::lock_guard<std::mutex> l(e.cerrojo);
    thread_local std::string copia;
    copia = e.registro;
    return copia.c_str();
}

extern "C" {

const char* vn_version(void) {
    anotar("vn_version");
    return "0.1.0-falso";
}

// Every successful call answers the same handle, so two engines made by a test share one state.
Manejador* vn_crear(int32_t tasa, int32_t nulo) {
    anotar("vn_crear " + std::to_string(tasa) + " " + std::to_string(nulo));
    return estado().crearNulo ? nullptr : &estado().motor;
}

void vn_destruir(Manejador* m) {
    anotar("vn_destruir " + h(m));
}

// With a null handle it answers the calling thread's text, which is how an export's error is read.
// The pointer is borrowed: a new script or export may change the text behind it.
const char* vn_ultimo_error(Manejador* m) {
    anotar("vn_ultimo_error " + h(m));
    return m ? estado().error.c_str() : errorHilo.c_str();
}

double vn_duracion_archivo(const char* ruta) {
    anotar("vn_duracion_archivo " + texto(ruta));
    return estado().duracion;
}

// A null handle answers -1 whatever the script says; the other calls with a scripted code and a
// handle do the same.
int32_t vn_cargar_pista(Manejador* m, int32_t pista, const char* ruta) {
    anotar("vn_cargar_pista " + h(m) + " " + std::to_string(pista) + " " + texto(ruta));
    return m ? codigo("vn_cargar_pista") : -1;
}

void vn_cerrar_pista(Manejador* m, int32_t pista) {
    anotar("vn_cerrar_pista " + h(m) + " " + std::to_string(pista));
}
void vn_reproducir(Manejador* m) {
    anotar("vn_reproducir " + h(m));
}
void vn_pausar(Manejador* m) {
    anotar("vn_pausar " + h(m));
}
// Does not follow `vn_reproducir` or `vn_pausar`: any handle counts as playing. The position and
// duration below are fixed in the same way, so a seek shows only in the log.
int32_t vn_reproduciendo(Manejador* m) {
    anotar("vn_reproduciendo " + h(m));
    return m ? 1 : 0;
}
void vn_buscar(Manejador* m, double s) {
    anotar("vn_buscar " + h(m) + " " + num(s));
}
double vn_posicion(Manejador* m) {
    anotar("vn_posicion " + h(m));
    return m ? 12.5 : 0;
}
double vn_duracion(Manejador* m) {
    anotar("vn_duracion " + h(m));
    return m ? 200 : 0;
}
void vn_fijar_ganancia(Manejador* m, int32_t pista, float g) {
    anotar("vn_fijar_ganancia " + h(m) + " " + std::to_string(pista) + " " + num(g));
}
void vn_fijar_retorno(Manejador* m, float v) {
    anotar("vn_fijar_retorno " + h(m) + " " + num(v));
}
void vn_fijar_tono(Manejador* m, float v) {
    anotar("vn_fijar_tono " + h(m) + " " + num(v));
}
void vn_fijar_tempo(Manejador* m, float v) {
    anotar("vn_fijar_tempo " + h(m) + " " + num(v));
}
void vn_fijar_formantes(Manejador* m, int32_t v) {
    anotar("vn_fijar_formantes " + h(m) + " " + std::to_string(v));
}
void vn_fijar_latencia(Manejador* m, double v) {
    anotar("vn_fijar_latencia " + h(m) + " " + num(v));
}

int32_t vn_calibrar_iniciar(Manejador* m) {
    anotar("vn_calibrar_iniciar " + h(m));
    return m ? codigo("vn_calibrar_iniciar") : -1;
}
// Reports fixed values at once, without a prior `vn_calibrar_iniciar`. Either output may be null,
// and a null handle leaves both untouched.
int32_t vn_calibrar_estado(Manejador* m, double* latencia, double* dispersion) {
    anotar("vn_calibrar_estado " + h(m));
    if (!m) return -1;
    if (latencia) *latencia = 0.125;
    if (dispersion) *dispersion = 1.5;
    return 1;
}

// Logs the counts apart from whether the pointers were null, so an empty list and a missing one
// can be told apart. Of the contents only the first note and phrase are written, enough to check
// the field layout.
int32_t vn_referencia(Manejador* m, const VnNota* notas, int32_t nn, const VnFrase* frases,
                      int32_t nf) {
    std::string l = "vn_referencia " + h(m) + " notas=" + std::to_string(nn) +
                    " frases=" + std::to_string(nf) + " pn=" + (notas ? "1" : "0") +
                    " pf=" + (frases ? "1" : "0");
    if (notas && nn > 0) {
        l += " n0=" + num(notas[0].inicio) + "," + num(notas[0].fin) + "," + num(notas[0].midi) +
             "," + std::to_string(notas[0].dorada) + "," + num(notas[0].confianza);
    }
    if (frases && nf > 0) l += " f0=" + num(frases[0].inicio) + "," + num(frases[0].fin);
    anotar(l);
    return m ? codigo("vn_referencia") : -1;
}

int32_t vn_toma_iniciar(Manejador* m, int32_t dificultad, const char* ruta) {
    anotar("vn_toma_iniciar " + h(m) + " " + std::to_string(dificultad) + " " + texto(ruta));
    return m ? codigo("vn_toma_iniciar") : -1;
}
void vn_toma_parar(Manejador* m) {
    anotar("vn_toma_parar " + h(m));
}
int32_t vn_toma_activa(Manejador* m) {
    anotar("vn_toma_activa " + h(m));
    return m ? 1 : 0;
}

void vn_escucha(Manejador* m, int32_t v) {
    anotar("vn_escucha " + h(m) + " " + std::to_string(v));
}

int32_t vn_leer_tramas(Manejador* m, VnTrama* tramas, int32_t capacidad) {
    Estado& e = estado();
    int n = 0;
    if (m && tramas && capacidad > 0) {
        // With 5 frames queued, 3 already read and room for 64, this gives 2; once all are read it
        // gives 0.
        n = std::min(capacidad, e.tramas - e.siguienteTrama);
        for (int k = 0; k < n; ++k) {
            // Numbered over the whole queue, not per batch, so values run on across calls. Frame 7
            // has time 0.07, midi 67, `sonora` 1, `nota` 1 and `afinada` 0.
            const int i = e.siguienteTrama + k;
            VnTrama t{};
            t.tiempo = i * 0.01;
            t.midi = static_cast<float>(60 + i % 12);
            t.rms = 0.1f;
            t.sonora = i % 2;
            t.nota = i % 5 - 1;
            t.afinada = i % 3 == 0;
            t.cents = 7;
            tramas[k] = t;
        }
        e.siguienteTrama += n;
    }
    anotar("vn_leer_tramas " + h(m) + " " + std::to_string(capacidad) + " -> " + std::to_string(n));
    return n;
}

int32_t vn_resultado_toma(Manejador* m, VnResultado* r, VnFraseRes* f, int32_t capacidad) {
    const int n = m ? estado().frases : -1;
    anotar("vn_resultado_toma " + h(m) + " " + std::to_string(capacidad) + " -> " +
           std::to_string(n));
    // No result: the outputs are left as the caller had them.
    if (n < 0) return -1;
    if (r) {
        r->total = 7321;
        r->afinacion = 0.75;
        r->ritmo = 0.5;
        r->notas_largas = 0.25;
        r->frases = n;
        // Each register gets different numbers, so a swapped index shows up in a test.
        for (int i = 0; i < 3; ++i) {
            r->registros[i].midi_min = 50.0f + i;
            r->registros[i].midi_max = 60.0f + i;
            r->registros[i].cents = -10.0 + i;
            r->registros[i].afinado = 0.1 * (i + 1);
            r->registros[i].cuenta = 100 * (i + 1);
        }
    }
    if (f) {
        // Writes no more than `capacidad` phrases, while `r->frases` and the return value keep the
        // full count: 10 phrases with room for 4 fill 4 and answer 10.
        for (int i = 0; i < std::min(n, capacidad); ++i) {
            f[i] = VnFraseRes{1.0 * i, 1.0 * i + 0.5, 0.1, 0.2, 0.3, 0.01 * i, i % 6, 10 * i};
        }
    }
    return n;
}

void vn_eco(Manejador* m, int32_t v) {
    anotar("vn_eco " + h(m) + " " + std::to_string(v));
}
float vn_eco_atenuacion(Manejador* m) {
    anotar("vn_eco_atenuacion " + h(m));
    return 0;
}

void vn_micro_externo(Manejador* m, int32_t v) {
    anotar("vn_micro_externo " + h(m) + " " + std::to_string(v));
}

int32_t vn_micro_externo_escribir(Manejador* m, const float* muestras, int32_t cuenta) {
    std::string l = "vn_micro_externo_escribir " + h(m) + " " + std::to_string(cuenta);
    if (muestras && cuenta > 0) {
        // The last sample is that of the block offered, even when fewer are accepted below.
        l += " primera=" + num(muestras[0]) + " ultima=" + num(muestras[cuenta - 1]);
    }
    anotar(l);
    if (!m || !muestras || cuenta <= 0) return 0;
    // With "acepta 100", a block of 480 samples answers 100, which lets a test check what the
    // caller does with the other 380.
    return std::min(cuenta, estado().acepta);
}

int64_t vn_micro_externo_huecos(Manejador* m) {
    anotar("vn_micro_externo_huecos " + h(m));
    return 0;
}
void vn_derivacion(Manejador* m, int32_t v) {
    anotar("vn_derivacion " + h(m) + " " + std::to_string(v));
}
int32_t vn_leer_derivacion(Manejador* m, float*, int32_t) {
    anotar("vn_leer_derivacion " + h(m));
    return 0;
}

// Only the path is logged; the result is -1 and the outputs are not written.
int32_t vn_puntuar_wav(const char* ruta, double, double, float, int32_t, const VnNota*, int32_t,
                       const VnFrase*, int32_t, VnResultado*, VnFraseRes*, int32_t) {
    anotar("vn_puntuar_wav " + texto(ruta));
    return -1;
}

// Values of its own, unlike the real core's, so that a test sees they came
// from here.
void vn_efectos_defecto(VnEfectos* e) {
    anotar("vn_efectos_defecto");
    // The values go by position, so they must follow the member order of `VnEfectos`.
    if (e) *e = VnEfectos{0.1f, 41, 1, -17, 2.5f, 0.05f, 321, 0.35f, 0.2f, 0.6f, 0.45f, 0.0f, 2};
}

// There is no handle here, so a failure's text goes to `errorHilo`, to be read on the same thread
// with `vn_ultimo_error(nullptr)`.
int32_t vn_exportar_toma(const char* ruta_toma, double inicio, double tempo, float transposicion,
                         const VnEfectos* fx, const VnNota* notas, int32_t n_notas,
                         const char* const* rutas, const float* g, float ganancia_voz,
                         int32_t solo_voz, int32_t bits, const char* ruta_salida) {
    std::string l = "vn_exportar_toma " + texto(ruta_toma) + " " + num(inicio) + " " + num(tempo) +
                    " " + num(transposicion) + " notas=" + std::to_string(n_notas) +
                    " pn=" + (notas ? "1" : "0");
    if (fx) {
        l += " fx=" + num(fx->correccion) + "," + num(fx->suavizado_ms) + "," +
             std::to_string(fx->nivelador) + "," + num(fx->umbral_db) + "," + num(fx->proporcion) +
             "," + num(fx->eco_mezcla) + "," + num(fx->eco_ms) + "," + num(fx->eco_realimentacion) +
             "," + num(fx->reverb_mezcla) + "," + num(fx->sala) + "," + num(fx->amortiguacion) +
             "," + num(fx->armonia) + "," + std::to_string(fx->voces);
    }
    l += " pistas=";
    // "sin" means the whole array is missing, "null" that one track has no path. Three entries are
    // read, so a non-null array must hold at least three.
    for (int i = 0; i < 3; ++i) l += (i ? "," : "") + (rutas ? texto(rutas[i]) : "sin");
    l += " g=";
    for (int i = 0; i < 3; ++i) l += (i ? "," : "") + (g ? num(g[i]) : "sin");
    l += " voz=" + num(ganancia_voz) + " solo=" + std::to_string(solo_voz) +
         " bits=" + std::to_string(bits) + " " + texto(ruta_salida);
    anotar(l);
    // Cleared first so that a success leaves no old text; this also wipes an `error_hilo` scripted
    // on this thread.
    errorHilo.clear();
    const int rc = codigo("vn_exportar_toma");
    if (rc != 0) errorHilo = "no se puede leer la toma: " + texto(ruta_toma);
    return rc;
}

}  // extern "C"
