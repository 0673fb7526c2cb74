/*
 * Checks for a newer application and for a different version of the processing component, then
 * downloads and launches the application's installer. A check first clears old installers, then
 * reads the application's manifest and after it the component's, gathering both answers in one
 * shared state that settles a single promise. Downloads go to a folder particular to the edition,
 * under a name built from the version. Results and failures travel through futures; only launching
 * reports its failure by throwing directly.
 */
#include "preparar/actualizaciones.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtDebug>
#include <memory>

#include "comun/funciones_edicion.h"
#include "comun/futuro.h"
#include "l10n/idioma.h"
#include "preparar/bajar_archivo.h"
#include "preparar/componentes.h"
#include "preparar/error_descarga.h"

namespace {

QString prefijoEdicion() {
    return funcionesEdicion().edicion == Edicion::party ? QStringLiteral("Velisto-Party")
                                                        : QStringLiteral("Velisto");
}

// Anything after a plus sign is ignored, and a piece that is not all digits, or is too large for
// the type, counts as 0. So "1.4-beta.2+7" becomes 1, 0, 2.
std::vector<long long> piezas(const QString& version) {
    static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));
    QString v = version;
    const qsizetype mas = v.indexOf(QLatin1Char('+'));
    if (mas >= 0) v.truncate(mas);
    std::vector<long long> r;
    for (const QString& p : v.split(QLatin1Char('.'))) {
        bool ok = false;
        const long long n = digitos.match(p).hasMatch() ? p.toLongLong(&ok) : 0;
        r.push_back(ok ? n : 0);
    }
    return r;
}

// A failure of the update manifest's content that is not one of ours:
// turned into noPudoComprobarSiHay by the check.
struct Malformado : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reference points into `o` and is valid only while that object lives.
const Json& campo(const Json& o, const char* k) {
    const auto it = o.find(k);
    if (it == o.end()) throw Malformado(std::string("missing ") + k);
    return *it;
}

QString texto(const Json& o, const char* k) {
    const Json& v = campo(o, k);
    if (!v.is_string()) throw Malformado(std::string("not a text: ") + k);
    return QString::fromStdString(v.get<std::string>());
}

// Windows-style comparison: either slash, letter case ignored.
QString comoWindows(QString ruta) {
    // Brings both paths to one form before they are compared: "C:\Users\Ana\" becomes
    // "c:/users/ana".
    ruta.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (ruta.endsWith(QLatin1Char('/'))) ruta.chop(1);
    return ruta.toLower();
}

}  // namespace

// Pieces compare as numbers and missing ones count as 0, so 1.10 is above 1.9, and 1.2 equals
// 1.2.0.
int compararVersiones(const QString& version, const QString& actual) {
    const auto a = piezas(version);
    const auto b = piezas(actual);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const long long x = i < a.size() ? a[i] : 0;
        const long long y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

Actualizaciones::Actualizaciones(Componentes& componentes, Plazos plazos, QObject* padre)
    : QObject(padre), componentes_(componentes), plazos_(plazos) {
    url_ = qEnvironmentVariableIsSet("VELISTO_URL_ACTUALIZACIONES")
               ? qEnvironmentVariable("VELISTO_URL_ACTUALIZACIONES")
               : funcionesEdicion().urlActualizaciones();
}

QString Actualizaciones::carpetaInstalador() const {
    const QString nombre = funcionesEdicion().edicion == Edicion::party
                               ? QStringLiteral("actualizacion-party")
                               : QStringLiteral("actualizacion");
    return QDir(componentes_.carpeta()).filePath(nombre);
}

QString Actualizaciones::nombreInstalador(const QString& version) {
    return prefijoEdicion() + QLatin1Char('-') + version + QStringLiteral("-instalador.exe");
}

// Keeps only this edition's installers for a newer version. Every other plain file in the folder
// is removed, including names that do not fit the pattern; links and subfolders stay.
void Actualizaciones::limpiar() const {
    const QDir carpeta(carpetaInstalador());
    if (!carpeta.exists()) return;
    // The prefix is escaped and the pattern anchored at both ends, so an installer with a longer
    // prefix does not pass for this edition's.
    const QRegularExpression patron(QStringLiteral("^") +
                                    QRegularExpression::escape(prefijoEdicion()) +
                                    QStringLiteral("-([0-9.]+)-instalador\\.exe$"));
    for (const QFileInfo& f : carpeta.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (f.isSymLink() || !f.isFile()) continue;  // plain files only
        const auto m = patron.match(f.fileName());
        if (m.hasMatch() && compararVersiones(m.captured(1)) > 0) continue;
        QFile::remove(f.filePath());  // one that cannot go stays silently
    }
}

QFuture<std::optional<VersionApp>> Actualizaciones::leerManifiesto() {
    const QUrl url(url_);
    // The client is a child of this object, so deleting the context on either path also frees the
    // client.
    auto* contexto = new QObject(this);
    auto* cliente = new ClienteHttp(plazos_.manifiesto, contexto);
    auto promesa = futuro::promesa<std::optional<VersionApp>>();
    QFuture<RespuestaHttp> pedido;
    try {
        pedido = cliente->pedir(QNetworkRequest(url), "GET");
    } catch (const ErrorHttp&) {
        // The request failed before any continuation was attached, so the context can be deleted
        // at once; inside the continuation it must wait for `deleteLater`.
        delete contexto;
        return futuro::fallido<std::optional<VersionApp>>(
            std::make_exception_ptr(ErrorDescarga(l10n::tr().sinConexionNoPudoComprobar())));
    }
    futuro::alTerminar(pedido, contexto, [contexto, promesa, url](QFuture<RespuestaHttp> f) {
        contexto->deleteLater();
        // The outer handler passes every exception to the promise, so the caller's future always
        // ends with an answer or a failure. The inner one first gives a connection error its own
        // message.
        try {
            RespuestaHttp r;
            try {
                r = f.result();
            } catch (const ErrorHttp&) {
                throw ErrorDescarga(l10n::tr().sinConexionNoPudoComprobar());
            }
            if (r.estado != 200) throw ErrorDescarga(l10n::tr().noPudoComprobarSiHay2(r.estado));
            // Parsing runs with exceptions off, so broken JSON comes back as a discarded value and
            // is tested below.
            const Json j = Json::parse(r.cuerpo.constData(), r.cuerpo.constData() + r.cuerpo.size(),
                                       nullptr, false);
            if (j.is_discarded() || !j.is_object()) throw Malformado("not a JSON object");
            const auto formato = j.find("formato");
            if (formato == j.end() || !formato->is_string() ||
                formato->get<std::string>() != "velisto-actualizaciones")
                throw ErrorDescarga(l10n::tr().manifiestoActualizacionesNoEsValido());
            std::optional<VersionApp> oferta;
            const auto app = j.find("app");
            // An absent or null `app` is a valid answer meaning that nothing is offered.
            if (app != j.end() && !app->is_null()) {
                if (!app->is_object()) throw Malformado("\"app\" is not an object");
                VersionApp v;
                v.version = texto(*app, "version");
                // The version becomes part of a file name.
                static const QRegularExpression seguro(QStringLiteral("^[0-9A-Za-z.+-]+$"));
                if (!seguro.match(v.version).hasMatch()) throw Malformado("unsafe version");
                // A relative installer address is resolved against the manifest's own address; an
                // absolute one is kept as it is.
                v.url = url.resolved(QUrl(texto(*app, "url")));
                if (!ClienteHttp::direccionValida(v.url)) throw Malformado("installer address");
                v.sha256 = texto(*app, "sha256");
                const Json& bytes = campo(*app, "bytes");
                if (!bytes.is_number()) throw Malformado("\"bytes\" is not a number");
                const double b = bytes.get<double>();
                // The negated comparison also rejects not-a-number. The upper bound lies below the
                // largest `qint64`, about 9.22e18, so the cast stays in range.
                if (!(b >= 0) || b > 9.0e18) throw Malformado("\"bytes\" out of range");
                // Integers are read directly because a double cannot hold every integer above 2^53
                // exactly.
                v.bytes = bytes.is_number_integer() ? bytes.get<qint64>() : static_cast<qint64>(b);
                const auto notas = app->find("notas");
                if (notas != app->end() && !notas->is_null()) {
                    if (!notas->is_string()) throw Malformado("\"notas\" is not a text");
                    v.notas = QString::fromStdString(notas->get<std::string>());
                }
                // The offer is made only after all its fields have been checked; an equal or older
                // version leaves it empty, which is not a failure.
                if (compararVersiones(v.version) > 0) oferta = std::move(v);
            }
            promesa->addResult(std::move(oferta));
            promesa->finish();
        } catch (...) {
            futuro::fallar(*promesa, std::current_exception());
        }
    });
    return promesa->future();
}

// Runs the two checks one after the other, each leaving its outcome in the shared state. The
// component is checked only when one is installed and its manifest has an address; with neither
// source configured the future fails at once.
QFuture<Novedades> Actualizaciones::comprobar() {
    limpiar();
    struct Estado {
        Novedades n;
        std::exception_ptr fallo;
        std::optional<QString> instalada;
    };
    auto estado = std::make_shared<Estado>();
    estado->instalada = componentes_.versionInstalada();
    const bool procesado = estado->instalada && !componentes_.urlManifiesto().isEmpty();
    if (url_.isEmpty() && !procesado)
        return futuro::fallido<Novedades>(
            std::make_exception_ptr(ErrorDescarga(l10n::tr().direccionActualizacionesAunNoEsta())));
    auto promesa = futuro::promesa<Novedades>();

    auto terminar = [promesa, estado] {
        // A finding outweighs a failure: if the application's manifest cannot be read but the
        // component has another version, the caller gets that news and no error. The failure is
        // reported only when nothing was found.
        if (estado->n.app || estado->n.manifiesto || !estado->fallo) {
            promesa->addResult(estado->n);
            promesa->finish();
            return;
        }
        // Rethrowing is how the stored exception's type is told apart: an `ErrorDescarga` already
        // carries a text for the user, while others, such as `Malformado`, are replaced by the
        // general one.
        try {
            std::rethrow_exception(estado->fallo);
        } catch (const ErrorDescarga&) {
            futuro::fallar(*promesa, std::current_exception());
        } catch (...) {
            futuro::fallar(*promesa, std::make_exception_ptr(
                                         ErrorDescarga(l10n::tr().noPudoComprobarSiHay())));
        }
    };
    auto ladoProcesado = [this, procesado, estado, terminar] {
        if (!procesado) {
            terminar();
            return;
        }
        futuro::alTerminar(componentes_.manifiesto(), this,
                           [estado, terminar](QFuture<Manifiesto> f) {
                               if (auto fallo = futuro::falloDe(f)) {
                                   // The first failure is kept, so an error from the application's
                                   // check is not overwritten by this one.
                                   if (!estado->fallo) estado->fallo = fallo;
                               } else if (f.result().version != *estado->instalada) {
                                   estado->n.manifiesto = f.result();
                               }
                               terminar();
                           });
    };
    if (url_.isEmpty()) {
        ladoProcesado();
    } else {
        futuro::alTerminar(leerManifiesto(), this,
                           [estado, ladoProcesado](QFuture<std::optional<VersionApp>> f) {
                               if (auto fallo = futuro::falloDe(f)) {
                                   estado->fallo = fallo;
                               } else {
                                   estado->n.app = f.result();
                               }
                               // Called after success and failure alike, since the component's
                               // check does not depend on the application's.
                               ladoProcesado();
                           });
    }
    return promesa->future();
}

// The future gives the installer's path once the download has finished. The expected size and
// digest go to `bajarArchivo`, and the size is also the total shown to `progreso`, which may be
// empty.
QFuture<QString> Actualizaciones::descargar(const VersionApp& app,
                                            std::function<void(qint64, qint64)> progreso) {
    const QString destino = QDir(carpetaInstalador()).filePath(nombreInstalador(app.version));
    auto* cliente = new ClienteHttp(plazos_.instalador, this);
    auto promesa = futuro::promesa<QString>();
    const qint64 total = app.bytes;
    QFuture<void> f = bajarArchivo(*cliente, app.url, destino, app.bytes, app.sha256,
                                   [progreso, total](qint64 n) {
                                       if (progreso) progreso(n, total);
                                   });
    // The client must outlive the transfer, so it is released here, on success and failure alike,
    // before the promise is settled.
    futuro::alTerminar(f, cliente, [cliente, promesa, destino](QFuture<void> hecho) {
        cliente->cerrar();
        cliente->deleteLater();
        if (auto fallo = futuro::falloDe(hecho)) {
            futuro::fallar(*promesa, fallo);
            return;
        }
        promesa->addResult(destino);
        promesa->finish();
    });
    return promesa->future();
}

// Chooses the install mode from where the program runs: an executable under the user's local
// application data is updated for that user, any other for all users. Without LOCALAPPDATA the
// answer is all users.
QStringList Actualizaciones::argumentosInstalador(const QString& ejecutable) {
    QStringList a = {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                     QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS"),
                     QStringLiteral("/ACTUALIZAR=1")};
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    bool dentro = false;
    if (!local.isEmpty()) {
        const QFileInfo info(ejecutable);
        // Links are resolved so that the real location decides. `canonicalFilePath` is empty for a
        // missing file, hence the fallback to the path as given.
        const QString resuelta = info.exists() ? info.canonicalFilePath() : ejecutable;
        const QString base = comoWindows(local);
        // Strictly inside, on a component boundary: ...\Local2\x is not in ...\Local.
        dentro = !base.isEmpty() && comoWindows(resuelta).startsWith(base + QLatin1Char('/'));
    }
    a << (dentro ? QStringLiteral("/CURRENTUSER") : QStringLiteral("/ALLUSERS"));
    return a;
}

void Actualizaciones::lanzar(const QString& archivo) {
#ifndef Q_OS_WIN
    // A downloaded file has no execute bit; the digest was verified first.
    QFile f(archivo);
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
#endif
    // The installer is started detached, so it keeps running after this object, and the program
    // itself, are gone.
    QProcess proceso;
    proceso.setProgram(archivo);
    proceso.setArguments(argumentosInstalador(QCoreApplication::applicationFilePath()));
    qint64 pid = 0;
    if (!proceso.startDetached(&pid)) throw ErrorArchivo::de(archivo, proceso.errorString());
}
