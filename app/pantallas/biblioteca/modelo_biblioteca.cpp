/*
 * Turns songs, history and search text into a list of records plus indexes into it. The first
 * constructor reads each manifest through ficha, drops the songs that fail, adds scores and medals
 * and then calls filtrar; the second shares the finished records and only calls filtrar. Since the
 * records do not change after that, the indexes in filtradas_ and destacada_ stay valid for the
 * life of the model, and several models can hold the same records.
 */
#include "pantallas/biblioteca/modelo_biblioteca.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "practica/historial.h"
#include "practica/intento.h"

namespace {

// The manifest values a card needs; none (and a log line) when one of them is
// missing or of the wrong type.
std::optional<FichaCancion> ficha(Cancion& c) {
    QString id, titulo;
    std::optional<QString> artista;
    double duracion = 0;
    // The values are read before anything is moved out of `c`, so the catch block can still name
    // its folder.
    try {
        id = c.id();
        titulo = c.titulo();
        artista = c.artista();
        duracion = c.duracion();
    } catch (const std::exception& e) {
        qCWarning(lcVelisto).noquote()
            << "biblioteca: song folder left out:" << c.carpeta() << "-" << e.what();
        return std::nullopt;
    }
    return FichaCancion{std::move(c), std::move(id), std::move(titulo), std::move(artista),
                        duracion};
}

}  // namespace

ModeloBiblioteca::ModeloBiblioteca(std::vector<Cancion> canciones, const Historial* historial,
                                   const QString& busqueda) {
    auto todas = std::make_shared<std::vector<FichaCancion>>();
    todas->reserve(canciones.size());
    for (Cancion& c : canciones) {
        if (auto f = ficha(c)) todas->push_back(std::move(*f));
    }
    if (historial) {
        for (FichaCancion& f : *todas) {
            if (auto m = historial->mejor(f.id)) f.mejor = m->total;
            f.medalla = historial->medalla(f.id);
        }
        racha_ = historial->rachaDias();
        // This song may no longer be in the library; filtrar then finds no match and there is no
        // featured song.
        idUltimo_ = idUltimoIntento(historial->intentos());
    }
    // From here the records are reachable only as const, so scores and medals have to be filled in
    // before this assignment.
    todas_ = std::move(todas);
    filtrar(busqueda);
}

ModeloBiblioteca::ModeloBiblioteca(const ModeloBiblioteca& base, const QString& busqueda)
    : todas_(base.todas_), idUltimo_(base.idUltimo_), racha_(base.racha_) {
    filtrar(busqueda);
}

// Appends without clearing first, so it must run once per model, from a constructor, while
// filtradas_ and destacada_ are still empty.
void ModeloBiblioteca::filtrar(const QString& busqueda) {
    const std::vector<FichaCancion>& todas = *todas_;
    for (int i = 0; i < static_cast<int>(todas.size()); ++i)
        if (coincide(todas[i].titulo, todas[i].artista, busqueda)) filtradas_.push_back(i);
    // The search is not trimmed here either: a single blank still matches every song, as coincide
    // joins title and artist with one, but it already removes the featured song.
    if (busqueda.isEmpty() && idUltimo_) {
        for (int i = 0; i < static_cast<int>(todas.size()); ++i)
            if (todas[i].id == *idUltimo_) {
                destacada_ = i;
                break;
            }
    }
}

int ModeloBiblioteca::columnas(int anchoDisponible) {
    const int paso = kAnchoMaxTarjeta + kHueco;
    // Integer division rounded up, with a step of 440 + 14 = 454: a width of 454 gives 1 column,
    // 455 gives 2, and 1000 gives (1000 + 453) / 454 = 3. A negative width counts as 0 and still
    // gives 1.
    return std::max(1, (std::max(0, anchoDisponible) + paso - 1) / paso);
}

bool ModeloBiblioteca::coincide(const QString& titulo, const std::optional<QString>& artista,
                                const QString& busqueda) {
    // QString::toLower applies the full Unicode case mapping, whatever the locale.
    const QString texto = titulo + QLatin1Char(' ') + artista.value_or(QString());
    // Title and artist are searched as one text, so a search can run across the joint: "na an"
    // finds "Luna" by "Ana".
    return texto.toLower().contains(busqueda.toLower());
}

std::optional<QString> ModeloBiblioteca::idUltimoIntento(const std::vector<Intento>& intentos) {
    if (intentos.empty()) return std::nullopt;
    // Pairwise fold in history order: the earlier one survives only when it
    // is strictly newer, so the later attempt wins among equal dates.
    const Intento* elegido = &intentos.front();
    // With dates 3, 5, 5 the choice moves from the first to the second, and then to the third
    // because 5 > 5 is false.
    for (size_t i = 1; i < intentos.size(); ++i)
        if (!(elegido->fecha > intentos[i].fecha)) elegido = &intentos[i];
    return elegido->cancion;
}

double ModeloBiblioteca::rellenoRacha(int racha) {
    // The divisor is a double to keep the fraction: 3 days give about 0.43, and 7 or more give 1.
    return std::clamp(racha / 7.0, 0.0, 1.0);
}

QString ModeloBiblioteca::lineaDatos(const std::optional<QString>& artista, double duracion,
                                     const QString& separador) {
    const QString largo = formatoTiempo(duracion);
    if (!artista) return largo;
    return *artista + separador + largo;
}

// The values are matched as text by PantallaBiblioteca::menu, so a new or renamed one has to be
// changed there too.
std::vector<EntradaMenu> ModeloBiblioteca::menu(const FuncionesEdicion& funciones, bool hayEditor) {
    const auto& t = l10n::tr();
    std::vector<EntradaMenu> entradas;
    entradas.push_back({QStringLiteral("datos"), t.editarTituloEInterprete()});
    if (funciones.editorLetra && hayEditor)
        entradas.push_back({QStringLiteral("letra"), t.editarLetra()});
    entradas.push_back({QStringLiteral("borrar"), t.borrar2()});
    return entradas;
}
