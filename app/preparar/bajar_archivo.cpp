/*
 * Fetches a file over HTTP straight to disk, resuming from the bytes already there, and accepts it
 * only when its digest matches. The signals of each request drive the work: the headers decide
 * whether to truncate or append, the data is written as it arrives, and the end leads to
 * verification, a second attempt or an error. A step that aborts the request first records the
 * reason in a flag, which alFin reads to choose the outcome. Exceptions thrown in any step are
 * turned into a failed future by fallar.
 */
#include "preparar/bajar_archivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>
#include <memory>
#include <optional>

#include "comun/cliente_http.h"
#include "comun/futuro.h"
#include "comun/resumen_archivo.h"
#include "l10n/idioma.h"
#include "preparar/error_descarga.h"

namespace {

// One call of bajarArchivo: a small state machine on the event loop, which
// deletes itself when the promise is settled.
class Descarga : public QObject {
  public:
    // The client is the Qt parent, so destroying it also destroys an unfinished download. nombre_
    // is computed from ruta_, which must therefore stay declared before it.
    Descarga(ClienteHttp& cliente, QUrl url, QString archivo, qint64 bytes, QString sha256,
             std::function<void(qint64)> alAvanzar, std::function<bool()> cancelado)
        : QObject(&cliente),
          cliente_(cliente),
          url_(std::move(url)),
          ruta_(std::move(archivo)),
          nombre_(QFileInfo(ruta_).fileName()),
          bytes_(bytes),
          sha256_(std::move(sha256)),
          alAvanzar_(std::move(alAvanzar)),
          cancelado_(std::move(cancelado)),
          promesa_(futuro::promesa<void>()) {}

    QFuture<void> futuro() { return promesa_->future(); }

    // Runs one attempt, picking up whatever the file on disk already holds. It catches its own
    // exceptions, so callers learn of a failure through the future alone.
    void intentar() {
        try {
            ++intentos_;
            QFileInfo info(ruta_);
            qint64 inicio = info.exists() ? info.size() : 0;
            // A file longer than announced cannot be the beginning of the wanted one, so nothing
            // of it is reused.
            if (inicio > bytes_) {
                borrar();
                inicio = 0;
            }
            if (inicio < bytes_) {
                pedirDesde(inicio);
            } else {
                // A file of full size needs no request. If its digest is wrong, this check has
                // used up the first attempt and the second downloads the file whole.
                verificar();
            }
        } catch (...) {
            fallar(std::current_exception());
        }
    }

  private:
    void pedirDesde(qint64 inicio) {
        inicio_ = inicio;
        if (!QDir().mkpath(QFileInfo(ruta_).absolutePath()))
            throw ErrorArchivo::de(QFileInfo(ruta_).absolutePath(),
                                   QStringLiteral("cannot create the folder"));
        QNetworkRequest peticion = ClienteHttp::peticion(url_);
        // Offsets count from zero: with 1000 bytes on disk, "bytes=1000-" asks for the first
        // missing byte onwards.
        if (inicio > 0) peticion.setRawHeader("Range", "bytes=" + QByteArray::number(inicio) + "-");
        try {
            peticion_ = cliente_.enviar(peticion, "GET", nullptr, {}, ClienteHttp::Archivo::si);
        } catch (const ErrorHttp&) {
            throw ErrorDescarga(l10n::tr().cortoConexionVuelvePulsarDescargar());
        }
        // Each handler runs inside protegido because an exception must not escape from a slot into
        // Qt's event loop.
        connect(peticion_, &PeticionHttp::cabeceras, this,
                [this] { protegido([&] { alCabeceras(); }); });
        connect(peticion_, &PeticionHttp::datos, this, [this] { protegido([&] { alDatos(); }); });
        connect(peticion_, &PeticionHttp::fin, this, [this] { protegido([&] { alFin(); }); });
    }

    // Status 200 rewrites from the start; 206 must continue exactly at the
    // resume point (anything else would splice two versions of the file).
    void alCabeceras() {
        const int estado = peticion_->estado();
        if (estado == 200) {
            inicio_ = 0;
        } else if (estado == 206) {
            // Captures the first offset of the answer: "bytes 1000-4999/5000" gives 1000, which
            // has to equal inicio_.
            static const QRegularExpression inicioRango(QStringLiteral("^bytes\\s+(\\d+)-"));
            const auto m =
                inicioRango.match(QString::fromLatin1(peticion_->cabecera("Content-Range")));
            if (!m.hasMatch() || m.captured(1).toLongLong() != inicio_) {
                desajuste_ = true;
                peticion_->abortar();
                return;
            }
        } else if (estado == 416 && inicio_ > 0) {
            // The server refuses our resume point: start over, or every
            // press of the button would fail the same way.
            desajuste_ = true;
            peticion_->abortar();
            return;
        } else {
            // Any other status ends the call without a retry. The partial file is left alone, so a
            // later call can resume it.
            rechazo_ = estado;
            peticion_->abortar();
            return;
        }
        // Opened only once the status is accepted, so a refused answer can neither truncate the
        // partial file nor add its body to it.
        archivo_ = std::make_unique<QFile>(ruta_);
        const auto modo = inicio_ == 0 ? QIODevice::WriteOnly | QIODevice::Truncate
                                       : QIODevice::WriteOnly | QIODevice::Append;
        if (!archivo_->open(modo)) throw ErrorArchivo::de(ruta_, archivo_->errorString());
        escritos_ = inicio_;
    }

    void alDatos() {
        if (!archivo_ || !peticion_) return;
        // The request is tested again on each pass because the callbacks run the caller's code in
        // between, and the QPointer turns null if the request is deleted.
        while (peticion_ && peticion_->disponibles() > 0) {
            if (cancelado_ && cancelado_()) {
                cancelada_ = true;
                peticion_->abortar();
                return;
            }
            QByteArray trozo = peticion_->leer(1 << 20);
            // Never past the announced size: a server sending more is cut
            // here and the digest decides.
            const qint64 cabe = bytes_ - escritos_;
            // With bytes_ at 100 and escritos_ at 90, a chunk of 16 bytes is cut to 10 and
            // sobrante_ is set.
            if (trozo.size() > cabe) {
                trozo.truncate(static_cast<int>(cabe));
                sobrante_ = true;
            }
            if (!trozo.isEmpty()) {
                if (archivo_->write(trozo) != trozo.size())
                    throw ErrorArchivo::de(ruta_, archivo_->errorString());
                escritos_ += trozo.size();
                if (alAvanzar_) alAvanzar_(escritos_);
            }
            if (sobrante_) {
                // alFin sees sobrante_ and goes on to verify instead of treating this abort as a
                // lost connection.
                peticion_->abortar();
                return;
            }
        }
    }

    // Decides what follows a finished request. The recorded reasons are tested before the
    // request's own failure, since an abort made here would otherwise be reported as a cut
    // connection.
    void alFin() {
        PeticionHttp* p = peticion_;
        // Cleared first so that fallar does not abort a request that has already ended. The object
        // behind p stays valid until control returns to the event loop.
        peticion_ = nullptr;
        p->deleteLater();
        if (!p->fallo()) alDatos();
        // Closing flushes the buffered writes, which must reach the file before the digest is read
        // through another handle.
        cerrarArchivo();
        if (rechazo_) throw ErrorDescarga(l10n::tr().errorDescargar(*rechazo_, nombre_));
        if (desajuste_) {
            // Reset so that the second attempt is judged by its own answer. Deleting the file
            // makes that attempt start without a Range header.
            desajuste_ = false;
            borrar();
            siguienteIntento();
            return;
        }
        if (cancelada_) throw ErrorDescarga(l10n::tr().cortoConexionVuelvePulsarDescargar());
        if (p->fallo() && !sobrante_) {
            if (p->fallo()->tipo() == FalloHttp::trozo)
                throw ErrorDescarga(l10n::tr().descargaQuedoParadaVuelvePulsar());
            throw ErrorDescarga(l10n::tr().cortoConexionVuelvePulsarDescargar());
        }
        sobrante_ = false;
        verificar();
    }

    // Compares the digest of the whole file, resumed bytes included. The full size is reported
    // before the result is known, so the progress count can drop back if a second attempt follows.
    void verificar() {
        if (alAvanzar_) alAvanzar_(bytes_);
        futuro::alTerminar(sha256DeArchivoEnSegundoPlano(ruta_), this, [this](QFuture<QString> f) {
            protegido([&] {
                QString real;
                if (QFileInfo::exists(ruta_)) real = f.result();  // rethrows a read failure
                if (real == sha256_) {
                    promesa_->finish();
                    deleteLater();
                    return;
                }
                borrar();
                siguienteIntento();
            });
        });
    }

    void siguienteIntento() {
        // intentos_ is 1 after the first failed attempt, which allows another, and 2 after the
        // second, which ends the call.
        if (intentos_ >= 2)
            throw ErrorDescarga(l10n::tr().llegaDanadoCompruebaConexionVuelve(nombre_));
        intentar();
    }

    void borrar() {
        // Windows does not delete a file that is still open here, so the handle goes first.
        cerrarArchivo();
        if (QFileInfo::exists(ruta_) && !QFile::remove(ruta_))
            throw ErrorArchivo::de(ruta_, QStringLiteral("cannot delete"));
    }

    void cerrarArchivo() {
        if (archivo_) {
            archivo_->close();
            archivo_.reset();
        }
    }

    template <class F>
    void protegido(F&& f) {
        try {
            f();
        } catch (...) {
            fallar(std::current_exception());
        }
    }

    // Settles the promise with the first failure and ignores later ones. The partial file is
    // closed but not deleted.
    void fallar(std::exception_ptr e) {
        if (terminado_) return;
        terminado_ = true;
        cerrarArchivo();
        if (peticion_) {
            // Disconnected before the abort, so that its signals cannot re-enter alFin after the
            // failure.
            peticion_->disconnect(this);
            peticion_->abortar();
            peticion_->deleteLater();
            peticion_ = nullptr;
        }
        futuro::fallar(*promesa_, std::move(e));
        // Deferred because member functions of this object are still on the call stack.
        deleteLater();
    }

    ClienteHttp& cliente_;
    QUrl url_;
    QString ruta_;
    QString nombre_;
    qint64 bytes_;
    QString sha256_;
    std::function<void(qint64)> alAvanzar_;
    std::function<bool()> cancelado_;
    std::shared_ptr<QPromise<void>> promesa_;
    QPointer<PeticionHttp> peticion_;
    std::unique_ptr<QFile> archivo_;
    int intentos_ = 0;
    qint64 inicio_ = 0;
    // Position in the destination file, not bytes received: a resumed download starts counting at
    // inicio_.
    qint64 escritos_ = 0;
    // The HTTP status that ended the call, kept for the error message.
    std::optional<int> rechazo_;
    bool desajuste_ = false;
    bool cancelada_ = false;
    bool sobrante_ = false;
    bool terminado_ = false;
};

}  // namespace

QFuture<void> bajarArchivo(ClienteHttp& cliente, const QUrl& url, const QString& archivo,
                           qint64 bytes, const QString& sha256,
                           std::function<void(qint64)> alAvanzar, std::function<bool()> cancelado) {
    auto* d = new Descarga(cliente, url, archivo, bytes, sha256, std::move(alAvanzar),
                           std::move(cancelado));
    QFuture<void> f = d->futuro();
    // May already settle the promise, for instance when the folder cannot be created. From here on
    // the object manages its own lifetime and d must not be kept.
    d->intentar();
    return f;
}
