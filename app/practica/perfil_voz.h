// What the singing side shows of a measured voice profile.
#pragma once

#include <QString>

#include "comun/ajustes.h"

// The voice type text, from the middle of the range: below 52 low, below 58
// baritone/tenor, below 64 tenor/contralto, else high. The range in whole
// semitones is `semitonosPerfil` (practica/logro.h).
QString tipoVoz(const PerfilVoz& perfil);
