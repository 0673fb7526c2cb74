/*
 * Converts the quick voice to and from its name.
 */
#include "practica/voz_rapida.h"

VozRapida vozRapidaDe(std::string_view texto) {
    if (texto == "grave") return VozRapida::grave;
    if (texto == "aguda") return VozRapida::aguda;
    // The match is exact and case-sensitive, so "Grave" also ends here instead of raising an
    // error.
    return VozRapida::original;
}

VozRapida vozRapidaDe(const QString& texto) {
    return vozRapidaDe(texto.toStdString());
}

const char* nombreVozRapida(VozRapida v) {
    switch (v) {
        case VozRapida::grave:
            return "grave";
        case VozRapida::aguda:
            return "aguda";
        case VozRapida::original:
            break;
    }
    return "original";
}
