// The guest page: one self-contained HTML document (style and script
// inline) that the party server answers for the guest and the host address.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The page texts in the current interface language: 38 texts in the page's
// order (markers U+0001 and U+0002 stand for the values the script fills in).
nlohmann::ordered_json textosPagina();

// The page, built afresh from the template and the current language.
QString paginaFiesta();
