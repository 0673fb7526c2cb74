/*
 * Builds the new program beside the installed one and swaps the two folders at the end. `empezar`
 * waits for the manifest, `conManifiesto` checks the free space, `bajarParte` and `desempaquetar`
 * call themselves with the next index until the parts run out, and `comprobarYCambiar` leads to
 * `cambiar`. Continuations run their step through `protegido`, so a throw ends in `fallar`.
 * `terminada_` lets the first of `acabar` and `fallar` win, and steps resumed after that return at
 * once. Until `cambiar` the folder `procesado` is not touched, so an earlier failure leaves the
 * old program in place.
 */
#include "preparar/instalacion_procesado.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <filesystem>
#include <system_error>

#include "comun/carpetas.h"
#include "comun/cliente_http.h"
#include "comun/escritura_atomica.h"
#include "comun/futuro.h"
#include "l10n/idioma.h"
#include "preparar/bajar_archivo.h"
#include "preparar/componentes.h"
#include "preparar/error_descarga.h"

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself and not at a link's target, so a dangling link counts as present and
// is cleared away too. With `ec` a failing lookup throws nothing and reads as absent.
bool existe(const QString& ruta) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(aRutaFs(ruta), ec));
}

void renombrar(const QString& de, const QString& a) {
    std::error_code ec;
    fs::rename(aRutaFs(de), aRutaFs(a), ec);
    if (ec) throw ErrorArchivo::de(de, QString::fromStdString(ec.message()));
}

// Yields 0 for a missing part and for a folder in its place, so both count as still to download.
qint64 tamano(const QString& ruta) {
    const QFileInfo info(ruta);
    return info.isFile() ? info.size() : 0;
}

}  // namespace

InstalacionProcesado::InstalacionProcesado(Componentes& componentes)
    : c_(componentes), promesa_(futuro::promesa<void>()) {}

// The slots are detached first, since `waitForFinished` can emit `finished` while this object is
// already being destroyed.
InstalacionProcesado::~InstalacionProcesado() {
    if (tar_) {
        tar_->disconnect(this);
        tar_->kill();
        tar_->waitForFinished(1000);
    }
}

QFuture<void> InstalacionProcesado::futuro() {
    return promesa_->future();
}

QString InstalacionProcesado::ruta(const QString& nombre) const {
    return QDir(c_.carpeta()).filePath(nombre);
}

QString InstalacionProcesado::rutaParte(const Parte& p) const {
    return QDir(ruta(QStringLiteral("descargas"))).filePath(p.nombre);
}

// Gives event-loop callbacks one way out: a step simply throws, and the exception settles the task
// instead of escaping into Qt's event loop, which cannot pass it on.
template <class F>
void InstalacionProcesado::protegido(F&& f) {
    try {
        f();
    } catch (...) {
        fallar(std::current_exception());
    }
}

void InstalacionProcesado::empezar() {
    c_.cancelar_ = false;
    futuro::alTerminar(c_.manifiesto(), this, [this](QFuture<Manifiesto> f) {
        // `result()` rethrows a failed manifest request, so it has to be called inside
        // `protegido`.
        protegido([&] { conManifiesto(f.result()); });
    });
}

void InstalacionProcesado::cancelar() {
    if (cliente_) cliente_->cerrar();
    if (tar_) tar_->kill();
    // Checked only after the client is closed: if closing it already failed the task, there is
    // nothing left to report.
    if (!terminada_) {
        fallar(std::make_exception_ptr(
            ErrorDescarga(l10n::tr().cortoConexionVuelvePulsarDescargar())));
    }
}

void InstalacionProcesado::conManifiesto(Manifiesto m) {
    if (terminada_) return;
    manifiesto_ = std::move(m);
    const QString descargas = ruta(QStringLiteral("descargas"));
    if (!QDir().mkpath(descargas))
        throw ErrorArchivo::de(descargas, QStringLiteral("cannot create the folder"));

    // Parts already downloaded count as present.
    qint64 ya = 0;
    for (const Parte& p : manifiesto_.partes) ya += tamano(rutaParte(p));
    // With 300 MB of parts, 100 MB of them on disk, and 500 MB installed, this gives 300 - 100 +
    // 500 = 700 MB plus `kMargen`. The installed size counts in full because the old program stays
    // on disk until the swap.
    const qint64 falta =
        manifiesto_.bytesDescarga() - ya + manifiesto_.bytesInstalado + Componentes::kMargen;
    const std::optional<qint64> libre = c_.espacio ? c_.espacio(c_.carpeta()) : std::nullopt;
    // Without a probe, or when the probe has no answer, the rule is skipped and the installation
    // goes on.
    if (libre && *libre < falta)
        throw ErrorDescarga(l10n::tr().faltaEspacioDiscoHacenFalta(gb(falta), gb(*libre)));

    cliente_ = std::make_unique<ClienteHttp>(c_.plazos().partes);
    bajarParte(0, 0);
}

// Downloads part `i` and goes on to the next from the continuation, so parts come one at a time.
// `antes` is the size of the parts before it: with parts of 100 and 50 bytes, 20 bytes into the
// second are reported as 120 of 150.
void InstalacionProcesado::bajarParte(size_t i, qint64 antes) {
    if (terminada_) return;
    if (i >= manifiesto_.partes.size()) {
        cliente_->cerrar();
        desempaquetar(0);
        return;
    }
    const Parte& p = manifiesto_.partes[i];
    const qint64 total = manifiesto_.bytesDescarga();
    auto alAvanzar = [this, antes, total](qint64 n) {
        c_.avanzar({AvanceInstalacion::Tipo::descarga, antes + n, total,
                    l10n::tr().descargandoProgramaProcesado()});
    };
    QFuture<void> f = bajarArchivo(*cliente_, p.url, rutaParte(p), p.bytes, p.sha256, alAvanzar,
                                   [this] { return c_.cancelado(); });
    futuro::alTerminar(f, this, [this, i, antes, bytes = p.bytes](QFuture<void> hecho) {
        protegido([&] {
            hecho.waitForFinished();  // rethrows the download's failure
            bajarParte(i + 1, antes + bytes);
        });
    });
}

void InstalacionProcesado::desempaquetar(size_t i) {
    if (terminada_) return;
    const QString nuevo = ruta(QStringLiteral("procesado.nuevo"));
    const size_t n = manifiesto_.partes.size();
    // Only the first call clears the folder; leftovers of an interrupted attempt would otherwise
    // be mixed into the new program, while later calls must keep what the earlier parts unpacked.
    if (i == 0) {
        if (existe(nuevo) && !borrarTodo(nuevo))
            throw ErrorArchivo::de(nuevo, QStringLiteral("cannot delete"));
        if (!QDir().mkpath(nuevo)) throw ErrorArchivo::de(nuevo, QStringLiteral("cannot create"));
    }
    if (i >= n) {
        comprobarYCambiar();
        return;
    }
    const Parte& p = manifiesto_.partes[i];
    c_.avanzar({AvanceInstalacion::Tipo::desempaque, static_cast<qint64>(i), static_cast<qint64>(n),
                l10n::tr().instalando(static_cast<long long>(i + 1), static_cast<long long>(n))});
    auto* tar = new QProcess(this);
    // Lets `cancelar`, `fallar` and the destructor reach the running process; as a QPointer it
    // turns null once the process object is deleted.
    tar_ = tar;
    tar->setProgram(Componentes::rutaTar());
    // Ownership and modes of the archive are not ours to apply (the tests and
    // CI run as root, where tar would otherwise restore both).
    tar->setArguments({QStringLiteral("-xf"), rutaParte(p), QStringLiteral("-C"), nuevo,
                       QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")});
    tar->setProcessChannelMode(QProcess::SeparateChannels);
    tar->setStandardInputFile(QProcess::nullDevice());
    const QString nombre = p.nombre;
    connect(tar, &QProcess::errorOccurred, this, [this, tar, nombre](QProcess::ProcessError e) {
        // A program that cannot be started emits no `finished`, so this slot has to end the step.
        // Other errors, a crash among them, are left to `finished`.
        if (e != QProcess::FailedToStart) return;
        tar->deleteLater();
        protegido([&] {
            throw ErrorDescarga(l10n::tr().noPudoDescomprimir(nombre, tar->errorString()));
        });
    });
    connect(tar, &QProcess::finished, this,
            [this, tar, nombre, i](int codigo, QProcess::ExitStatus estado) {
                tar->deleteLater();
                protegido([&] {
                    if (estado != QProcess::NormalExit || codigo != 0) {
                        const QString error =
                            QString::fromLocal8Bit(tar->readAllStandardError()).trimmed();
                        throw ErrorDescarga(l10n::tr().noPudoDescomprimir(nombre, error));
                    }
                    desempaquetar(i + 1);
                });
            });
    tar->start();
}

void InstalacionProcesado::comprobarYCambiar() {
    const QString nuevo = ruta(QStringLiteral("procesado.nuevo"));
    // Checked while the old program still stands and runs: a package without the runtime fails
    // here, before the stop hook and the swap.
    if (!QFileInfo(QDir(nuevo).filePath(QLatin1String(Componentes::kPython))).isFile())
        throw ErrorDescarga(l10n::tr().paqueteDescargadoNoContieneProcesado());
    // Replaces a version.txt that the archive shipped as a link, never
    // writing through it.
    escribirAtomicamente(QDir(nuevo).filePath(QStringLiteral("version.txt")),
                         manifiesto_.version.toUtf8());
    if (!c_.alParar) {
        cambiar();
        return;
    }
    // The swap waits for the stop, since files in use can block a folder rename, above all on
    // Windows. If the hook fails, `waitForFinished` rethrows and nothing is swapped.
    QFuture<void> parada = c_.alParar();
    futuro::alTerminar(parada, this, [this](QFuture<void> f) {
        protegido([&] {
            f.waitForFinished();
            cambiar();
        });
    });
}

// Swaps with two renames: `procesado` becomes `procesado.viejo`, then `procesado.nuevo` becomes
// `procesado`. A leftover `procesado.viejo` must go first, or the first rename would meet a name
// already taken. On a first installation there is nothing to set aside, and `habia` skips that
// rename and its undoing.
void InstalacionProcesado::cambiar() {
    if (terminada_) return;
    const QString actual = ruta(QStringLiteral("procesado"));
    const QString nuevo = ruta(QStringLiteral("procesado.nuevo"));
    const QString viejo = ruta(QStringLiteral("procesado.viejo"));
    if (existe(viejo) && !borrarTodo(viejo))
        throw ErrorArchivo::de(viejo, QStringLiteral("cannot delete"));
    const bool habia = existe(actual);
    if (habia) renombrar(actual, viejo);
    try {
        renombrar(nuevo, actual);
    } catch (...) {
        // Without this the user would be left with no program at all.
        if (habia) {
            std::error_code ec;
            fs::rename(aRutaFs(viejo), aRutaFs(actual), ec);
            if (ec)
                qWarning().noquote()
                    << "componentes: cannot restore" << actual << ec.message().c_str();
        }
        throw;
    }
    borrarTodo(viejo);  // a failure here is harmless
    const QString descargas = ruta(QStringLiteral("descargas"));
    // The parts are kept until the swap has worked, so that a new attempt after a failure can
    // count them as present.
    if (!borrarTodo(descargas)) qWarning().noquote() << "componentes: cannot delete" << descargas;
    acabar();
}

void InstalacionProcesado::soltar() {
    // Before the task's future finishes: whoever awaits it sees no
    // installation under way any more.
    c_.instalacion_.reset();
    c_.ultimoAvance_.reset();
}

void InstalacionProcesado::acabar() {
    if (terminada_) return;
    terminada_ = true;
    if (cliente_) cliente_->cerrar();
    soltar();
    promesa_->finish();
    // Deferred because callers up the stack are still running methods of this object.
    deleteLater();
}

void InstalacionProcesado::fallar(std::exception_ptr e) {
    if (terminada_) return;
    terminada_ = true;
    if (cliente_) cliente_->cerrar();
    if (tar_) {
        // Detached before the kill, so that the dying tar does not report back as a second
        // failure.
        tar_->disconnect(this);
        tar_->kill();
    }
    soltar();
    futuro::fallar(*promesa_, std::move(e));
    deleteLater();
}
