// The application's HTTP client: one exchange at a time per request object,
// over QNetworkAccessManager, with the limits a long transfer needs and the
// failures told apart by kind.
//
// Why not QNetworkReply alone:
// - `abort()` and Qt's own transfer timeout both end as OperationCanceledError,
//   so a stalled server could not be told from a closed client. Every abort
//   here records its reason first (`FalloHttp`).
// - Qt asks for compressed bodies and inflates them, which breaks byte counts
//   and ranges of file transfers: `Archivo::si` asks for "identity".
// - Qt follows redirects by default and GETs or PUTs `file:` URLs: only http
//   and https are sent, redirects follow the "no less safe" rule for plain
//   downloads and are not followed for requests carrying a body or custom
//   headers (they could go to another host).
// - An HTTP error status is an answer, not a failure: callers read `estado()`.
//
// Thread: everything on the thread that owns the client (the UI thread).
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "comun/futuro.h"

class QHttpMultiPart;
class QIODevice;
class QNetworkReply;

// Why an exchange ended without a complete answer.
enum class FalloHttp {
    conexion,   // no connection, refused, reset, cut while reading, TLS refused
    cabeceras,  // status and headers did not arrive within the limit
    trozo,      // the gap between two chunks passed the limit
    total,      // the whole exchange passed its limit
    direccion,  // not an absolute http or https address
    cerrado,    // the client was closed (shut-down) or the request aborted
};

class ErrorHttp : public std::runtime_error {
  public:
    ErrorHttp(FalloHttp tipo, const QString& detalle);
    FalloHttp tipo() const { return tipo_; }
    const QString& detalle() const { return detalle_; }
    // A time limit passed (headers, chunk or whole exchange).
    bool plazo() const {
        return tipo_ == FalloHttp::cabeceras || tipo_ == FalloHttp::trozo ||
               tipo_ == FalloHttp::total;
    }

  private:
    FalloHttp tipo_;
    QString detalle_;
};

// Time limits of one exchange. Zero switches a limit off.
struct LimitesHttp {
    // From the end of the request's hand-over (the last body byte sent, or
    // the send itself without a body) to the status line and headers.
    std::chrono::milliseconds cabeceras{30000};
    // Between two chunks of the answer's body, and between two progress
    // reports while a request body is being sent.
    std::chrono::milliseconds trozo{60000};
    // The whole exchange, answer body included.
    std::chrono::milliseconds total{0};
};

// Why `ClienteHttp::bajar` kept no file (what it had written is deleted).
class ErrorBajada : public std::runtime_error {
  public:
    enum class Motivo {
        red,      // the exchange failed: `http()` says how
        estado,   // the status was not 200: `estado()`
        archivo,  // the file could not be opened or written: `detalle()`
        tamano,   // past the cap (declared or arriving), or not the declared length
    };
    ErrorBajada(Motivo motivo, int estado, const QString& detalle,
                std::optional<ErrorHttp> http = std::nullopt);
    Motivo motivo() const { return motivo_; }
    // The answer's status; 0 when none had arrived.
    int estado() const { return estado_; }
    const QString& detalle() const { return detalle_; }
    const std::optional<ErrorHttp>& http() const { return http_; }

  private:
    Motivo motivo_;
    int estado_;
    QString detalle_;
    std::optional<ErrorHttp> http_;
};

// A complete answer read into memory (manifests, JSON answers).
struct RespuestaHttp {
    int estado = 0;
    QByteArray cuerpo;
    QUrl url;         // the final address, after redirects
    QByteArray tipo;  // the Content-Type header (names the body's charset)
};

// One exchange. Made by `ClienteHttp::enviar`, owned by the client; the
// caller may `deleteLater` it after `fin`, else it goes with the client.
class PeticionHttp : public QObject {
    Q_OBJECT
  public:
    ~PeticionHttp() override;

    // The HTTP status once `cabeceras` was signalled, else 0.
    int estado() const { return estado_; }
    QByteArray cabecera(const QByteArray& nombre) const;
    QUrl url() const;
    // Body bytes received and not read yet.
    qint64 disponibles() const;
    QByteArray leer(qint64 maximo);
    QByteArray leerTodo();

    bool terminada() const { return terminada_; }
    // Set when the exchange ended without a complete answer.
    const std::optional<ErrorHttp>& fallo() const { return fallo_; }

    // Ends the exchange now; `fin` follows (queued) with FalloHttp::cerrado
    // unless it had already ended.
    void abortar();

  Q_SIGNALS:
    // The status line and the headers arrived (after redirects).
    void cabeceras();
    // More body bytes can be read.
    void datos();
    // The exchange is over; `fallo()` tells how. Emitted exactly once.
    void fin();

  private:
    friend class ClienteHttp;
    PeticionHttp(QNetworkReply* respuesta, const LimitesHttp& limites, bool conCuerpo,
                 QObject* padre);
    void terminar(std::optional<ErrorHttp> fallo);
    void abortarPor(FalloHttp motivo, const QString& detalle);
    void alLlegarCabeceras();
    void alTerminarRespuesta();

    QPointer<QNetworkReply> respuesta_;
    LimitesHttp limites_;
    QTimer plazoCabeceras_;
    QTimer plazoTrozo_;
    QTimer plazoTotal_;
    int estado_ = 0;
    bool conCabeceras_ = false;
    bool terminada_ = false;
    std::optional<ErrorHttp> motivo_;  // why we aborted, recorded before abort()
    std::optional<ErrorHttp> fallo_;
};

class ClienteHttp : public QObject {
    Q_OBJECT
  public:
    // Whether a request transfers a file: its body is asked for uncompressed,
    // so that byte counts and ranges hold.
    enum class Archivo { no, si };

    // `limites`: the defaults of every request of this client.
    explicit ClienteHttp(LimitesHttp limites = {}, QObject* padre = nullptr);
    ~ClienteHttp() override;

    const LimitesHttp& limites() const { return limites_; }

    // Sends one request. `cuerpo` (not owned; must outlive the exchange) is
    // streamed as the request body. A refused address (not http/https) or a
    // closed client throws ErrorHttp at once.
    PeticionHttp* enviar(QNetworkRequest peticion, const QByteArray& verbo,
                         QIODevice* cuerpo = nullptr, std::optional<LimitesHttp> limites = {},
                         Archivo archivo = Archivo::no);

    // POSTs a multipart form (not owned; must outlive the exchange), whose
    // file parts are streamed from their devices. Never follows a redirect.
    PeticionHttp* enviar(QNetworkRequest peticion, QHttpMultiPart* formulario,
                         std::optional<LimitesHttp> limites = {});

    // The whole answer in memory. Fails (in the future) with ErrorHttp; any
    // HTTP status is an answer. At most `maximo` body bytes are accepted
    // (beyond that the exchange fails as a connection failure).
    QFuture<RespuestaHttp> pedir(QNetworkRequest peticion, const QByteArray& verbo,
                                 const QByteArray& cuerpo = {},
                                 std::optional<LimitesHttp> limites = {},
                                 qint64 maximo = 16 * 1024 * 1024);

    // GETs a file into `ruta` (its folder must exist), streamed as it
    // arrives: the file is made, or emptied, once the status 200 has come.
    // At most `maximo` bytes: a declared length above it is refused before
    // anything is written, a body that grows past it is cut at once, and a
    // body that ends short of its declared length is refused. Answers the
    // bytes written. Fails with ErrorBajada, the file deleted first; a
    // refused address or a closed client throws ErrorHttp at once.
    QFuture<qint64> bajar(QNetworkRequest peticion, const QString& ruta, qint64 maximo,
                          std::optional<LimitesHttp> limites = {});

    // Aborts every exchange under way (each ends with FalloHttp::cerrado)
    // and refuses new ones. Idempotent.
    void cerrar();
    bool cerrado() const { return cerrado_; }

    // A request for `url` with the redirect rule of a plain download.
    static QNetworkRequest peticion(const QUrl& url);
    // Whether an address may be sent: absolute http or https.
    static bool direccionValida(const QUrl& url);

  private:
    void comprobar(const QNetworkRequest& peticion) const;
    PeticionHttp* registrar(QNetworkReply* r, const LimitesHttp& limites, bool conCuerpo);

    LimitesHttp limites_;
    QNetworkAccessManager red_;
    std::vector<QPointer<PeticionHttp>> vivas_;
    bool cerrado_ = false;
};

// Futures of the client's answers, for the clients built on it.
namespace futuroHttp {

// Why a finished future holds no result: its exception, or a cancellation
// (also a future that ended without a result) as FalloHttp::cerrado; null
// when the result is there.
template <class T>
std::exception_ptr falloTerminado(const QFuture<T>& f) {
    if (auto e = futuro::falloDe(f)) return e;
    if (f.isCanceled() || f.resultCount() == 0)
        return std::make_exception_ptr(ErrorHttp(FalloHttp::cerrado, QStringLiteral("cancelled")));
    return nullptr;
}

// `f` mapped through `convertir` on `contexto`'s thread; a failure of `f` or
// an exception of `convertir` fails the result.
template <class T, class U, class F>
QFuture<U> mapear(QFuture<T> f, QObject* contexto, F convertir) {
    auto promesa = futuro::promesa<U>();
    futuro::alTerminar(f, contexto, [promesa, convertir](QFuture<T> hecho) {
        if (auto fallo = falloTerminado(hecho)) return futuro::fallar(*promesa, fallo);
        try {
            promesa->addResult(convertir(hecho.result()));
            promesa->finish();
        } catch (...) {
            futuro::fallar(*promesa, std::current_exception());
        }
    });
    return promesa->future();
}

}  // namespace futuroHttp
