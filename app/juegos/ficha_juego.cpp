/*
 * Turns a song's melody and lyrics into the plain card the quiz games read. The overload taking a
 * Cancion loads the parts and passes them to the other, which works only on data already in
 * memory.
 */
#include "juegos/ficha_juego.h"

#include <QRegularExpression>
#include <exception>

#include "paquete/cancion.h"
#include "paquete/letra.h"
#include "paquete/melodia.h"

FichaJuego fichaJuego(const QString& id, const QString& titulo, double duracion,
                      const Melodia& melodia, const Letra& letra) {
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    FichaJuego f;
    f.id = id;
    f.titulo = titulo;
    f.duracion = duracion;
    f.frases.reserve(melodia.frases.size());
    for (const FraseRef& fr : melodia.frases) f.frases.emplace_back(fr.inicio, fr.fin);
    f.lineas.reserve(letra.lineas.size());
    for (const Linea& l : letra.lineas) {
        LineaJuego lj{l.inicio, l.fin, {}};
        if (!l.palabras.empty()) {
            // An entry of blanks stays as an empty word, so word positions match the line's
            // entries. The split below drops empty parts instead: " la  noche " gives two words.
            for (const Palabra& p : l.palabras) lj.palabras.push_back(p.palabra.trimmed());
        } else {
            lj.palabras = l.texto.split(blancos, Qt::SkipEmptyParts);
        }
        f.lineas.push_back(std::move(lj));
    }
    return f;
}

std::optional<FichaJuego> fichaJuego(const Cancion& cancion) {
    try {
        const Melodia melodia = cancion.melodia();
        const Letra letra = cancion.letra();
        return fichaJuego(cancion.id(), cancion.titulo(), cancion.duracion(), melodia, letra);
    } catch (const std::exception&) {
        // Any unreadable part leaves the song out; the games say nothing.
        return std::nullopt;
    }
}
