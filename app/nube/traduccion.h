// A song's automatic lyrics translation and pronunciation, asked once from
// the cloud service for the whole song and cached as traduccion.json in the
// song folder for as long as the lyric lines and the user's language stay
// the same.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "comun/archivo_json.h"

class Cancion;
class Nube;
struct Letra;

struct LineaTraducida {
    std::optional<QString> t;  // the translation
    std::optional<QString> p;  // the pronunciation
};

struct Traduccion {
    QString origen;
    QString destino;
    QString modelo;
    QStringList textos;  // the lyric lines the translation was made for
    std::vector<LineaTraducida> lineas;

    // Reads the cache file or the service's reply. Raises ErrorTipoDatos on
    // any other shape.
    static Traduccion json(const Json& objeto);
    // The cache file's object, keys in their fixed order.
    Json toJson() const;

    // The operating system's language code ("de" for de_AT): the system's
    // locale, never the interface language.
    static QString idiomaUsuario();
    // The song has a cloud record, and its lyrics have a language that
    // differs from the user's.
    static bool disponible(const Cancion& cancion, const Letra& letra);
    // The cache when it is valid for these lyrics and `destino` (the user's
    // language when empty), else none.
    static std::optional<Traduccion> guardada(const Cancion& cancion, const Letra& letra,
                                              const QString& destino = {});
    // From the cache or from the service (then cached). Fails with
    // ErrorNube, or ErrorTipoDatos/ErrorArchivo for a malformed reply or an
    // unwritable cache.
    static QFuture<Traduccion> obtener(Nube& nube, const Cancion& cancion, const Letra& letra);
};
