// The medal colours of the card badge and the featured pill.
#pragma once

#include <QColor>
#include <optional>

#include "practica/medalla.h"

// None for `ninguna`, which shows neither.
std::optional<QColor> colorMedalla(Medalla m);
