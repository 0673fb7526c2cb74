// Writes historial.json on a thread of its own, so that storing an attempt
// never waits for the disk: the interface thread hands over what changed,
// the writer keeps the encoded attempts and rewrites the file from them.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "practica/intento.h"

// Threads: the interface thread (which makes, feeds and destroys the writer,
// and must run an event loop for results to be delivered) and the writer's
// own thread. They meet only under `m_`: the queue of states asked, the
// results of the writes done, the stop request and the keep-aside flag. The
// futures and the failure report are the interface thread's alone: the
// writer's thread only posts a call to `recoger`, which reads the results
// under the lock and settles them.
//
// Writes run in the order asked, each rewriting the whole file through a
// temporary file renamed over the old one. The states asked while a write
// runs are taken in one go: only the newest is written, since it holds all
// the others (attempts are only ever appended).
class EscritorHistorial : public QObject {
    Q_OBJECT
  public:
    // `porApartar`: the file at `ruta` could not be read in full, so before
    // it is first written over it is kept aside as historial.json.bad (see
    // apartarIlegible), by the writer's thread.
    EscritorHistorial(QString ruta, bool porApartar);
    // Finishes every write asked, then stops the writer's thread. Results
    // not yet delivered are dropped.
    ~EscritorHistorial() override;

    // Interface thread. Asks for the file to hold the attempts handed so far
    // followed by `nuevos` (the attempts added since the last call), and then
    // `resto`: the encoded members after the attempts, from the comma after
    // the array to the closing brace. Answers at once; the future finishes,
    // on the interface thread, when this state or a newer one is on disk,
    // and carries ErrorArchivo when that write failed (the next write then
    // tries again with everything).
    QFuture<void> escribir(std::vector<Intento> nuevos, QByteArray resto);

    // Interface thread. Finishes when every write asked so far is done (at
    // once when none was asked); carries the failure of the last one.
    QFuture<void> pendiente() const;

    // Interface thread. Blocks until every write asked so far is done, then
    // delivers the results (futures, failure report) at once; false when the
    // last write failed. For tests and benchmarks, which may run no loop.
    bool esperar();

    // Called on the interface thread once for each failed write, with the
    // error's message; the change stays in memory.
    void alFallar(std::function<void(const QString&)> f) { alFallar_ = std::move(f); }

    // The damaged file has not been kept aside yet. Any thread.
    bool porApartar() const;

  private:
    // A state asked, from the interface thread to the writer's.
    struct Encargo {
        quint64 numero;
        std::vector<Intento> nuevos;
        QByteArray resto;
    };
    // A write done, from the writer's thread back: the newest state it
    // held, and the failure's message if it failed.
    struct Hecho {
        quint64 numero;
        std::optional<QString> fallo;
    };

    // Writer's thread: takes the states asked, writes the newest, reports.
    void trabajar();
    void escribirArchivo(const QByteArray& resto, bool apartar);
    // Interface thread: settles the futures of the writes done and reports
    // their failures.
    Q_INVOKABLE void recoger();

    const QString ruta_;

    mutable std::mutex m_;
    std::condition_variable cambio_;  // a state asked, a write done, a stop
    std::deque<Encargo> cola_;        // under m_
    std::vector<Hecho> hechos_;       // under m_
    quint64 escrito_ = 0;             // under m_: the newest state done
    bool parar_ = false;              // under m_
    bool porApartar_;                 // under m_

    // The writer's thread only: every attempt handed over so far, each as its
    // compact JSON object, separated by commas (the inside of the file's
    // "intentos" array).
    QByteArray intentos_;

    // The interface thread only.
    quint64 numero_ = 0;  // the newest state asked
    std::deque<std::pair<quint64, std::shared_ptr<QPromise<void>>>> promesas_;
    std::optional<QFuture<void>> ultima_;
    bool ultimaBien_ = true;
    std::function<void(const QString&)> alFallar_;

    std::thread hilo_;  // last: started once everything above is made
};
