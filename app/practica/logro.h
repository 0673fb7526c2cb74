// Achievements: the catalogue and its conditions.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "comun/ajustes.h"

class Historial;

struct Logro {
    QString id;  // the name under which it is stored in the history
    QString titulo;
    QString descripcion;
    std::function<bool(const Historial&, const std::optional<PerfilVoz>&)> condicion;
};

// The 15 achievements in catalogue order, with titles and descriptions in
// the current interface language (built anew at each call).
std::vector<Logro> kLogros();

// The range of a voice profile in whole semitones, halves away from zero.
int semitonosPerfil(const PerfilVoz& perfil);
