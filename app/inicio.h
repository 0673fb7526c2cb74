// The first screen of the root view.
#pragma once

class Entorno;
class Pantalla;

// The library screen; when the processing set-up has not been completed
// (and cloud mode is off) the set-up screen is pushed over it.
Pantalla* pantallaInicio(Entorno& entorno);
