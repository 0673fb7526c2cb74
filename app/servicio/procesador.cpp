/*
 * Starts, watches and stops the local processing service: a child process when `carpeta_` is set,
 * otherwise a docker container if VELISTO_DOCKER is set. `arrancar` ends an old child,
 * `continuarArranque` picks the port and the kind, and `intentar` repeats `estado()` until it
 * succeeds, the deadline passes or the child is gone. `arranque_` holds the promise of the start
 * under way and is empty otherwise. A new start and `parar` raise `generacion_`; callbacks of a
 * start carry its number and stop when it is out of date, so an abandoned start cannot touch a
 * newer one.
 */
#include "servicio/procesador.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTimer>
#include <stdexcept>

#include "comun/futuro.h"
#include "comun/plataforma.h"
#include "comun/registro.h"
#include "l10n/idioma.h"
#include "preparar/componentes.h"
#include "servicio/error_procesado.h"

namespace {

using Reloj = std::chrono::steady_clock;

// A fixed name lets a later start or `parar` remove the container without having stored its id.
constexpr const char* kContenedor = "velisto-servicio";

// 16 lowercase hexadecimal digits from the system's secure source (64 bits).
QString claveAleatoria() {
    QString clave;
    for (int i = 0; i < 16; ++i)
        clave += QLatin1Char("0123456789abcdef"[QRandomGenerator::system()->bounded(16)]);
    return clave;
}

// The failure a finished future carries; a cancelled one (its producer went
// away) counts as a failure too.
template <class T>
std::exception_ptr falloTerminado(const QFuture<T>& f) {
    // Asked first, because a QFuture that carries an exception also reports itself as cancelled;
    // in the other order the real failure would be lost.
    if (auto e = futuro::falloDe(f)) return e;
    if (f.isCanceled()) return std::make_exception_ptr(ErrorHttp(FalloHttp::cerrado, "cancelled"));
    return nullptr;
}

}  // namespace

// The port is provisional until `continuarArranque` probes for a free one. The key is drawn once
// per object, so a restarted service gets the same key.
Procesador::Procesador(QString datos, std::optional<QString> carpeta, QString modelos,
                       OpcionesProcesador opciones, QObject* padre)
    : QObject(padre),
      datos_(std::move(datos)),
      carpeta_(std::move(carpeta)),
      modelos_(std::move(modelos)),
      opciones_(opciones),
      puerto_(opciones.puerto > 0 ? opciones.puerto : 8765),
      clave_(claveAleatoria()),
      red_(limites(), this) {}

Procesador::~Procesador() {
    generacion_++;
    // Nothing the service started may outlive the application.
    if (proceso_) Plataforma::matarGrupo(*proceso_);
    for (const auto& c : comandos_)
        if (c) Plataforma::matarGrupo(*c);
    // Gives whoever still awaits the start a typed failure instead of the bare cancellation that a
    // dropped promise leaves.
    if (arranque_) {
        futuro::fallar(*arranque_, std::make_exception_ptr(
                                       ErrorProcesado(l10n::tr().procesadoCerroArrancar())));
        arranque_.reset();
    }
}

qint64 Procesador::pidHijo() const {
    return proceso_ ? proceso_->processId() : 0;
}

// Calls made while a start is under way share its future. At other times a call starts anew and
// ends even a child that is running well.
QFuture<void> Procesador::arrancar() {
    if (arranque_) return arranque_->future();
    const quint64 generacion = ++generacion_;
    arranque_ = futuro::promesa<void>();
    // Taken now, because a failure in the steps below releases `arranque_` before the return.
    QFuture<void> resultado = arranque_->future();
    try {
        if (!QDir().mkpath(datos_)) throw ErrorArchivo::de(datos_, QStringLiteral("mkpath"));
        // A retried start first ends a child that is still alive: two
        // services would otherwise share the data folder.
        futuro::alTerminar(terminarHijo(), this,
                           [this, generacion](QFuture<void>) { continuarArranque(generacion); });
    } catch (...) {
        terminarArranque(std::current_exception());
    }
    return resultado;
}

// Both halves are needed: `terminarArranque` leaves the number unchanged, so the number alone
// would not show that the start is already settled.
bool Procesador::arrancando(quint64 generacion) const {
    return arranque_ && generacion == generacion_;
}

void Procesador::terminarArranque(std::exception_ptr fallo) {
    if (!arranque_) return;
    // Moved out before it is settled: a continuation of this future may call `arrancar` again and
    // must then find no start under way.
    auto p = std::move(arranque_);
    arranque_.reset();
    if (fallo) {
        futuro::fallar(*p, fallo);
    } else {
        p->finish();
    }
}

void Procesador::continuarArranque(quint64 generacion) {
    if (!arrancando(generacion)) return;
    try {
        // Chosen only after the old child has been dealt with, so that the preferred port it held
        // can be free again.
        puerto_ = puertoLibre();
        if (carpeta_) {
            lanzarHijo();
            esperarListo(generacion);
        } else if (qEnvironmentVariableIsSet("VELISTO_DOCKER")) {
            arrancarContenedor(generacion);
        } else {
            throw ErrorProcesado(l10n::tr().faltaProgramaProcesadoDescargaloDesde());
        }
    } catch (...) {
        terminarArranque(std::current_exception());
    }
}

int Procesador::puertoLibre() const {
    // The preferred port, then any port the system gives; the port is free
    // again once the probe closes (a race with another program is possible
    // and shows as a child that exits at once).
    for (int candidato : {opciones_.puerto, 0}) {
        QTcpServer sonda;
        if (sonda.listen(QHostAddress::LocalHost, static_cast<quint16>(candidato))) {
            // Read from the socket and not from `candidato`, which is 0 when the system picks the
            // port.
            const int puerto = sonda.serverPort();
            sonda.close();
            return puerto;
        }
    }
    return 8765;
}

// Runs the program's own Python with uvicorn, listening on the loopback address only. It returns
// without waiting: `esperarListo` finds out whether the service answers, and a failed launch
// arrives through `errorOccurred`.
void Procesador::lanzarHijo() {
    const QDir carpeta(*carpeta_);
    auto* hijo = new QProcess(this);
    hijo->setProgram(carpeta.filePath(QString::fromLatin1(Componentes::kPython)));
    hijo->setArguments({QStringLiteral("-m"), QStringLiteral("uvicorn"),
                        QStringLiteral("paquete.servicio:app"), QStringLiteral("--host"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                        QString::number(puerto_)});
    hijo->setWorkingDirectory(*carpeta_);
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("CLAVE_SERVICIO"), clave_);
    entorno.insert(QStringLiteral("PADRE_PID"),
                   QString::number(QCoreApplication::applicationPid()));
    entorno.insert(QStringLiteral("DATOS"), datos_);
    entorno.insert(QStringLiteral("TORCH_HOME"), modelos_);
    // Without this Python holds piped output back in a buffer, and the last lines of a child that
    // died could be missing from `falloSalida`.
    entorno.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    // The program's `ffmpeg` folder goes in front, so it is searched before the user's own PATH.
    entorno.insert(QStringLiteral("PATH"),
                   QDir::toNativeSeparators(carpeta.filePath(QStringLiteral("ffmpeg"))) +
                       Plataforma::separadorRutas() + qEnvironmentVariable("PATH"));
    hijo->setProcessEnvironment(entorno);
    hijo->setProcessChannelMode(QProcess::SeparateChannels);
    hijo->setStandardInputFile(QProcess::nullDevice());

    // One stateful decoder per channel and child: a character split across
    // two chunks must come out whole.
    decSalida_ = QStringDecoder(QStringDecoder::Utf8);
    decError_ = QStringDecoder(QStringDecoder::Utf8);
    connect(hijo, &QProcess::readyReadStandardOutput, this,
            [this, hijo] { guardar(decSalida_, hijo->readAllStandardOutput()); });
    connect(hijo, &QProcess::readyReadStandardError, this,
            [this, hijo] { guardar(decError_, hijo->readAllStandardError()); });
    connect(hijo, &QProcess::finished, this, [this, hijo] { alSalirHijo(hijo); });
    connect(hijo, &QProcess::errorOccurred, this, [this, hijo](QProcess::ProcessError e) {
        // A process that cannot start emits no `finished`, so it is let go here. Other errors are
        // left to `finished`, and a child that is no longer the current one is ignored.
        if (e != QProcess::FailedToStart || hijo != proceso_) return;
        proceso_ = nullptr;
        hijo->deleteLater();
        terminarArranque(std::make_exception_ptr(std::runtime_error(
            (hijo->program() + QStringLiteral(": ") + hijo->errorString()).toStdString())));
    });
    Plataforma::prepararGrupo(*hijo);
    // Set before `start()`: the slots above compare the child with `proceso_`, and a failure may
    // be signalled before `start()` returns.
    proceso_ = hijo;
    hijo->start();
}

// Empties both pipes at the exit, as the last lines, often the ones that give the reason, may not
// have been read yet.
void Procesador::leerSalida(QProcess* hijo) {
    guardar(decSalida_, hijo->readAllStandardOutput());
    guardar(decError_, hijo->readAllStandardError());
}

void Procesador::alSalirHijo(QProcess* hijo) {
    if (hijo != proceso_) return;  // a child already let go by `parar`
    leerSalida(hijo);
    proceso_ = nullptr;
    hijo->deleteLater();
    // An exit before the service answered ends the start at once.
    if (arranque_ && !enDocker_) terminarArranque(falloSalida());
}

void Procesador::guardar(QStringDecoder& decodificador, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    salida_ += decodificador.decode(bytes);
    // Cuts in jumps and not at each chunk: at 8010 characters `desde` is 4010 and the last 4000
    // stay, which leaves room for 4000 more before the next cut.
    if (salida_.size() > 8000) {
        qsizetype desde = salida_.size() - 4000;
        // Never keep half of a surrogate pair.
        if (salida_.at(desde).isLowSurrogate()) ++desde;
        salida_ = salida_.mid(desde);
    }
}

std::exception_ptr Procesador::falloSalida() const {
    QString texto = salida_.trimmed();
    // Only the tail goes into the message, since Python prints the error itself at the end of a
    // traceback: of 1000 characters, those from 400 on are kept.
    if (texto.size() > 600) {
        qsizetype desde = texto.size() - 600;
        if (texto.at(desde).isLowSurrogate()) ++desde;
        texto = texto.mid(desde);
    }
    const auto& t = l10n::tr();
    return std::make_exception_ptr(ErrorProcesado(
        texto.isEmpty() ? t.procesadoCerroArrancar() : t.procesadoCerroArrancarSalida(texto)));
}

void Procesador::arrancarContenedor(quint64 generacion) {
    // From here on a missing child does not mean a dead service: `intentar` and `alSalirHijo` look
    // at this flag, and `parar` removes the container because of it.
    enDocker_ = true;
    const QString n = QString::number(puerto_);
    // The key goes by name only: its value reaches docker through the
    // environment, since a command line is readable by every local user.
    const QStringList argumentos{
        QStringLiteral("run"),
        QStringLiteral("-d"),
        QStringLiteral("--name"),
        QString::fromLatin1(kContenedor),
        QStringLiteral("--gpus"),
        QStringLiteral("all"),
        QStringLiteral("-p"),
        QStringLiteral("127.0.0.1:") + n + QLatin1Char(':') + n,
        QStringLiteral("-e"),
        QStringLiteral("TORCH_HOME=/modelos"),
        QStringLiteral("-e"),
        QStringLiteral("CLAVE_SERVICIO"),
        QStringLiteral("-v"),
        QStringLiteral("mirelda_modelos:/modelos"),
        QStringLiteral("-v"),
        datos_ + QStringLiteral(":/datos"),
        QStringLiteral("--entrypoint"),
        QStringLiteral("uvicorn"),
        QStringLiteral("velisto-procesar"),
        QStringLiteral("paquete.servicio:app"),
        QStringLiteral("--host"),
        QStringLiteral("0.0.0.0"),
        QStringLiteral("--port"),
        n,
    };
    // A container left under the same name would make `run` fail. The outcome is ignored: there
    // may be nothing to remove, and a missing docker command shows again in the `run` that
    // follows.
    QFuture<int> quitar = docker(
        {QStringLiteral("rm"), QStringLiteral("-f"), QString::fromLatin1(kContenedor)}, false);
    futuro::alTerminar(quitar, this, [this, generacion, argumentos](QFuture<int>) {
        if (!arrancando(generacion)) return;
        // The continuation holds a share of this string, which keeps it alive while `docker`
        // writes through the bare pointer.
        auto error = std::make_shared<QString>();
        QFuture<int> correr = docker(argumentos, true, error.get());
        futuro::alTerminar(correr, this, [this, generacion, error](QFuture<int> hecho) {
            if (!arrancando(generacion)) return;
            // Looked at before `result()`, which would rethrow a failed future's exception inside
            // this callback.
            if (auto fallo = falloTerminado(hecho)) return terminarArranque(fallo);
            if (hecho.result() != 0)
                return terminarArranque(std::make_exception_ptr(
                    ErrorProcesado(l10n::tr().noPudoArrancarProcesado(error->trimmed()))));
            // With `-d` docker returns once the container has started, so exit code 0 does not yet
            // mean that the service answers.
            esperarListo(generacion);
        });
    });
}

// Runs one docker command and answers its exit code, or -1 after a crash. A nonzero code is a
// result for the caller to judge; the future fails when the command is not found or cannot be
// started. `error` may be null; otherwise it must stay valid until the command ends, and it
// receives the error output before the future finishes.
QFuture<int> Procesador::docker(const QStringList& argumentos, bool conClave, QString* error) {
    const QString programa = QStandardPaths::findExecutable(QStringLiteral("docker"));
    if (programa.isEmpty())
        return futuro::fallido<int>(std::make_exception_ptr(
            std::runtime_error("docker: the command was not found on PATH")));
    auto promesa = futuro::promesa<int>();
    auto* c = new QProcess(this);
    c->setProgram(programa);
    c->setArguments(argumentos);
    if (conClave) {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("CLAVE_SERVICIO"), clave_);
        c->setProcessEnvironment(entorno);
    }
    c->setStandardInputFile(QProcess::nullDevice());
    c->setStandardOutputFile(QProcess::nullDevice());
    QPointer<QProcess> vigilado(c);
    comandos_.push_back(vigilado);
    // Entries turn null when their process object is deleted; dropping them here keeps the list
    // from growing with each command.
    std::erase_if(comandos_, [](const QPointer<QProcess>& p) { return p.isNull(); });
    auto decodificador = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
    auto texto = std::make_shared<QString>();
    connect(c, &QProcess::readyReadStandardError, this, [c, decodificador, texto] {
        *texto += decodificador->decode(c->readAllStandardError());
    });
    connect(c, &QProcess::finished, this,
            [c, promesa, error, decodificador, texto](int codigo, QProcess::ExitStatus estado) {
                *texto += decodificador->decode(c->readAllStandardError());
                if (error) *error = *texto;
                c->deleteLater();
                promesa->addResult(estado == QProcess::NormalExit ? codigo : -1);
                promesa->finish();
            });
    connect(c, &QProcess::errorOccurred, this, [c, promesa](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        c->deleteLater();
        futuro::fallar(*promesa, std::make_exception_ptr(std::runtime_error(
                                     ("docker: " + c->errorString()).toStdString())));
    });
    Plataforma::prepararGrupo(*c);
    c->start();
    return promesa->future();
}

void Procesador::esperarListo(quint64 generacion) {
    // One deadline serves all attempts. It is set after the launch, so the time spent ending an
    // old child or removing a container does not count.
    limite_ = Reloj::now() + opciones_.plazoArranque;
    intentar(generacion);
}

// Makes one attempt and schedules the next only after this one has failed, so requests do not pile
// up. It settles the start with success as soon as `estado()` finishes without a failure.
void Procesador::intentar(quint64 generacion) {
    if (!arrancando(generacion)) return;
    if (Reloj::now() >= limite_)
        return terminarArranque(
            std::make_exception_ptr(ErrorProcesado(l10n::tr().procesadoNoResponde())));
    futuro::alTerminar(estado(), this, [this, generacion](QFuture<Json> hecho) {
        if (!arrancando(generacion)) return;
        if (!falloTerminado(hecho)) return terminarArranque(nullptr);
        // In container mode an exited container is not seen: the wait runs on.
        if (!enDocker_ && !proceso_) return terminarArranque(falloSalida());
        QTimer::singleShot(opciones_.pausa, this, [this, generacion] { intentar(generacion); });
    });
}

QFuture<void> Procesador::terminarHijo() {
    QPointer<QProcess> hijo = proceso_;
    // Cleared before the kill, so that `alSalirHijo` does not recognise the child and its wanted
    // exit is not reported as a failed start.
    proceso_ = nullptr;
    if (!hijo || hijo->state() == QProcess::NotRunning) {
        if (hijo) hijo->deleteLater();
        return QtFuture::makeReadyFuture();
    }
    auto promesa = futuro::promesa<void>();
    // Called by `finished` and by the timer; whichever comes second finds the promise finished and
    // does nothing.
    auto terminar = [promesa, hijo] {
        if (promesa->future().isFinished()) return;
        promesa->finish();
        if (hijo) hijo->deleteLater();
    };
    connect(hijo, &QProcess::finished, this, terminar);
    // A child that does not go within the limit is left to the system; the
    // stop must not hang the shut-down.
    QTimer::singleShot(opciones_.esperaParar, this, [terminar, hijo] {
        if (hijo && hijo->state() != QProcess::NotRunning)
            qCWarning(lcVelisto) << "procesador: the service did not exit in time";
        terminar();
    });
    // Comes last, when the slot and the timer are in place, so the exit cannot be missed.
    Plataforma::matarGrupo(*hijo);
    return promesa->future();
}

// The number is raised first, so that callbacks set off by the steps below find their start out of
// date. The returned future finishes after the child and, in container mode, after the attempt to
// remove the container.
QFuture<void> Procesador::parar() {
    generacion_++;
    // A start still waiting ends now; nothing of it continues.
    if (arranque_)
        terminarArranque(
            std::make_exception_ptr(ErrorProcesado(l10n::tr().procesadoCerroArrancar())));
    // Runs before the `rm` below is started, which therefore is not among the commands killed
    // here.
    for (const auto& c : comandos_)
        if (c) Plataforma::matarGrupo(*c);
    QFuture<void> hijo = terminarHijo();
    if (!enDocker_) return hijo;

    auto promesa = futuro::promesa<void>();
    futuro::alTerminar(hijo, this, [this, promesa](QFuture<void>) {
        QFuture<int> quitar = docker(
            {QStringLiteral("rm"), QStringLiteral("-f"), QString::fromLatin1(kContenedor)}, false);
        // Reached from the end of `rm` and from the timer. A failed `rm` ends the stop as well, so
        // the caller waits about `esperaParar` at most once the child is dealt with.
        auto fin = [promesa] {
            if (!promesa->future().isFinished()) promesa->finish();
        };
        futuro::alTerminar(quitar, this, [fin](QFuture<int>) { fin(); });
        QTimer::singleShot(opciones_.esperaParar, this, fin);
    });
    return promesa->future();
}
