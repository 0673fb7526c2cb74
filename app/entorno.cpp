/*
 * Holds the application's shared state and services, most of which are built the first time they
 * are asked for, and shuts them down in a fixed order. Screens reach it through the EntornoScope
 * above them and learn of changes from the signal that avisar() emits. Work that takes time comes
 * back as futures whose continuations are tied to this object. Once cerrar() has set cerrado_, the
 * processing service is refused and an engine or upload queue asked for late comes out inert.
 */
#include "entorno.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaMethod>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "comun/carpetas.h"
#include "comun/futuro.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"
#include "nube/proceso_nube.h"
#include "servicios_locales.h"

namespace {

// Logs the failure of one shut-down step; a failing step must not keep the
// later ones (nor the window's close) from happening.
void anotarFallo(const char* paso, const std::exception_ptr& fallo) {
    try {
        // Rethrowing is how the content of an exception_ptr can be told apart by type.
        std::rethrow_exception(fallo);
    } catch (const std::exception& e) {
        qWarning().noquote() << "entorno: shut-down step" << paso << "failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "entorno: shut-down step" << paso << "failed";
    }
}

// The failure a finished future carries, if any.
std::exception_ptr falloDe(QFuture<void> f) {
    try {
        f.waitForFinished();  // rethrows a stored exception
    } catch (...) {
        return std::current_exception();
    }
    // A cancelled future may hold no exception, so the wait above returns normally; without this
    // check the step would pass for a success.
    if (f.isCanceled()) {
        return std::make_exception_ptr(std::runtime_error("cancelled"));
    }
    return nullptr;
}

// The set-up screen's view of the environment: the pending processing
// update. (The processing service and jobs join here with local processing.)
class ServiciosEntorno : public ServiciosLocales {
  public:
    explicit ServiciosEntorno(Entorno& e) : ServiciosLocales(e), e_(e) {}
    std::optional<Manifiesto> manifiestoOfrecido() const override {
        return e_.novedades() ? e_.novedades()->manifiesto : std::nullopt;
    }
    void soltarManifiesto() override {
        if (!e_.novedades()) return;
        // Works on a copy and publishes it through ponerNovedades(), so listeners hear of the
        // change. If an application update is also pending it stays; otherwise nothing is left to
        // offer and the whole value becomes empty.
        Novedades n = *e_.novedades();
        n.manifiesto.reset();
        e_.ponerNovedades(n.app ? std::optional<Novedades>(n) : std::nullopt);
    }

  private:
    Entorno& e_;
};

}  // namespace

// One stage of the shut-down. The name is used in the log; correr returns a finished future when
// its work is done within the call, and correrPasos() goes on only when that future is over.
struct Entorno::Paso {
    const char* nombre;
    std::function<QFuture<void>()> correr;
};

Entorno::Entorno(OpcionesEntorno opciones, QObject* padre)
    : QObject(padre),
      opciones_(opciones),
      biblioteca_(Biblioteca::porDefecto()),
      componentes_(Componentes::carpetaLocalPorDefecto()),
      serviciosPreparar_(std::make_unique<ServiciosEntorno>(*this)),
      actualizaciones_(std::make_unique<Actualizaciones>(componentes_)) {
    salirDelProceso = [](int codigo) { QCoreApplication::exit(codigo); };
    componentes_.alParar = [this] { return pararProcesado(); };
    encolarSubida = [this](const Cancion& c) { subidas().encolar(c.id()); };
}

void Entorno::ponerNovedades(std::optional<Novedades> n) {
    novedades_ = std::move(n);
    avisar();
}

// Starts a check and answers through a promise of its own, because a failure means different
// things to the two kinds of caller. A manual check passes the failure on; an automatic one gets
// an empty result. In both cases the news already held stays as it was.
QFuture<std::optional<Novedades>> Entorno::comprobarActualizaciones(bool manual) {
    auto promesa = futuro::promesa<std::optional<Novedades>>();
    futuro::alTerminar(actualizaciones_->comprobar(), this,
                       [this, promesa, manual](QFuture<Novedades> f) {
                           if (auto fallo = futuro::falloDe(f)) {
                               if (manual) {
                                   futuro::fallar(*promesa, fallo);
                               } else {
                                   promesa->addResult(std::nullopt);
                                   promesa->finish();
                               }
                               return;
                           }
                           const Novedades n = f.result();
                           // Stored and announced before the promise finishes, so whoever waits on
                           // the future finds novedades_ already up to date.
                           ponerNovedades(n);
                           promesa->addResult(n);
                           promesa->finish();
                       });
    return promesa->future();
}

// Gives the pending news minus the version the user chose to skip. It filters a copy, so
// novedades_ keeps the full news and a change of the setting shows at the next call.
std::optional<Novedades> Entorno::avisos() {
    if (!novedades_) return std::nullopt;
    Novedades n = *novedades_;
    const std::optional<QString>& omitida = ajustes().omitida;
    if (omitida && n.app && n.app->version == *omitida) n.app.reset();
    // One setting serves both kinds of update, and the prefix tells them apart: "procesado-1.2"
    // hides processing version 1.2 but not application version 1.2.
    if (omitida && n.manifiesto && QStringLiteral("procesado-") + n.manifiesto->version == *omitida)
        n.manifiesto.reset();
    if (!n.app && !n.manifiesto) return std::nullopt;
    return n;
}

void Entorno::instalarActualizacion(const QString& archivo) {
    Actualizaciones::lanzar(archivo);  // throws before anything is closed
    // The exit waits for the whole shut-down. The result is not looked at, since correrPasos()
    // logs failed steps and finishes the future all the same.
    futuro::alTerminar(cerrar(), this, [this](QFuture<void>) {
        if (salirDelProceso) salirDelProceso(0);
    });
}

SubidaTemas& Entorno::subidas() {
    if (!subidas_) {
        subidas_ =
            std::make_unique<SubidaTemas>(biblioteca_, QStringLiteral(VELISTO_URL_SUBIDAS),
                                          [this] { return !usaNube() && ajustes().subirTemas; });
        // A queue first asked for after the shut-down missed its closing step, so it is closed as
        // soon as it is made.
        if (cerrado_) subidas_->cerrar();
    }
    return *subidas_;
}

void Entorno::pasadaSubidas() {
    if (cerrado_) return;
    subidas().vaciar();
}

void Entorno::programarArranque(std::chrono::milliseconds actualizaciones,
                                std::chrono::milliseconds subida) {
    // Both timers have this object as context, so they die with it. The cerrado_ test covers the
    // other case, a shut-down that began during the wait while the object still lives.
    QTimer::singleShot(actualizaciones, this, [this] {
        if (cerrado_) return;
        vigilar("entorno: update check", [&] { comprobarActualizaciones(false); });
    });
    QTimer::singleShot(subida, this, [this] {
        if (cerrado_) return;
        vigilar("entorno: upload pass", [&] { pasadaSubidas(); });
    });
}

Entorno::~Entorno() = default;

// Reads the file on the first call and then hands out the same object. Changes made through the
// reference stay in memory until guardarAjustes() writes them.
Ajustes& Entorno::ajustes() {
    if (!ajustes_) {
        ajustes_ = Ajustes::leer(rutaAjustes(carpetaDatos()));
        // The defaults stand in for every setting (the voice profile, the
        // set-up done): the user must learn why.
        if (ajustes_->ilegible) avisarUsuario([] { return l10n::tr().ajustesIlegibles(); });
    }
    return *ajustes_;
}

void Entorno::guardarAjustes() {
    ajustes().guardar(rutaAjustes(carpetaDatos()));
    avisar();
}

Nucleo& Entorno::nucleo() {
    if (!nucleo_) {
        // After the shut-down nothing may make (or reach) an engine.
        if (cerrado_) {
            // Kept like a real engine, so later calls return this same one and callers need no
            // null check.
            nucleo_ = Nucleo::sinMotor();
            return *nucleo_;
        }
        std::unique_ptr<Nucleo> n = Nucleo::crear(opciones_.audioNulo);
        // A device that did not open still gives an engine (that does not
        // play); its text is all the user will learn of why.
        if (const QString texto = n->ultimoError(); !texto.isEmpty()) avisoAudio_ = texto;
        n->formantes();
        // Stored last: if a step above throws, nucleo_ stays empty and the next call tries again.
        nucleo_ = std::move(n);
    }
    return *nucleo_;
}

Historial& Entorno::historial() {
    if (!historial_) {
        historial_ = Historial::en(carpetaDatos());
        // The notice is queued as a function, so its wording is looked up when tomarAvisos() runs
        // it, not when the save fails.
        historial_->alFallarGuardado([this](const QString& mensaje) {
            avisarUsuario([mensaje] { return l10n::tr().noPudoGuardarHistorial(mensaje); });
        });
        if (historial_->ilegible()) {
            // Counted now and captured by value, since attempts added before the notice is shown
            // would change the number.
            const int recuperados = static_cast<int>(historial_->intentos().size());
            avisarUsuario([recuperados] { return l10n::tr().historialRecuperado(recuperados); });
        }
    }
    return *historial_;
}

bool Entorno::microPorRed() const {
    return receptor_ && receptor_->conectado();
}

// There are two separate delays, one for the phone microphone over the network and one for the
// local one. Which of them is read, here and in fijarLatencia(), depends on whether a phone is
// connected at that moment.
std::optional<double> Entorno::latencia() {
    return microPorRed() ? ajustes().latenciaRedS : ajustes().latenciaS;
}

// Changes the setting in memory only; the caller has to call guardarAjustes() to keep it.
void Entorno::fijarLatencia(std::optional<double> segundos) {
    if (microPorRed()) {
        ajustes().latenciaRedS = segundos;
    } else {
        ajustes().latenciaS = segundos;
    }
}

bool Entorno::usaNube() {
    // Only the exact value "1" turns the cloud on; "true" or an unset variable leaves it off. It
    // is read at each call.
    return qEnvironmentVariable("VELISTO_USAR_NUBE") == QLatin1String("1");
}

void Entorno::ponerReceptor(std::unique_ptr<ReceptorRemoto> receptor) {
    // A second receiver would destroy the first one while others may be using it, so it is
    // refused.
    if (receptor_) throw std::logic_error("the phone-microphone receiver is already set");
    receptor_ = std::move(receptor);
    connect(receptor_.get(), &ReceptorRemoto::cambiado, this, [this] { avisar(); });
}

std::vector<Cancion> Entorno::canciones() const {
    return biblioteca_.canciones();
}

void Entorno::soltarPistas() {
    // Tests the pointer instead of calling nucleo(), which would build an engine just to close its
    // tracks.
    if (!nucleo_) return;
    nucleo_->pausar();
    for (int pista = 0; pista < 3; ++pista) nucleo_->cerrarPista(pista);
}

void Entorno::borrarCancion(const Cancion& cancion) {
    // The engine may have this song's files open, so its tracks are closed before the files are
    // deleted.
    soltarPistas();
    biblioteca_.borrar(cancion);
    avisar();
}

QString Entorno::carpetaModelos() const {
    if (qEnvironmentVariableIsSet("VELISTO_MODELOS"))
        return qEnvironmentVariable("VELISTO_MODELOS");
    return QDir(componentes_.carpeta()).filePath(QStringLiteral("modelos"));
}

// Gives the running processing service, starting it if needed. Callers that arrive during a start
// share it through arranque_, and each gets a promise of its own that yields the supervisor or the
// start's failure. After a failed start arranque_ is emptied, so the next call starts the same
// supervisor again.
QFuture<std::shared_ptr<Procesador>> Entorno::procesado() {
    if (cerrado_)
        return futuro::fallido<std::shared_ptr<Procesador>>(
            std::make_exception_ptr(std::logic_error("the application is closing")));
    if (!procesador_) {
        procesador_ = std::make_shared<Procesador>(
            QDir(componentes_.carpeta()).filePath(QStringLiteral("servicio")),
            componentes_.carpetaProcesado(), carpetaModelos(), opciones_.procesado);
    }
    std::shared_ptr<Procesador> p = procesador_;
    if (!arranque_) {
        QFuture<void> f = p->arrancar();
        arranque_ = f;
        // Weak, so that this continuation does not itself keep a stopped supervisor alive.
        // Comparing it with procesador_ keeps a late failure of an old supervisor from wiping the
        // start of its successor.
        std::weak_ptr<Procesador> debil = p;
        futuro::alTerminar(f, this, [this, debil](QFuture<void> hecho) {
            // Only the start of the supervisor still held is forgotten.
            if (futuro::falloDe(hecho) && procesador_ && procesador_ == debil.lock())
                arranque_.reset();
        });
    }
    auto promesa = futuro::promesa<std::shared_ptr<Procesador>>();
    futuro::alTerminar(*arranque_, this, [promesa, p](QFuture<void> hecho) {
        if (auto fallo = futuro::falloDe(hecho)) return futuro::fallar(*promesa, fallo);
        promesa->addResult(p);
        promesa->finish();
    });
    return promesa->future();
}

QFuture<void> Entorno::pararProcesado() {
    // The members are emptied before the stop begins, so a call to procesado() meanwhile makes a
    // new supervisor instead of getting the one that is going away.
    std::shared_ptr<Procesador> p = std::move(procesador_);
    procesador_.reset();
    arranque_.reset();
    if (!p) return QtFuture::makeReadyFuture();
    auto promesa = futuro::promesa<void>();
    // `p` rides along until its stop is over; jobs may still hold it.
    futuro::alTerminar(p->parar(), this, [promesa, p](QFuture<void>) { promesa->finish(); });
    return promesa->future();
}

// Puts a job in the list and announces it before any work starts, so screens can show it at once.
// It then goes to the cloud or to the local path. Either way the work gets its access to this
// object as a set of callbacks.
void Entorno::procesar(const QString& archivo, const QString& titulo,
                       const std::optional<QString>& artista,
                       const std::optional<QString>& idioma) {
    auto trabajo = std::make_shared<Trabajo>();
    trabajo->titulo = titulo;
    trabajos_.push_back(trabajo);
    avisar();
    TrabajoLocal::Datos datos{archivo, titulo, artista, idioma};
    if (usaNube()) {
        // When set, this function takes the place of the built-in cloud path.
        if (procesarEnNube)
            procesarEnNube(trabajo, std::move(datos));
        else
            _procesarNube(trabajo, std::move(datos));
        return;
    }
    EntornoTrabajo e;
    e.procesado = [this] { return procesado(); };
    e.importar = [this](const QString& ruta) {
        // A song loaded in the engine keeps its stems open.
        soltarPistas();
        return biblioteca_.importar(ruta);
    };
    e.encolar = [this](const Cancion& c) {
        if (encolarSubida) encolarSubida(c);
    };
    // Hands over the current value of preguntarIdioma at each call, so a screen may set it after
    // the job has begun.
    e.pregunta = [this] { return preguntarIdioma; };
    e.avisar = [this] { avisar(); };
    // Removes the job without announcing it; avisar is a separate callback, unlike in
    // quitarTrabajo(), which does both.
    e.quitar = [this](const std::shared_ptr<Trabajo>& t) { std::erase(trabajos_, t); };
    TrabajoLocal::correr(trabajo, std::move(datos), std::move(e), this);
}

Nube& Entorno::nube() {
    // The server variable is read when the client is built; a later change of it has no effect on
    // this object.
    if (!nube_)
        nube_ = std::make_unique<Nube>(qEnvironmentVariable("VELISTO_SERVIDOR"), carpetaDatos(),
                                       opciones_.nube);
    return *nube_;
}

void Entorno::_procesarNube(std::shared_ptr<Trabajo> trabajo, TrabajoLocal::Datos datos) {
    EntornoNube e;
    e.nube = &nube();
    e.duracion = [](const QString& ruta) { return Nucleo::duracionArchivo(ruta); };
    e.importar = [this](const QString& ruta) {
        // As on the local path, the engine lets go of its tracks before the import.
        soltarPistas();
        return biblioteca_.importar(ruta);
    };
    e.avisar = [this] { avisar(); };
    e.quitar = [this](const std::shared_ptr<Trabajo>& t) { std::erase(trabajos_, t); };
    ProcesoNube::correr(std::move(trabajo), std::move(datos), std::move(e), this);
}

void Entorno::quitarTrabajo(const std::shared_ptr<Trabajo>& trabajo) {
    std::erase(trabajos_, trabajo);
    avisar();
}

void Entorno::avisar() {
    // Listeners are slots of screens; none may let an exception into Qt's
    // signal machinery, and one that does must not stop the others' caller.
    try {
        Q_EMIT cambiado();
    } catch (const std::exception& e) {
        qWarning().noquote() << "entorno: a listener failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "entorno: a listener failed";
    }
}

// Queues a function instead of a finished text, then signals. The notice stays in avisos_ until
// tomarAvisos() takes it, so one raised before a screen listens is not lost.
void Entorno::avisarUsuario(std::function<QString()> texto) {
    avisos_.push_back(std::move(texto));
    Q_EMIT avisoUsuario();
}

std::vector<QString> Entorno::tomarAvisos() {
    std::vector<QString> textos;
    // The list is emptied before the first text is built, so each notice is given once and one
    // added meanwhile stays for the next call.
    for (const auto& t : std::exchange(avisos_, {})) textos.push_back(t());
    return textos;
}

// Opens or closes the TV server within the call, so the returned future is already finished and
// only carries success or the exception. Switching off when no server was ever made does not
// create one.
QFuture<void> Entorno::servirTele(bool activo) {
    QPromise<void> p;
    p.start();
    try {
        if (activo) {
            if (!tele_) {
                // The song list is kept until the library changes.
                OpcionesTele o = opciones_.tele;
                // A version function already given in the options is kept; the library's own is
                // the default.
                if (!o.versionCanciones) o.versionCanciones = &Biblioteca::version;
                tele_ = std::make_unique<ServidorTele>([this] { return canciones(); },
                                                       carpetaDatos(), std::move(o));
                connect(tele_.get(), &ServidorTele::cambiado, this, [this] { avisar(); });
            }
            tele_->abrir();
        } else if (tele_) {
            tele_->cerrar();
        }
        // Reached only if opening or closing did not throw, so a failed switch leaves the setting
        // alone. The comparison avoids a write to disk and an announcement when nothing changed.
        if (ajustes().servirTele != activo) {
            ajustes().servirTele = activo;
            guardarAjustes();
        }
    } catch (...) {
        p.setException(std::current_exception());
    }
    p.finish();
    return p.future();
}

void Entorno::arrancarTele() {
    if (usaNube() || !ajustes().servirTele) return;
    // In the background: start-up does not wait, and a failure only logs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QFuture<void> f = servirTele(true);
            try {
                // Does not block, as servirTele() returns a finished future; the call is there to
                // rethrow a stored failure.
                f.waitForFinished();
            } catch (const std::exception& e) {
                qWarning().noquote() << "entorno: TV serving did not start:" << e.what();
            } catch (...) {
                qWarning().noquote() << "entorno: TV serving did not start";
            }
        },
        Qt::QueuedConnection);
}

// The function is called during the shut-down, not now, so it can gather whatever work is still
// running then. One added after the "trabajos" step has run is not called.
void Entorno::esperarAlCerrar(std::function<QFuture<void>()> espera) {
    esperas_.push_back(std::move(espera));
}

// Starts the shut-down once; further calls get the same future. That future is stored before the
// first step runs, so a slot of cerrando() that calls back here does not start a second round.
QFuture<void> Entorno::cerrar() {
    if (cierre_) return *cierre_;
    cerrado_ = true;
    promesaCierre_ = std::make_shared<QPromise<void>>();
    promesaCierre_->start();
    cierre_ = promesaCierre_->future();

    // In this order. Services that later join the environment (upload
    // queue, TV server, processing service) take their places before the
    // receiver.
    auto pasos = std::make_shared<std::vector<Paso>>(std::vector<Paso>{
        {"tickers",
         [this] {
             // Slots on this thread run inside the emit, so screens have stopped their frames
             // before any service goes away.
             Q_EMIT cerrando();
             return QtFuture::makeReadyFuture();
         }},
        {"subidas",
         [this] {
             if (subidas_) subidas_->cerrar();
             return QtFuture::makeReadyFuture();
         }},
        {"tele",
         [this] {
             if (tele_) tele_->cerrar();
             return QtFuture::makeReadyFuture();
         }},
        // Its child and whatever that started must not outlive us.
        {"procesado", [this] { return pararProcesado(); }},
        {"receptor",
         [this] { return receptor_ ? receptor_->cerrar() : QtFuture::makeReadyFuture(); }},
        // After the processing service, before the engine: downloads
        // dropped, tar killed; the installed program stays as it was.
        {"instalacion",
         [this] {
             componentes_.cancelar();
             return QtFuture::makeReadyFuture();
         }},
        // Mixes still rendering on a worker use the core library.
        {"trabajos",
         [this] {
             QList<QFuture<void>> fs;
             // The functions are all called first and waited for together, so the step lasts as
             // long as the slowest of them. If one throws, the rest of this step is skipped and
             // correrPasos() logs it.
             for (const auto& espera : esperas_) fs.append(espera());
             if (fs.isEmpty()) return QtFuture::makeReadyFuture();
             return QtFuture::whenAll(fs.begin(), fs.end()).then([](const QList<QFuture<void>>&) {
             });
         }},
        // Whatever the screens stored last reaches the disk before the
        // process ends.
        {"historial",
         [this] {
             return historial_ ? historial_->escrituraPendiente() : QtFuture::makeReadyFuture();
         }},
        {"nucleo",
         [this] {
             if (nucleo_) nucleo_->destruir();
             return QtFuture::makeReadyFuture();
         }},
    });
    correrPasos(pasos, 0);
    return *cierre_;
}

// Runs the steps from index desde, one after the other. Finished futures are handled in the loop;
// at the first unfinished one it returns, and a continuation calls it again with the next index.
// If step 3 is still running, the call resumes at 4. The shared vector lives in that continuation,
// so the steps outlast cerrar().
void Entorno::correrPasos(std::shared_ptr<std::vector<Paso>> pasos, size_t desde) {
    for (size_t i = desde; i < pasos->size(); ++i) {
        const Paso& paso = (*pasos)[i];
        QFuture<void> f;
        try {
            f = paso.correr();
        } catch (...) {
            // A step that throws instead of returning a future has nothing to wait for, so the
            // loop moves on.
            anotarFallo(paso.nombre, std::current_exception());
            continue;
        }
        if (!f.isFinished()) {
            // Resume on this thread once the step completes; the
            // continuation itself never throws.
            f.then(this, [this, pasos, i](QFuture<void> hecho) {
                if (auto fallo = falloDe(hecho)) anotarFallo((*pasos)[i].nombre, fallo);
                correrPasos(pasos, i + 1);
            });
            return;
        }
        if (auto fallo = falloDe(f)) anotarFallo(paso.nombre, fallo);
    }
    // Reached after the last step, on whichever call got that far. It reports success even if
    // steps failed; those failures are in the log only.
    promesaCierre_->finish();
}

EntornoScope::EntornoScope(Entorno& entorno, QWidget* padre) : QWidget(padre), entorno_(entorno) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
}

void EntornoScope::ponerHijo(QWidget* hijo) {
    // The layout makes this widget the child's parent, which is what lets de() climb up to it.
    layout()->addWidget(hijo);
}

// Climbs from the widget itself to its ancestors and takes the nearest scope. A null widget, or
// one not yet placed under a scope, ends in the exception, so it cannot be used before the widget
// has its parent.
Entorno& EntornoScope::de(QWidget* contexto) {
    for (QWidget* w = contexto; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<EntornoScope*>(w)) return scope->entorno();
    }
    throw std::logic_error("EntornoScope::de: no environment above this widget");
}

// Formats seconds as minutes and two-digit seconds, cutting fractions: 75.9 gives "1:15". There is
// no hour field, so 3725 gives "62:05".
QString formatoTiempo(double segundos) {
    // Beyond 2^53 a double holds no whole seconds any more, and the cast to
    // an integer would be undefined for infinities and NaN.
    constexpr double kMaximo = 9007199254740992.0;
    // Written as negated comparisons because NaN fails every comparison and so ends up as 0 here,
    // like negative and too large values.
    if (!(segundos >= 0) || !(segundos <= kMaximo)) segundos = 0;
    const auto total = static_cast<long long>(segundos);
    const long long minutos = total / 60;
    const long long resto = static_cast<long long>(std::floor(std::fmod(segundos, 60.0)));
    return QString::number(minutos) + QLatin1Char(':') +
           QStringLiteral("%1").arg(resto, 2, 10, QLatin1Char('0'));
}

// Pairs each language code with its name in the interface language of the moment, so the list has
// to be asked for again after that language changes.
std::vector<std::pair<QString, QString>> idiomas() {
    const l10n::AppLocalizations& t = l10n::tr();
    return {
        {QStringLiteral("es"), t.espanol()},   {QStringLiteral("en"), t.ingles()},
        {QStringLiteral("pt"), t.portugues()}, {QStringLiteral("fr"), t.frances()},
        {QStringLiteral("it"), t.italiano()},  {QStringLiteral("de"), t.aleman()},
        {QStringLiteral("ca"), t.catalan()},   {QStringLiteral("gl"), t.gallego()},
        {QStringLiteral("eu"), t.euskera()},
    };
}
