// Control side of the fake core library used by the binding's tests.
//
// The fake exports every vn_ function of the real core, logs each call as
// one line and answers from a script. Tests open the same library file as the
// binding (so both see one instance) and drive it through these functions.
//
// Script lines, one instruction each ("#" starts a comment):
//   crear nulo              vn_crear answers a null handle
//   error TEXTO             the engine's last-error text
//   error_hilo TEXTO        the calling thread's export error text
//   codigo FUNCION N        result code of vn_cargar_pista, vn_referencia,
//                           vn_toma_iniciar, vn_calibrar_iniciar, vn_exportar_toma
//   tramas N                N analysis frames are queued
//   frases N                vn_resultado_toma answers N (-1: no result yet)
//   duracion X              vn_duracion_archivo answers X ("nan" allowed)
//   acepta N                vn_micro_externo_escribir takes at most N per call
#pragma once

extern "C" {
typedef void (*FalsoGuion)(const char* guion);
typedef const char* (*FalsoRegistro)(void);
}
