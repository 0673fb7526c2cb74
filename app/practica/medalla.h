// The medal of a performance. Computed from stored attempts, never stored.
#pragma once

#include <QString>
#include <array>

struct Intento;

// In rank order; comparisons between medals use this order.
enum class Medalla { ninguna, bronce, plata, oro };

// Points (inclusive) a counted attempt needs for each medal, in rank order.
// The achievement descriptions and the score chart's guide lines read the
// same numbers.
struct UmbralMedalla {
    Medalla medalla;
    int puntos;
};
inline constexpr std::array<UmbralMedalla, 3> kUmbralesMedalla{{
    {Medalla::bronce, 3500},
    {Medalla::plata, 5000},
    {Medalla::oro, 6500},
}};
int umbral(Medalla medalla);

// An attempt that is not counted earns none; at the easy difficulty at most
// bronze.
Medalla medallaDe(const Intento& intento);

// "oro", "plata" and "bronce" in every language; the catalogue's "no medal"
// text for none.
QString nombreMedalla(Medalla medalla);
