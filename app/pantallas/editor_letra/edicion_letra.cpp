/*
 * Edits timed lyrics in memory and decides whether the editor may close. Changes of time go
 * through `mover` and changes of text through `cambiarTexto`; both check first, and end in
 * `marcar` only when they changed something. Line indexes must be valid, since `at` throws on one
 * out of range.
 */
#include "pantallas/editor_letra/edicion_letra.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "comun/errores.h"

EdicionLetra::EdicionLetra(Letra letra) : letra_(std::move(letra)) {}

// The end is exclusive: with lines at 2 to 5 and 5 to 8, position 5 belongs to the second. Where
// lines overlap, the earlier in the list wins.
std::optional<int> EdicionLetra::lineaActual(double pos) const {
    if (std::isnan(pos)) return std::nullopt;
    for (int i = 0; i < numLineas(); ++i) {
        const Linea& l = linea(i);
        if (l.inicio <= pos && pos < l.fin) return i;
    }
    return std::nullopt;
}

// `guardada` clears only `cambios_`; the marks on the line and on the lyrics stay after a save.
void EdicionLetra::marcar(int i) {
    letra_.lineas.at(static_cast<size_t>(i)).editada = true;
    letra_.editado = true;
    cambios_ = true;
}

// The bound is the previous line's start, not its end, so neighbouring lines may overlap.
double EdicionLetra::inicioMinimo(int i) const {
    return i > 0 ? std::max(0.0, linea(i - 1).inicio) : 0.0;
}

double EdicionLetra::inicioMaximo(int i) const {
    return i + 1 < numLineas() ? linea(i + 1).inicio : std::numeric_limits<double>::infinity();
}

// The strict comparison works because `mover` puts a line exactly on its bound.
bool EdicionLetra::puedeAdelantar(int i) const {
    return linea(i).inicio > inicioMinimo(i);
}

bool EdicionLetra::puedeRetrasar(int i) const {
    return linea(i).inicio < inicioMaximo(i);
}

bool EdicionLetra::mover(int i, double delta) {
    Linea& l = letra_.lineas.at(static_cast<size_t>(i));
    double inicio = l.inicio + delta;
    // A bound the line already breaks holds it where it is, never further.
    if (delta < 0) {
        // A line at 5 whose predecessor starts at 7 gets the bound 5: it cannot go earlier, nor
        // does it jump to 7.
        const double minimo = std::min(l.inicio, inicioMinimo(i));
        // Steps of 0.1 s reach a bound only up to rounding: one within a
        // nanosecond is the bound itself, so the arrow stops on it.
        if (inicio < minimo || inicio - minimo < 1e-9) inicio = minimo;
    } else {
        const double maximo = std::max(l.inicio, inicioMaximo(i));
        if (inicio > maximo || maximo - inicio < 1e-9) inicio = maximo;
    }
    // The words shift by what the start really moved, not by `delta`: from 3.05 with the bound at
    // 3.0, a nudge of -0.1 moves everything by -0.05. A position that is not a number ends here
    // too, before anything is written.
    const double d = inicio - l.inicio;
    if (d == 0 || std::isnan(d)) return false;
    l.inicio = inicio;
    l.fin += d;
    for (Palabra& p : l.palabras) {
        p.inicio += d;
        p.fin += d;
    }
    marcar(i);
    return true;
}

bool EdicionLetra::corregir(int i, const std::optional<QString>& devuelto) {
    if (!devuelto) return false;
    if (devuelto->trimmed() == linea(i).texto) return false;
    return cambiarTexto(i, *devuelto);
}

bool EdicionLetra::cambiarTexto(int i, const QString& texto) {
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    const QStringList palabras = texto.trimmed().split(blancos, Qt::SkipEmptyParts);
    // Past this point there is at least one word and none is empty, so `total` below cannot be 0.
    if (palabras.isEmpty()) return false;
    Linea& l = letra_.lineas.at(static_cast<size_t>(i));
    if (static_cast<size_t>(palabras.size()) == l.palabras.size()) {
        for (qsizetype k = 0; k < palabras.size(); ++k)
            l.palabras[static_cast<size_t>(k)].palabra = palabras[k];
    } else {
        qsizetype total = 0;
        for (const QString& p : palabras) total += p.size();
        const double d = l.fin - l.inicio;
        double t = l.inicio;
        std::vector<Palabra> nuevas;
        nuevas.reserve(static_cast<size_t>(palabras.size()));
        for (const QString& p : palabras) {
            Palabra w;
            w.inicio = t;
            // For a line from 10 to 14 s, "yo cantar" has 2 and 6 letters, giving 10 to 11 and 11
            // to 14. Each word starts where the last one ended, leaving no gaps.
            w.fin = t + d * static_cast<double>(p.size()) / static_cast<double>(total);
            w.palabra = p;
            t = w.fin;
            nuevas.push_back(std::move(w));
        }
        l.palabras = std::move(nuevas);
    }
    // Runs of blanks inside the text become single spaces.
    l.texto = palabras.join(QLatin1Char(' '));
    marcar(i);
    return true;
}

double EdicionLetra::inicioEscucha(const Linea& l) {
    const double t = l.inicio - kAntesEscucha;
    // A line starting at 0.4 s is heard from 0.
    return t > 0 ? t : 0.0;
}

// `fallo` may be null and is written only on failure. An exception not derived from either caught
// type goes on to the caller.
bool resolverSalida(RespuestaSalida respuesta, const std::function<void()>& guardar,
                    QString* fallo) {
    switch (respuesta) {
        case RespuestaSalida::ninguna:
            return false;
        case RespuestaSalida::descartar:
            return true;
        case RespuestaSalida::guardar:
            try {
                guardar();
                return true;
            } catch (const ErrorVelisto& e) {
                if (fallo) *fallo = e.mensaje();
            } catch (const std::exception& e) {
                if (fallo) *fallo = QString::fromUtf8(e.what());
            }
            return false;
    }
    // Reached only with a value outside the enumeration; the editor stays.
    return false;
}
