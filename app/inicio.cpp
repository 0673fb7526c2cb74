#include "inicio.h"

#include "comun/pantalla.h"
#include "entorno.h"

Pantalla* pantallaInicio(Entorno&) {
    return new Pantalla;
}
