// The attempt history: every scored performance, the practice passes, the
// achievements earned and the transposition remembered for each song, kept in
// historial.json in the data folder.
#pragma once

#include <QFuture>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "comun/ajustes.h"
#include "practica/escritor_historial.h"
#include "practica/instante.h"
#include "practica/intento.h"
#include "practica/logro.h"
#include "practica/medalla.h"

// One per process, owned by the environment; every call runs on the
// user-interface thread, which must run an event loop for failed writes to
// be reported. Every change is handed at once to the history's writer, which
// puts it on disk on a thread of its own (see EscritorHistorial): the memory
// is the history, the file follows it. Attempts, once added, are never
// changed or removed.
class Historial {
  public:
    // The history of historial.json in `carpetaDatos`, read at once.
    static std::unique_ptr<Historial> en(const QString& carpetaDatos);

    // Reads `ruta`. Reading never fails: a missing file gives an empty
    // history; a damaged one keeps every value read whole before the damage
    // (see leerHistorial), and is kept aside before it is first written over.
    explicit Historial(QString ruta);
    // Waits for the writes asked (nothing is lost at the end of the process).
    ~Historial();

    const QString& ruta() const { return ruta_; }
    const std::vector<Intento>& intentos() const { return intentos_; }
    int pasadasPractica() const { return pasadasPractica_; }
    // Achievement id to the moment it was earned, in the order earned.
    const nlohmann::ordered_map<QString, Instante>& logros() const { return logros_; }
    // Song id to a transposition of -6..6 semitones; 0 has no entry.
    const nlohmann::ordered_map<QString, int>& tonos() const { return tonos_; }
    // True while the file on disk could not be read in full and has not been
    // kept aside yet.
    bool ilegible() const { return escritor_->porApartar(); }

    // Appends the attempt, runs the achievement check, saves (`guardar`), and
    // answers the achievements newly earned (catalogue order). They are
    // earned whatever becomes of the write: the memory holds them, and a
    // write that fails is reported by `alFallarGuardado` and made good by
    // the next one, which writes everything.
    std::vector<Logro> anadir(Intento intento, const std::optional<PerfilVoz>& perfil);
    // One more phrase-practice pass; like `anadir` otherwise.
    std::vector<Logro> anotarPractica(const std::optional<PerfilVoz>& perfil);

    // Hands the whole history to the writer and answers at once. The file is
    // written compactly, through a temporary file renamed over the old one;
    // when the file on disk could not be read in full, it is first copied
    // beside it as historial.json.bad (or .bad.2, ...), so the part that
    // could not be read is never lost by a save. The future finishes once
    // this state (or a newer one) is on disk and carries ErrorArchivo when
    // that write failed.
    QFuture<void> guardar();
    // Finishes, on this thread's event loop, when every write asked so far
    // is done (the shut-down waits for it).
    QFuture<void> escrituraPendiente() const { return escritor_->pendiente(); }
    // Blocks until every write asked so far is done and delivers their
    // results at once; false when the last one failed. For tests and
    // benchmarks, which may run no event loop.
    bool esperarDisco() { return escritor_->esperar(); }
    // Called on the interface thread for each write that failed, with the
    // error's message.
    void alFallarGuardado(std::function<void(const QString&)> f) {
        escritor_->alFallar(std::move(f));
    }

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
    // Clamps to -6..6 and saves (`guardar`), unless the value is the
    // remembered one.
    void recordarTono(const QString& cancion, int semitonos);

    // Tests each achievement not yet earned, stamps the ones that are now
    // met and answers them in catalogue order. Does not save.
    std::vector<Logro> revisarLogros(const std::optional<PerfilVoz>& perfil);

    // Where "now" comes from (achievement stamps); tests pin it.
    void fijarReloj(std::function<Instante()> reloj) { reloj_ = std::move(reloj); }

  private:
    // What the screens ask of one song, kept up to date as attempts come in,
    // so that no question walks the whole history: the library asks it for
    // every song at every rebuild.
    struct PorCancion {
        std::vector<size_t> intentos;  // indexes into intentos_, oldest first
        std::optional<size_t> mejor;   // best counted attempt, the first on ties
        Medalla medalla = Medalla::ninguna;
    };

    // Reads the file; false when it could not be read in full.
    bool leer();
    // Appends an attempt and enters it in the per-song and per-day indexes.
    void entrar(Intento intento);
    // The members after the attempts, encoded for the writer.
    QByteArray resto() const;

    QString ruta_;
    std::vector<Intento> intentos_;
    int pasadasPractica_ = 0;
    nlohmann::ordered_map<QString, Instante> logros_;
    nlohmann::ordered_map<QString, int> tonos_;
    std::unordered_map<QString, PorCancion> porCancion_;
    std::set<std::chrono::sys_days> dias_;  // local calendar days with an attempt
    std::function<Instante()> reloj_ = ahora;
    size_t entregados_ = 0;  // attempts handed to the writer
    std::unique_ptr<EscritorHistorial> escritor_;
};
