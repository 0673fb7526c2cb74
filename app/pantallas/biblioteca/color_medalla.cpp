/*
 * Maps a medal to its opaque colour; ninguna, or a value outside the enum, gives no colour at all.
 */
#include "pantallas/biblioteca/color_medalla.h"

std::optional<QColor> colorMedalla(Medalla m) {
    switch (m) {
        case Medalla::bronce:
            return QColor::fromRgba(0xFFCD8B5A);
        case Medalla::plata:
            return QColor::fromRgba(0xFFC9CFD6);
        case Medalla::oro:
            return QColor::fromRgba(0xFFFFC94D);
        case Medalla::ninguna:
            break;
    }
    return std::nullopt;
}
