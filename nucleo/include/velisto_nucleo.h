/*
 * velisto_nucleo.h — the exported interface of libvelisto_nucleo.
 *
 * Plain C, shared verbatim by the core and the application. Every record's
 * size and field offsets are part of the interface and pinned below; both
 * sides must see the same layout.
 *
 * Conventions
 *  - Texts are zero-terminated UTF-8; paths are such texts.
 *  - Booleans passed in are int32 (any non-zero value is true); booleans
 *    returned are int32 0 or 1.
 *  - Functions that can fail return 0 for success and -1, -2 or -3 for
 *    failure; vn_duracion_archivo returns -1.0 on failure. Functions that
 *    return a count (vn_leer_tramas, vn_micro_externo_escribir,
 *    vn_leer_derivacion) return the number of records (frames, samples)
 *    read or written, never more than the capacity given;
 *    vn_resultado_toma and vn_puntuar_wav return the result's phrase count
 *    (see vn_puntuar_wav).
 *  - Paths must name regular files (links followed): a named pipe, a device
 *    or a folder is refused as an unreadable file, never opened.
 *  - Every function that takes a handle accepts a null handle and then does
 *    nothing and returns its neutral value.
 *  - No C++ exception ever crosses this boundary.
 *
 * Threads: functions taking a handle are called from one controlling thread.
 * vn_version, vn_duracion_archivo, vn_puntuar_wav, vn_efectos_defecto and
 * vn_exportar_toma take no handle and may run on any thread at once.
 */
#ifndef VELISTO_NUCLEO_H
#define VELISTO_NUCLEO_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(VN_CONSTRUYENDO)
#define VN_API __declspec(dllexport)
#else
#define VN_API __declspec(dllimport)
#endif
#else
#define VN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque engine handle returned by vn_crear. */
typedef struct Manejador Manejador;

/* One reference note, 32 bytes. Times are seconds of song time. */
typedef struct VnNota {
    double inicio;
    double fin;
    float midi;      /* fractional MIDI note number */
    int32_t dorada;  /* golden note: non-zero is true */
    float confianza; /* 0..1 */
    uint8_t relleno_[4];
} VnNota;

/* One reference phrase, 16 bytes. */
typedef struct VnFrase {
    double inicio;
    double fin;
} VnFrase;

/* One analysis frame, 32 bytes. */
typedef struct VnTrama {
    double tiempo;   /* song time of the frame, seconds */
    float midi;      /* sung pitch, 0 when unvoiced */
    float rms;       /* level of the analysed samples */
    int32_t sonora;  /* 1 when voiced */
    int32_t nota;    /* index of the reference note among the scorer's kept notes, -1 for none */
    int32_t afinada; /* 1 when in tune with that note */
    float cents;     /* signed, folded pitch error in cents; 0 without a take */
} VnTrama;

/* One pitch register of a take result, 32 bytes. */
typedef struct VnRegistro {
    float midi_min;
    float midi_max;
    double cents;   /* mean signed error of the counted frames */
    double afinado; /* fraction of frames in tune */
    int32_t cuenta; /* number of counted frames */
    uint8_t relleno_[4];
} VnRegistro;

/* The result of a take, 136 bytes. */
typedef struct VnResultado {
    int32_t total; /* 0..10000 */
    uint8_t relleno0_[4];
    double afinacion;    /* 0..1 */
    double ritmo;        /* 0..1 */
    double notas_largas; /* 0..1 */
    int32_t frases;      /* number of phrase results */
    uint8_t relleno1_[4];
    VnRegistro registros[3]; /* lowest, middle and highest third of the song's range */
} VnResultado;

/* The result of one phrase, 56 bytes. */
typedef struct VnFraseRes {
    double inicio;
    double fin;
    double afinacion;
    double ritmo;
    double notas_largas;
    double valor;      /* combined phrase score, 0..1 */
    int32_t estrellas; /* 0..5 */
    int32_t puntos;
} VnFraseRes;

/* Voice effects of a take export: thirteen 4-byte fields, 52 bytes. */
typedef struct VnEfectos {
    float correccion;         /* pitch-correction strength 0..1; default 0 */
    float suavizado_ms;       /* correction smoothing, ms; default 40 */
    int32_t nivelador;        /* leveler's compressor on; default 1 */
    float umbral_db;          /* leveler target, dBFS; default -18 */
    float proporcion;         /* compression ratio; default 3 */
    float eco_mezcla;         /* echo level; default 0 */
    float eco_ms;             /* echo delay, ms; default 320 */
    float eco_realimentacion; /* echo feedback; default 0.3 */
    float reverb_mezcla;      /* reverberation level; default 0.18 */
    float sala;               /* room size; default 0.7 */
    float amortiguacion;      /* damping; default 0.4 */
    float armonia;            /* harmony level 0..1; default 0 */
    int32_t voces;            /* bit 0: third above, bit 1: third below; default 1 */
} VnEfectos;

/* ---- Life cycle and errors ------------------------------------------- */

/* The constant version text; static storage. */
VN_API const char* vn_version(void);
/* Rate <= 0 means 48000; nulo != 0 selects the null audio back end.
 * Always returns a handle; a failed start is named by vn_ultimo_error. */
VN_API Manejador* vn_crear(int32_t tasa, int32_t nulo);
VN_API void vn_destruir(Manejador* m);
/* With a handle: the engine's last-error text (valid until the next call on
 * that handle). With null: the calling thread's export error text. */
VN_API const char* vn_ultimo_error(Manejador* m);

/* ---- Stems and transport --------------------------------------------- */

VN_API double vn_duracion_archivo(const char* ruta);
VN_API int32_t vn_cargar_pista(Manejador* m, int32_t pista, const char* ruta);
VN_API void vn_cerrar_pista(Manejador* m, int32_t pista);
VN_API void vn_reproducir(Manejador* m);
VN_API void vn_pausar(Manejador* m);
VN_API int32_t vn_reproduciendo(Manejador* m);
VN_API void vn_buscar(Manejador* m, double segundos);
VN_API double vn_posicion(Manejador* m);
VN_API double vn_duracion(Manejador* m);

/* ---- Parameters (applied by the next device block) ------------------- */

VN_API void vn_fijar_ganancia(Manejador* m, int32_t pista, float ganancia);
VN_API void vn_fijar_retorno(Manejador* m, float nivel);
VN_API void vn_fijar_tono(Manejador* m, float semitonos);
VN_API void vn_fijar_tempo(Manejador* m, float factor);
VN_API void vn_fijar_formantes(Manejador* m, int32_t activo);
VN_API void vn_fijar_latencia(Manejador* m, double segundos);

/* ---- Latency calibration ---------------------------------------------- */

VN_API int32_t vn_calibrar_iniciar(Manejador* m);
/* -2 never started, 0 running, 1 finished and reliable, -1 failed. */
VN_API int32_t vn_calibrar_estado(Manejador* m, double* latencia, double* dispersion);

/* ---- Reference and takes ---------------------------------------------- */

VN_API int32_t vn_referencia(Manejador* m, const VnNota* notas, int32_t n_notas,
                             const VnFrase* frases, int32_t n_frases);
VN_API int32_t vn_toma_iniciar(Manejador* m, int32_t dificultad, const char* ruta_wav);
/* Asynchronous: the worker closes the take (and its WAV and sidecar) a
 * little later. Poll vn_toma_activa until it reads 0 before reading the
 * final result or the take's files. */
VN_API void vn_toma_parar(Manejador* m);
VN_API int32_t vn_toma_activa(Manejador* m);

/* ---- Live analysis ----------------------------------------------------- */

VN_API void vn_escucha(Manejador* m, int32_t activo);
VN_API int32_t vn_leer_tramas(Manejador* m, VnTrama* tramas, int32_t capacidad);
VN_API int32_t vn_resultado_toma(Manejador* m, VnResultado* resultado, VnFraseRes* frases,
                                 int32_t capacidad);
VN_API void vn_eco(Manejador* m, int32_t activo);
VN_API float vn_eco_atenuacion(Manejador* m);

/* ---- External microphone and tap -------------------------------------- */

VN_API void vn_micro_externo(Manejador* m, int32_t activo);
VN_API int32_t vn_micro_externo_escribir(Manejador* m, const float* muestras, int32_t cuenta);
VN_API int64_t vn_micro_externo_huecos(Manejador* m);
VN_API void vn_derivacion(Manejador* m, int32_t activo);
VN_API int32_t vn_leer_derivacion(Manejador* m, float* muestras, int32_t cuenta);

/* ---- Offline scoring -------------------------------------------------- */

/* Scores a recorded WAV take against the reference on the caller's thread.
 * Returns the number of phrases of the result (which may exceed
 * `capacidad`: only the first `capacidad` are written to res_frases, the
 * same count is in resultado->frases), -1 for a null path and -2 for a file
 * that cannot be read as a WAV of 8000..192000 Hz. The transposition, in
 * semitones, is bounded to -12..12 as the engine bounds the key. */
VN_API int32_t vn_puntuar_wav(const char* ruta, double inicio, double tempo, float transposicion,
                              int32_t dificultad, const VnNota* notas, int32_t n_notas,
                              const VnFrase* frases, int32_t n_frases, VnResultado* resultado,
                              VnFraseRes* res_frases, int32_t capacidad);

/* ---- Export ------------------------------------------------------------ */

VN_API void vn_efectos_defecto(VnEfectos* efectos);
/* Runs on the caller's thread; its failure text is read with
 * vn_ultimo_error(NULL) on the same thread. */
VN_API int32_t vn_exportar_toma(const char* ruta_toma, double inicio, double tempo,
                                float transposicion, const VnEfectos* efectos, const VnNota* notas,
                                int32_t n_notas, const char* const* rutas_pistas,
                                const float* ganancias, float ganancia_voz, int32_t solo_voz,
                                int32_t bits, const char* ruta_salida);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ---- Pinned layouts ---------------------------------------------------- */

#ifdef __cplusplus
#include <cstddef>
#define VN_AFIRMAR static_assert
#define VN_DESPLAZ offsetof
#else
#include <stddef.h>
#define VN_AFIRMAR _Static_assert
#define VN_DESPLAZ offsetof
#endif

VN_AFIRMAR(sizeof(VnNota) == 32, "VnNota");
VN_AFIRMAR(VN_DESPLAZ(VnNota, fin) == 8 && VN_DESPLAZ(VnNota, midi) == 16, "VnNota");
VN_AFIRMAR(VN_DESPLAZ(VnNota, dorada) == 20 && VN_DESPLAZ(VnNota, confianza) == 24, "VnNota");
VN_AFIRMAR(sizeof(VnFrase) == 16 && VN_DESPLAZ(VnFrase, fin) == 8, "VnFrase");
VN_AFIRMAR(sizeof(VnTrama) == 32, "VnTrama");
VN_AFIRMAR(VN_DESPLAZ(VnTrama, midi) == 8 && VN_DESPLAZ(VnTrama, rms) == 12, "VnTrama");
VN_AFIRMAR(VN_DESPLAZ(VnTrama, sonora) == 16 && VN_DESPLAZ(VnTrama, nota) == 20, "VnTrama");
VN_AFIRMAR(VN_DESPLAZ(VnTrama, afinada) == 24 && VN_DESPLAZ(VnTrama, cents) == 28, "VnTrama");
VN_AFIRMAR(sizeof(VnRegistro) == 32, "VnRegistro");
VN_AFIRMAR(VN_DESPLAZ(VnRegistro, midi_max) == 4 && VN_DESPLAZ(VnRegistro, cents) == 8,
           "VnRegistro");
VN_AFIRMAR(VN_DESPLAZ(VnRegistro, afinado) == 16 && VN_DESPLAZ(VnRegistro, cuenta) == 24,
           "VnRegistro");
VN_AFIRMAR(sizeof(VnResultado) == 136, "VnResultado");
VN_AFIRMAR(VN_DESPLAZ(VnResultado, afinacion) == 8 && VN_DESPLAZ(VnResultado, ritmo) == 16,
           "VnResultado");
VN_AFIRMAR(VN_DESPLAZ(VnResultado, notas_largas) == 24 && VN_DESPLAZ(VnResultado, frases) == 32,
           "VnResultado");
VN_AFIRMAR(VN_DESPLAZ(VnResultado, registros) == 40, "VnResultado");
VN_AFIRMAR(sizeof(VnFraseRes) == 56, "VnFraseRes");
VN_AFIRMAR(VN_DESPLAZ(VnFraseRes, valor) == 40 && VN_DESPLAZ(VnFraseRes, estrellas) == 48,
           "VnFraseRes");
VN_AFIRMAR(VN_DESPLAZ(VnFraseRes, puntos) == 52, "VnFraseRes");
VN_AFIRMAR(sizeof(VnEfectos) == 52 && VN_DESPLAZ(VnEfectos, nivelador) == 8, "VnEfectos");
VN_AFIRMAR(VN_DESPLAZ(VnEfectos, eco_ms) == 24 && VN_DESPLAZ(VnEfectos, sala) == 36, "VnEfectos");
VN_AFIRMAR(VN_DESPLAZ(VnEfectos, voces) == 48, "VnEfectos");

#undef VN_AFIRMAR
#undef VN_DESPLAZ

#endif /* VELISTO_NUCLEO_H */
