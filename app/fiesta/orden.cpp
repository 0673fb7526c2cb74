/*
 * Maps the three orders to their lowercase names and back by exact comparison, so "Pausa" gives no
 * order.
 */
#include "fiesta/orden.h"

std::optional<Orden> ordenDe(std::string_view nombre) {
    if (nombre == "pausa") return Orden::pausa;
    if (nombre == "seguir") return Orden::seguir;
    if (nombre == "saltar") return Orden::saltar;
    return std::nullopt;
}

const char* nombreOrden(Orden o) {
    switch (o) {
        case Orden::pausa:
            return "pausa";
        case Orden::seguir:
            return "seguir";
        case Orden::saltar:
            return "saltar";
    }
    return "pausa";
}
