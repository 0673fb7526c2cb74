/*
 * Locates the processing program on disk, fetches the manifest that describes it and hands
 * installation to an InstalacionProcesado task. Environment variables take precedence over the
 * built-in locations and address. While an installation is under way its future is kept in
 * instalacion_, so later callers share it, and progress goes to a single listener that the latest
 * caller replaces. The manifest request is asynchronous and reports its failures through the
 * returned future.
 */
#include "preparar/componentes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>
#include <filesystem>
#include <system_error>
#include <utility>

#include "comun/carpetas.h"
#include "comun/funciones_edicion.h"
#include "comun/futuro.h"
#include "comun/plataforma.h"
#include "l10n/idioma.h"
#include "preparar/error_descarga.h"
#include "preparar/instalacion_procesado.h"

namespace {

// The empty path is refused explicitly because QDir reads it as the current directory, and an
// unset variable would then match a program lying there.
bool tienePrograma(const QString& carpeta) {
    return !carpeta.isEmpty() &&
           QFileInfo(QDir(carpeta).filePath(QLatin1String(Componentes::kPython))).isFile();
}

}  // namespace

QString Componentes::carpetaLocalPorDefecto() {
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty()) {
        // On Linux this is normally ~/.local/share, which gives ~/.local/share/Velisto.
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    return QDir(base).filePath(QStringLiteral("Velisto"));
}

QString Componentes::rutaTar() {
#ifdef Q_OS_WIN
    QString sistema = qEnvironmentVariable("SystemRoot");
    if (sistema.isEmpty()) sistema = QStringLiteral("C:\\Windows");
    return QDir(sistema).filePath(QStringLiteral("System32/tar.exe"));
#else
    return QStringLiteral("/usr/bin/bsdtar");
#endif
}

Componentes::Componentes(QString carpeta, PlazosComponentes plazos)
    : carpeta_(std::move(carpeta)), plazos_(plazos) {
    espacio = &espacioLibre;
    urlManifiesto_ = qEnvironmentVariable("VELISTO_URL_PROCESADO");
    // A variable that is set but empty leaves the address empty, and manifiesto() then fails
    // without contacting a server. isEmpty alone cannot tell that case from an unset variable.
    if (urlManifiesto_.isEmpty() && !qEnvironmentVariableIsSet("VELISTO_URL_PROCESADO")) {
        // Trailing slashes are removed, however many there are, so that the joined address has
        // exactly one before "descargas".
        QString servidor = FuncionesEdicion::servidorDescargas;
        while (servidor.endsWith(QLatin1Char('/'))) servidor.chop(1);
        urlManifiesto_ = servidor + QStringLiteral("/descargas/procesado/procesado.json");
    }
}

Componentes::~Componentes() {
    // Cancelling comes before the deletion so the task can stop its work. If the task is gone by
    // then, the QPointer is null and the delete does nothing.
    cancelar();
    delete tarea_.data();
}

std::optional<QString> Componentes::carpetaProcesado() const {
    const QString ejecutable = carpetaEjecutable();
    const QString candidatos[] = {
        qEnvironmentVariable("VELISTO_PROCESADO"),
        ejecutable.isEmpty() ? QString() : QDir(ejecutable).filePath(QStringLiteral("procesado")),
        QDir(carpeta_).filePath(QStringLiteral("procesado")),
    };
    for (const QString& c : candidatos) {
        // A candidate without the runtime is passed over, so a wrong VELISTO_PROCESADO falls back
        // to the next folder instead of failing.
        if (tienePrograma(c)) return c;
    }
    return std::nullopt;
}

// Looks only in the local folder, so it can answer none, or another version, while
// carpetaProcesado() finds a program elsewhere. An empty version.txt yields an empty string, not
// none.
std::optional<QString> Componentes::versionInstalada() const {
    QFile f(QDir(carpeta_).filePath(QStringLiteral("procesado/version.txt")));
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "componentes: cannot read" << f.fileName() << f.errorString();
        return std::nullopt;
    }
    return QString::fromUtf8(f.readAll()).trimmed();
}

QFuture<Manifiesto> Componentes::manifiesto() const {
    if (urlManifiesto_.isEmpty())
        return futuro::fallido<Manifiesto>(
            std::make_exception_ptr(ErrorDescarga(l10n::tr().direccionDescargaProcesadoAunNo())));
    const QUrl url(urlManifiesto_);
    // The client lives in a context of its own that goes after the answer.
    auto* contexto = new QObject;
    // A child of contexto, so deleting the context frees the client as well.
    auto* cliente = new ClienteHttp(plazos_.manifiesto, contexto);
    auto promesa = futuro::promesa<Manifiesto>();
    QFuture<RespuestaHttp> pedido;
    try {
        pedido = cliente->pedir(ClienteHttp::peticion(url), "GET");
    } catch (...) {
        // No continuation has been attached yet, so the context has to be freed here.
        delete contexto;
        return futuro::fallido<Manifiesto>(std::current_exception());
    }
    futuro::alTerminar(pedido, contexto, [contexto, promesa, url](QFuture<RespuestaHttp> f) {
        // Deferred rather than immediate, because this callback is itself running in that context.
        contexto->deleteLater();
        try {
            RespuestaHttp r;
            try {
                r = f.result();
            } catch (const ErrorHttp&) {
                throw ErrorDescarga(l10n::tr().sinConexionNoPudoConsultar());
            }
            if (r.estado != 200) throw ErrorDescarga(l10n::tr().noPudoConsultarDescarga(r.estado));
            Json j;
            try {
                j = Json::parse(r.cuerpo.constData(), r.cuerpo.constData() + r.cuerpo.size());
            } catch (const Json::exception&) {
                throw ErrorDescarga(l10n::tr().manifiestoNoEsProcesado());
            }
            promesa->addResult(Manifiesto::json(j, url));
            promesa->finish();
        } catch (...) {
            // Also carries errors thrown while Manifiesto::json reads the members, which pass
            // through untranslated.
            futuro::fallar(*promesa, std::current_exception());
        }
    });
    return promesa->future();
}

QFuture<void> Componentes::instalar(AlAvanzar alAvanzar, const void* dueno) {
    // The listener is replaced even when the caller joins a running installation, and the previous
    // one receives no further reports.
    alAvanzar_ = std::move(alAvanzar);
    dueno_ = dueno;
    if (instalacion_) return *instalacion_;
    // Drops the last report of an earlier installation, which a newly attached screen would
    // otherwise show as current.
    ultimoAvance_.reset();
    auto* tarea = new InstalacionProcesado(*this);
    tarea_ = tarea;
    QFuture<void> f = tarea->futuro();
    // Stored before the task starts, so that code run by empezar() already sees instalando() as
    // true.
    instalacion_ = f;
    tarea->empezar();
    return f;
}

void Componentes::quitarAvance(const void* dueno) {
    // If a second screen has attached since, the first one's late call finds another owner and
    // changes nothing. A listener registered without an owner is removed by passing null.
    if (dueno_ == dueno) {
        alAvanzar_ = nullptr;
        dueno_ = nullptr;
    }
}

void Componentes::avanzar(const AvanceInstalacion& a) {
    // Recorded before the listener is called, so ultimoAvance() already matches the report inside
    // the callback.
    ultimoAvance_ = a;
    if (alAvanzar_) {
        // A copy: the listener may replace itself.
        const AlAvanzar oyente = alAvanzar_;
        oyente(a);
    }
}

void Componentes::cancelar() {
    // Raised even when no task exists, since cancelado() reads this flag and not the task.
    cancelar_ = true;
    if (tarea_) tarea_->cancelar();
}

std::optional<qint64> espacioLibre(const QString& carpeta) {
    // An absolute, cleaned path has no ".." or trailing slash, so each step below climbs exactly
    // one folder.
    QString actual = QDir::cleanPath(QDir(carpeta).absolutePath());
    // For /home/u/datos/Velisto, with neither of the last two folders present, the query is made
    // on /home/u.
    while (!QFileInfo(actual).isDir()) {
        const QString arriba = QFileInfo(actual).path();
        if (arriba == actual) return std::nullopt;  // the drive's root: its parent is itself
        actual = arriba;
    }
    const qint64 libre = Plataforma::espacioLibre(actual);
    // A negative figure means the platform could not tell, which must not be taken for a full
    // disk.
    if (libre < 0) return std::nullopt;
    return libre;
}

// Divides by 2^30 and rounds to one decimal: 209715200 bytes are 0.195 and read "0.2 GB".
QString gb(qint64 bytes) {
    // QString::number writes a point whatever the locale.
    return QString::number(static_cast<double>(bytes) / 1073741824.0, 'f', 1) +
           QStringLiteral(" GB");
}
