/*
 * Saves the history in the background through a queue of numbered states. escribir registers a
 * promise and queues the state, trabajar takes everything queued, extends its encoded attempts and
 * rewrites the file, and recoger, back on the interface thread, settles the promises up to the
 * number written. The numbers tie the two sides together: numero_ counts what was asked and
 * escrito_ what was tried, whether or not it succeeded.
 */
#include "practica/escritor_historial.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <exception>

#include "comun/archivo_json.h"
#include "comun/errores.h"
#include "comun/escritura_atomica.h"

namespace {

QString mensajeDe(const std::exception_ptr& fallo) {
    try {
        std::rethrow_exception(fallo);
    } catch (const ErrorVelisto& e) {
        return e.mensaje();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

}  // namespace

EscritorHistorial::EscritorHistorial(QString ruta, bool porApartar)
    : ruta_(std::move(ruta)), porApartar_(porApartar), hilo_([this] { trabajar(); }) {}

EscritorHistorial::~EscritorHistorial() {
    {
        // Set under the lock so that the writer cannot test its wait condition, miss the change
        // and then sleep through the notification.
        std::lock_guard l(m_);
        parar_ = true;
    }
    cambio_.notify_all();
    hilo_.join();
}

QFuture<void> EscritorHistorial::escribir(std::vector<Intento> nuevos, QByteArray resto) {
    auto promesa = std::make_shared<QPromise<void>>();
    promesa->start();
    QFuture<void> f = promesa->future();
    // Numbers start at 1 and grow by one, which keeps promesas_ sorted; recoger relies on that
    // when it settles from the front.
    const quint64 numero = ++numero_;
    promesas_.emplace_back(numero, std::move(promesa));
    {
        std::lock_guard l(m_);
        cola_.push_back(Encargo{numero, std::move(nuevos), std::move(resto)});
    }
    cambio_.notify_all();
    ultima_ = f;
    return f;
}

QFuture<void> EscritorHistorial::pendiente() const {
    return ultima_ ? *ultima_ : QtFuture::makeReadyFuture();
}

bool EscritorHistorial::esperar() {
    {
        std::unique_lock l(m_);
        // Only this thread changes numero_, and it is blocked here, so the target cannot move.
        // With nothing asked both are 0 and the wait ends at once.
        cambio_.wait(l, [this] { return escrito_ == numero_; });
    }
    recoger();
    return ultimaBien_;
}

bool EscritorHistorial::porApartar() const {
    std::lock_guard l(m_);
    return porApartar_;
}

void EscritorHistorial::trabajar() {
    for (;;) {
        std::deque<Encargo> tanda;
        bool apartar = false;
        {
            std::unique_lock l(m_);
            cambio_.wait(l, [this] { return parar_ || !cola_.empty(); });
            // A stop waits for the states already asked: nothing is lost.
            if (cola_.empty()) return;
            // The swap empties the queue in one step and the lock is released before the disk is
            // touched, so escribir is not held up by a write.
            tanda.swap(cola_);
            apartar = porApartar_;
        }
        std::optional<QString> fallo;
        bool apartado = false;
        try {
            for (const Encargo& e : tanda) {
                for (const Intento& i : e.nuevos) {
                    // Attempts of every state taken are added, but only the last resto is used. If
                    // states 4, 5 and 6 are taken together, the file gets the attempts of all
                    // three and the resto of 6, and escrito_ becomes 6.
                    if (!intentos_.isEmpty()) intentos_ += ',';
                    intentos_ += codificarJson(i.json(), -1);
                }
            }
            escribirArchivo(tanda.back().resto, apartar);
            apartado = apartar;
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is turned
            // into text for recoger to report.
            fallo = mensajeDe(std::current_exception());
        }
        {
            std::lock_guard l(m_);
            if (apartado) porApartar_ = false;
            escrito_ = tanda.back().numero;
            hechos_.push_back(Hecho{escrito_, std::move(fallo)});
        }
        cambio_.notify_all();
        // By name: Qt makes the queued call itself, so nothing of this
        // thread's making crosses over but what `recoger` reads under the
        // lock. The object outlives the thread (the destructor joins it).
        QMetaObject::invokeMethod(this, "recoger", Qt::QueuedConnection);
    }
}

void EscritorHistorial::escribirArchivo(const QByteArray& resto, bool apartar) {
    const QString carpeta = QFileInfo(ruta_).absolutePath();
    if (!QDir().mkpath(carpeta))
        throw ErrorArchivo::de(carpeta, QStringLiteral("cannot create the folder"));
    if (apartar) {
        // Kept before the first write over it; a failure here leaves the
        // file in place, and the next write tries again.
        const QString copia = apartarIlegible(ruta_);
        qWarning().noquote() << "historial: the unreadable file was kept as" << copia;
    }
    escribirAtomicamente(ruta_, {QByteArrayView("{\"intentos\":["), QByteArrayView(intentos_),
                                 QByteArrayView("]"), QByteArrayView(resto)});
}

void EscritorHistorial::recoger() {
    std::vector<Hecho> hechos;
    {
        std::lock_guard l(m_);
        // Taken out under the lock and handled without it: alFallar_ may call escribir, which
        // locks m_ again, and a std::mutex cannot be locked twice by one thread.
        hechos.swap(hechos_);
    }
    for (Hecho& h : hechos) {
        // One result can settle several futures: with 4, 5 and 6 waiting, a result numbered 6
        // finishes all three, with the same error if it failed.
        while (!promesas_.empty() && promesas_.front().first <= h.numero) {
            QPromise<void>& p = *promesas_.front().second;
            if (h.fallo) p.setException(std::make_exception_ptr(ErrorArchivo(*h.fallo, ruta_)));
            p.finish();
            promesas_.pop_front();
        }
        ultimaBien_ = !h.fallo;
        if (!h.fallo) continue;
        qWarning().noquote() << "historial: could not be saved:" << *h.fallo;
        // Runs from the event loop: nothing may escape into it.
        try {
            if (alFallar_) alFallar_(*h.fallo);
        } catch (const std::exception& e) {
            qWarning().noquote() << "historial: the failure report failed:" << e.what();
        }
    }
}
