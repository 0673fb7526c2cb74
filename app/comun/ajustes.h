// The user's settings record and its file, ajustes.json in the data folder.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "comun/archivo_json.h"

// The singer's measured voice range as the settings store it under
// "perfil_voz": the lowest and highest held note (real MIDI numbers) and the
// local date and time of the test.
struct PerfilVoz {
    double grave = 0;
    double agudo = 0;
    QDateTime fecha;

    // None when `valor` is not a JSON object; otherwise "grave" and "agudo"
    // must be numbers and "fecha" an ISO-8601 date and time (with or without
    // a zone; held as local time), else ErrorTipoDatos.
    static std::optional<PerfilVoz> json(const Json& valor);
    // {"grave", "agudo", "fecha"}: reals and the time in UTC as ISO-8601.
    Json toJson() const;
};

// Fields in the order of the keys in the file. One record per process, held
// by the environment; screens change fields in place and then save.
struct Ajustes {
    std::optional<double> latenciaS;     // output to input, seconds; none = not calibrated
    std::optional<double> latenciaRedS;  // the same with a phone as the microphone
    int dificultad = 1;                  // 0 easy, 1 normal, 2 expert
    double retorno = 0;                  // monitoring level, 0 to 1
    double vozOriginal = 0;              // level of the song's own voice, 0 to 1
    bool preparado = false;              // processing set-up completed
    std::optional<QString> omitida;      // skipped update
    std::optional<PerfilVoz> perfilVoz;
    bool salvavidas = false;
    bool sinCascos = false;         // singing without headphones: echo cancellation on
    std::optional<QString> idioma;  // interface language; none = the system's
    bool servirTele = false;        // start TV serving at start-up
    bool subirTemas = true;         // background upload of prepared songs allowed

    // Not a key of the file: the file was there but could not be read, so
    // the next save first keeps it aside as ajustes.json.bad.
    bool ilegible = false;

    // Builds a record from a decoded JSON object, key by key. A value of a
    // type the key does not allow raises ErrorTipoDatos.
    static Ajustes json(const Json& objeto);
    // The 13 keys in field order; none as null, `dificultad` as an integer,
    // the other numbers as reals.
    Json toJson() const;

    // Reads the settings file; a missing, unreadable or invalid file gives
    // every field its default (an unreadable or invalid one also sets
    // `ilegible`). Never fails and never writes.
    static Ajustes leer(const QString& ruta);
    // Writes the file whole, indented by two spaces, atomically. When
    // `ilegible`, the old file is first kept as ajustes.json.bad (logged),
    // so that one mistyped value does not cost the user every setting.
    // Raises ErrorArchivo; the file then keeps its old content.
    void guardar(const QString& ruta);
};
