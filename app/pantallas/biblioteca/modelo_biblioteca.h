// What one build of the library screen shows, computed from the songs on disk,
// the attempt history and the search text, without any widget. A rebuild
// makes a new model from disk; a keystroke in the search makes one from the
// last, sharing its songs.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "comun/funciones_edicion.h"
#include "paquete/cancion.h"
#include "practica/medalla.h"

class Historial;
struct Intento;

// One song as the cards show it: the manifest values read once, so that a
// paint never reads the manifest again (nor fails on it).
struct FichaCancion {
    Cancion cancion;
    QString id;
    QString titulo;
    std::optional<QString> artista;
    double duracion = 0;       // seconds
    std::optional<int> mejor;  // best counted total, 0..10000
    Medalla medalla = Medalla::ninguna;
};

// One entry of a song card's menu: the value handed to the menu action and
// the label.
struct EntradaMenu {
    QString valor;  // "datos", "letra" or "borrar"
    QString etiqueta;
};

class ModeloBiblioteca {
  public:
    // Window widths from this one up get the wide layout.
    static constexpr int kAnchoAmplio = 900;
    // Grid geometry, in logical pixels.
    static constexpr int kAnchoMaxTarjeta = 440;
    static constexpr int kHueco = 14;
    static constexpr int kAltoTarjeta = 100;

    // `historial` may be null (no attempt then).
    ModeloBiblioteca(std::vector<Cancion> canciones, const Historial* historial,
                     const QString& busqueda);
    // The songs, attempts and streak of `base` under another search: no file
    // is read, the song records are shared, only the filter is computed.
    ModeloBiblioteca(const ModeloBiblioteca& base, const QString& busqueda);

    // Every usable song of the library, in library order. A folder whose
    // manifest has no usable id, title, artist or duration is left out here
    // (and logged), so a broken manifest can never take the screen down.
    const std::vector<FichaCancion>& todas() const { return *todas_; }
    // Indexes into todas() of the songs that match the search, in order.
    const std::vector<int>& filtradas() const { return filtradas_; }
    // Index into todas() of the featured song.
    std::optional<int> destacada() const { return destacada_; }
    int racha() const { return racha_; }

    static bool esAmplio(int anchoVentana) { return anchoVentana >= kAnchoAmplio; }
    // Columns of the grid for an available width: the width over the widest
    // tile plus its gap, rounded up, at least one.
    static int columnas(int anchoDisponible);
    // Whether "title + blank + artist", lower-cased, contains the lower-cased
    // search text (not trimmed: an empty search matches every song).
    static bool coincide(const QString& titulo, const std::optional<QString>& artista,
                         const QString& busqueda);
    // The song id of the newest attempt (the later one in history order among
    // equal dates); none without attempts.
    static std::optional<QString> idUltimoIntento(const std::vector<Intento>& intentos);
    // The streak bar's fill: streak / 7, clamped to 0..1.
    static double rellenoRacha(int racha);
    // The artist and the length joined by `separador`; the length alone
    // when there is no artist.
    static QString lineaDatos(const std::optional<QString>& artista, double duracion,
                              const QString& separador);
    // The card menu of an edition. `hayEditor`: the lyrics editor can be
    // opened at all (the "letra" entry needs both).
    static std::vector<EntradaMenu> menu(const FuncionesEdicion& funciones, bool hayEditor = true);

  private:
    // The search's filter and the featured song, from todas_ and `idUltimo`.
    void filtrar(const QString& busqueda);

    // Shared by the models made from one another, never changed once made.
    std::shared_ptr<const std::vector<FichaCancion>> todas_;
    std::optional<QString> idUltimo_;  // the song of the newest attempt
    std::vector<int> filtradas_;
    std::optional<int> destacada_;
    int racha_ = 0;
};
