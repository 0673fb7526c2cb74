// The attempt history: every scored performance, the practice passes, the
// achievements earned and the transposition remembered for each song, kept in
// historial.json in the data folder.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "comun/ajustes.h"
#include "practica/instante.h"
#include "practica/intento.h"
#include "practica/logro.h"
#include "practica/medalla.h"

// One per process, owned by the environment; every call runs on the
// user-interface thread and every change is written to disk before it
// returns. Attempts, once added, are never changed or removed.
class Historial {
  public:
    // The history of historial.json in `carpetaDatos`, read at once.
    static std::unique_ptr<Historial> en(const QString& carpetaDatos);

    // Reads `ruta`. Reading never fails: a missing file gives an empty
    // history; a damaged one keeps every value read whole before the damage
    // (see leerHistorial), and is kept aside before it is first written over
    // (see `guardar`).
    explicit Historial(QString ruta);

    const QString& ruta() const { return ruta_; }
    const std::vector<Intento>& intentos() const { return intentos_; }
    int pasadasPractica() const { return pasadasPractica_; }
    // Achievement id to the moment it was earned, in the order earned.
    const nlohmann::ordered_map<QString, Instante>& logros() const { return logros_; }
    // Song id to a transposition of -6..6 semitones; 0 has no entry.
    const nlohmann::ordered_map<QString, int>& tonos() const { return tonos_; }
    // True while the file on disk could not be read in full and has not been
    // kept aside yet.
    bool ilegible() const { return ilegible_; }

    // Appends the attempt, runs the achievement check, saves, and answers the
    // achievements newly earned (catalogue order). Throws ErrorArchivo when
    // saving fails; the change then stays in memory.
    std::vector<Logro> anadir(Intento intento, const std::optional<PerfilVoz>& perfil);
    // One more phrase-practice pass; like `anadir` otherwise.
    std::vector<Logro> anotarPractica(const std::optional<PerfilVoz>& perfil);

    // Writes the file compactly, through a temporary file renamed over the
    // old one. When the file on disk could not be read in full, it is first
    // copied beside it as historial.json.bad (or .bad.2, ...), so the part
    // that could not be read is never lost by this save. Throws ErrorArchivo.
    void guardar();

    // The longest run of consecutive local calendar days with an attempt.
    int rachaDias() const;
    // The counted attempt of the song with the highest total, the first
    // stored on ties.
    std::optional<Intento> mejor(const QString& cancion) const;
    // Every attempt of the song, oldest first.
    std::vector<Intento> deCancion(const QString& cancion) const;
    // The take file of the song's best solo attempt (any speed) whose take
    // `existe` reports present; the first stored on ties.
    std::optional<QString> mejorToma(const QString& cancion,
                                     const std::function<bool(const QString&)>& existe) const;
    // The total of the newest attempt of the song with that take file.
    std::optional<int> puntosDeToma(const QString& cancion, const QString& toma) const;
    // The best medal over every attempt of the song.
    Medalla medalla(const QString& cancion) const;

    int tono(const QString& cancion) const;
    // Clamps to -6..6 and saves, unless the value is the remembered one.
    void recordarTono(const QString& cancion, int semitonos);

    // Tests each achievement not yet earned, stamps the ones that are now
    // met and answers them in catalogue order. Does not save.
    std::vector<Logro> revisarLogros(const std::optional<PerfilVoz>& perfil);

    // Where "now" comes from (achievement stamps); tests pin it.
    void fijarReloj(std::function<Instante()> reloj) { reloj_ = std::move(reloj); }

  private:
    void leer();
    void apartarIlegible();

    QString ruta_;
    std::vector<Intento> intentos_;
    int pasadasPractica_ = 0;
    nlohmann::ordered_map<QString, Instante> logros_;
    nlohmann::ordered_map<QString, int> tonos_;
    bool ilegible_ = false;
    std::function<Instante()> reloj_ = ahora;
};
