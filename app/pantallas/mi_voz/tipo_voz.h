// The voice type shown with the measured range.
#pragma once

#include <QString>

#include "comun/ajustes.h"

// The voice type text of a profile, in the current language.
QString tipoVoz(const PerfilVoz& perfil);
