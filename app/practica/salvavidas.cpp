/*
 * Switches the singer's help on and off by timing lost and in-tune runs; the run starts persist
 * between calls, so frames may arrive in batches.
 */
#include "practica/salvavidas.h"

bool Salvavidas::alimentar(const std::vector<Trama>& tramas) {
    for (const Trama& t : tramas) {
        if (t.nota < 0) continue;
        if (t.sonora && t.afinada) {
            perdidoDesde = -1;
            if (afinadoDesde < 0) afinadoDesde = t.tiempo;
            if (activo && t.tiempo - afinadoDesde >= kAfinadoS) activo = false;
        } else {
            afinadoDesde = -1;
            if (perdidoDesde < 0) perdidoDesde = t.tiempo;
            // Lost from 10.0 s, the help comes on at 11.5 s.
            if (!activo && t.tiempo - perdidoDesde >= kPerdidoS) activo = true;
        }
    }
    return activo;
}

void Salvavidas::reiniciar() {
    perdidoDesde = -1;
    afinadoDesde = -1;
    activo = false;
}
