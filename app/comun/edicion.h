// The edition the program was built as. It is fixed at build time
// (VELISTO_EDICION) and never changes while the program runs.
#pragma once

#include <QString>

enum class Edicion { pro, party };

// Key control of the singing screen: semitone buttons or the full slider with
// the singer's proposed keys.
enum class ControlTono { sencillo, completo };

// Effect set offered for a take: one studio-sound switch or every control.
enum class EfectosToma { sencillos, completos };

// The member's name ("pro", "party"), as sent to services.
QString nombre(Edicion e);

// Text forms: the enumeration's name, a point and the member's name
// ("Edicion.pro", "ControlTono.completo", "EfectosToma.sencillos").
QString texto(Edicion e);
QString texto(ControlTono c);
QString texto(EfectosToma e);

// Maps an edition text to the edition: trimmed and lower-cased, "party" and
// "velisto-party" give party; anything else (an empty text included) gives pro.
Edicion edicionDe(const QString& texto);

// The edition text compiled into the program: "pro" unless the build names
// another.
QString edicionCompilada();
