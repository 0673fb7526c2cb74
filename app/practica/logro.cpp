/*
 * Builds the achievement catalogue as a list of entries, each pairing texts in the current
 * language with a condition over the history and the optional voice profile. The conditions are
 * closures: small factories bind a medal, a mode or a number of days, and several of them share
 * one search over the attempts that stops at the first match. None keeps a reference to a history,
 * so a condition judges whatever history it is called with.
 */
#include "practica/logro.h"

#include <cmath>
#include <set>
#include <unordered_map>

#include "l10n/idioma.h"
#include "practica/historial.h"
#include "practica/medalla.h"

namespace {

using Condicion = std::function<bool(const Historial&, const std::optional<PerfilVoz>&)>;

// An empty history answers false, because the loop finds nothing to test.
bool algunIntento(const Historial& h, const std::function<bool(const Intento&)>& prueba) {
    for (const Intento& i : h.intentos()) {
        if (prueba(i)) return true;
    }
    return false;
}

// Medals compare by rank, so a gold attempt also meets the bronze and silver conditions.
// `medallaDe` caps the easy difficulty at bronze, which keeps easy attempts out of the silver and
// gold ones.
Condicion conMedalla(Medalla minima) {
    return [minima](const Historial& h, const std::optional<PerfilVoz>&) {
        return algunIntento(h, [minima](const Intento& i) { return medallaDe(i) >= minima; });
    };
}

Condicion conModo(Modo modo) {
    return [modo](const Historial& h, const std::optional<PerfilVoz>&) {
        return algunIntento(h, [modo](const Intento& i) { return i.modo == modo; });
    };
}

Condicion conRacha(int dias) {
    return [dias](const Historial& h, const std::optional<PerfilVoz>&) {
        return h.rachaDias() >= dias;
    };
}

// Some counted attempt beats its song's first counted attempt by 1000 points.
bool mejora(const Historial& h, const std::optional<PerfilVoz>&) {
    std::unordered_map<QString, int> primero;
    for (const Intento& i : h.intentos()) {
        if (!i.contado()) continue;
        // `try_emplace` inserts only when the song has no entry yet, so the first counted total
        // stays the reference. Totals of 4000, 4600 and 5000 succeed at the third attempt,
        // although no two neighbours differ by 1000.
        auto [it, nuevo] = primero.try_emplace(i.cancion, i.total);
        (void)nuevo;
        if (i.total - it->second >= 1000) return true;
    }
    return false;
}

}  // namespace

int semitonosPerfil(const PerfilVoz& perfil) {
    return static_cast<int>(std::lround(perfil.agudo - perfil.grave));
}

std::vector<Logro> kLogros() {
    const l10n::AppLocalizations& t = l10n::tr();
    const int bronce = umbral(Medalla::bronce);
    const int plata = umbral(Medalla::plata);
    const int oro = umbral(Medalla::oro);
    return {
        {"primera", t.primeraCancion(), t.cantaCancionEnteraPuntuada(),
         [](const Historial& h, const std::optional<PerfilVoz>&) { return !h.intentos().empty(); }},
        {"repertorio", t.repertorio(), t.canta10CancionesDistintas(),
         [](const Historial& h, const std::optional<PerfilVoz>&) {
             std::set<QString> canciones;
             // The set collapses repeats: twelve attempts at nine songs count as nine.
             for (const Intento& i : h.intentos()) canciones.insert(i.cancion);
             return canciones.size() >= 10;
         }},
        {"bronce", t.bronce(), t.consiguePuntosCancion(bronce), conMedalla(Medalla::bronce)},
        {"plata", t.plata(), t.consiguePuntosNormalExperto(plata), conMedalla(Medalla::plata)},
        {"oro", t.oro(), t.consiguePuntosNormalExperto(oro), conMedalla(Medalla::oro)},
        {"experto", t.oidoFino(), t.consiguePuntosExperto(plata),
         [plata](const Historial& h, const std::optional<PerfilVoz>&) {
             return algunIntento(h, [plata](const Intento& i) {
                 // The raw total is compared here instead of the medal, so `contado` has to be
                 // tested explicitly; `medallaDe` would have done that itself.
                 return i.contado() && i.dificultad == 2 && i.total >= plata;
             });
         }},
        {"perfecta", t.frasePerfecta(), t.clavaFrase5Estrellas(),
         [](const Historial& h, const std::optional<PerfilVoz>&) {
             return algunIntento(h, [](const Intento& i) {
                 for (int e : i.estrellas) {
                     if (e == 5) return true;
                 }
                 return false;
             });
         }},
        {"mejora", t.superacion(), t.mejora1000PuntosTuPrimer(), mejora},
        {"racha3", t.constancia(), t.canta3DiasSeguidos(), conRacha(3)},
        {"racha7", t.semana(), t.canta7DiasSeguidos(), conRacha(7)},
        {"practica", t.ensayo(), t.haz20PasadasModoPractica(),
         [](const Historial& h, const std::optional<PerfilVoz>&) {
             return h.pasadasPractica() >= 20;
         }},
        {"duo", t.duo2(), t.cantaDuo(), conModo(Modo::duo)},
        {"duelo", t.duelo(), t.cantaDuelo(), conModo(Modo::duelo)},
        {"voz", t.conocete(), t.hazTestVoz(),
         [](const Historial&, const std::optional<PerfilVoz>& p) { return p.has_value(); }},
        {"octavas", t.dosOctavas(), t.llegaRango24SemitonosTest(),
         [](const Historial&, const std::optional<PerfilVoz>& p) {
             // The profile must be tested before it is dereferenced, since there may be none. The
             // range is rounded first, so 23.5 semitones already count as 24.
             return p && semitonosPerfil(*p) >= 24;
         }},
    };
}
