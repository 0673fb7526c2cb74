// What the my-voice tests share: frames at the engine's 10 ms spacing and
// attempts for fixture histories.
#pragma once

#include <vector>

#include "nucleo/trama.h"
#include "practica/instante.h"
#include "practica/intento.h"

namespace velisto::prueba {

// `n` frames from `desde` seconds on, 10 ms apart, voiced at `midi` (or
// unvoiced with pitch 0 when `sonoras` is false).
inline std::vector<Trama> tramasA(int n, double midi, double desde = 0, bool sonoras = true) {
    std::vector<Trama> r;
    for (int i = 0; i < n; ++i) {
        Trama t;
        t.tiempo = desde + i * 0.01;
        t.sonora = sonoras;
        t.midi = sonoras ? midi : 0;
        r.push_back(t);
    }
    return r;
}

inline Intento intento(const char* cancion, int total, Modo modo = Modo::solo, double tempo = 1.0,
                       int dia = 1) {
    Intento i;
    i.cancion = cancion;
    i.titulo = cancion;
    i.fecha = desdeLocal(2026, 3, dia, 12);
    i.total = total;
    i.modo = modo;
    i.tempo = tempo;
    return i;
}

}  // namespace velisto::prueba
