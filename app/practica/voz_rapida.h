// A quick voice choice for singers without a voice test, and party guests.
#pragma once

#include <QString>
#include <string_view>

// Members in this order; each stands for a typical range.
enum class VozRapida { original, grave, aguda };

// The member whose name equals `texto` exactly ("aguda"); any other text,
// empty included, gives `original`.
VozRapida vozRapidaDe(std::string_view texto);
VozRapida vozRapidaDe(const QString& texto);
// The member's name, as `vozRapidaDe` reads it.
const char* nombreVozRapida(VozRapida v);
