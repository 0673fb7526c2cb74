// An order from the party's host to the singing screen.
#pragma once

#include <optional>
#include <string_view>

enum class Orden { pausa, seguir, saltar };

// The member whose name is exactly `nombre` ("pausa"), or none.
std::optional<Orden> ordenDe(std::string_view nombre);
const char* nombreOrden(Orden o);
