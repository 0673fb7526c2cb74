/*
 * Guides the user through two steps, first the processing program and then its models, and keeps a
 * phase, a progress and a text for each. Every operation changes those fields and calls pintar,
 * which derives the whole screen from them. The first show starts comprobar; once the program is
 * ready comprobarModelos follows, and a running model download is then polled by a timer. Requests
 * finish asynchronously, so their continuations check cerrada_ first and send failures to
 * fallaPrograma or fallaModelos.
 */
#include "pantallas/preparar/pantalla_preparar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>

#include "comun/aviso.h"
#include "comun/barra_superior.h"
#include "comun/boton_escena.h"
#include "comun/errores.h"
#include "comun/escena.h"
#include "comun/futuro.h"
#include "comun/iconos.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "preparar/componentes.h"
#include "preparar/servicios_preparar.h"

namespace {

constexpr int kAnchoMaximo = 680;
constexpr int kSondeoMs = 1000;

// Reads a number leniently: a missing key or a value of another type gives 0, and a fraction is
// cut off, so 1234.9 becomes 1234.
qint64 enteroDe(const Json& j, const char* clave) {
    const auto it = j.find(clave);
    if (it == j.end() || !it->is_number()) return 0;
    return it->is_number_float() ? static_cast<qint64>(it->get<double>()) : it->get<qint64>();
}

// Only a JSON true counts. A missing key, null, the number 1 or the text \"true\" all give false.
bool verdad(const Json& j, const char* clave) {
    const auto it = j.find(clave);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

PantallaPreparar::PantallaPreparar(bool primeraVez, QWidget* padre)
    : Pantalla(padre), primeraVez_(primeraVez) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    barra_ = new BarraSuperior(this);
    // The first-start form has no way back but its own buttons.
    barra_->atras()->setVisible(!primeraVez_);
    capa->addWidget(barra_);

    auto* desplazamiento = new QScrollArea(this);
    desplazamiento->setWidgetResizable(true);
    desplazamiento->setFrameShape(QFrame::NoFrame);
    capa->addWidget(desplazamiento, 1);
    auto* lienzo = new QWidget;
    lienzo->setAutoFillBackground(false);
    desplazamiento->setWidget(lienzo);
    auto* centrar = new QHBoxLayout(lienzo);
    centrar->setContentsMargins(24, 8, 24, 24);
    auto* columna = new QWidget(lienzo);
    columna->setMaximumWidth(kAnchoMaximo);
    centrar->addStretch(1);
    // The weight of 100 against 1 gives the column nearly all the width until it reaches its
    // maximum; beyond that the two stretches share the rest and keep it centred.
    centrar->addWidget(columna, 100);
    centrar->addStretch(1);
    auto* v = new QVBoxLayout(columna);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);

    explicacion_ = new QLabel(columna);
    explicacion_->setTextFormat(Qt::PlainText);
    explicacion_->setWordWrap(true);
    explicacion_->setFont(Escena::estilo(Escena::RolTexto::cuerpoGrande).fuente);
    explicacion_->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(Escena::color::sobreVariante).name()));
    v->addWidget(explicacion_);

    programa_ = new TarjetaPaso(1, columna);
    programa_->setObjectName(QStringLiteral("pasoPrograma"));
    modelos_ = new TarjetaPaso(2, columna);
    modelos_->setObjectName(QStringLiteral("pasoModelos"));
    v->addWidget(programa_);
    v->addWidget(modelos_);
    connect(programa_, &TarjetaPaso::accion, this,
            [this] { vigilar("preparar.programa", [&] { descargarPrograma(); }); });
    connect(modelos_, &TarjetaPaso::accion, this,
            [this] { vigilar("preparar.modelos", [&] { descargarModelos(); }); });

    avisoGpu_ = new QLabel(columna);
    avisoGpu_->setTextFormat(Qt::PlainText);
    avisoGpu_->setWordWrap(true);
    avisoGpu_->setFont(Escena::estilo(Escena::RolTexto::cuerpoMedio).fuente);
    avisoGpu_->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(Escena::color::error).name()));
    v->addWidget(avisoGpu_);

    auto* botones = new QHBoxLayout;
    botones->setSpacing(12);
    botones->addStretch(1);
    botonTexto_ = new QPushButton(columna);
    botonTexto_->setObjectName(QStringLiteral("botonTexto"));
    botonTexto_->setProperty("variante", QStringLiteral("texto"));
    empezar_ = new BotonEscena(QIcon(), QString(), false, columna);
    empezar_->setObjectName(QStringLiteral("empezar"));
    botones->addWidget(botonTexto_);
    botones->addWidget(empezar_);
    v->addLayout(botones);
    v->addStretch(1);
    connect(botonTexto_, &QPushButton::clicked, this,
            [this] { vigilar("preparar.salir", [&] { salir(); }); });
    connect(empezar_, &QAbstractButton::clicked, this,
            [this] { vigilar("preparar.salir", [&] { salir(); }); });

    sondeo_.setInterval(kSondeoMs);
    connect(&sondeo_, &QTimer::timeout, this, [this] {
        // One request at a time: if a reply takes longer than the interval, the ticks in between
        // are skipped instead of piling up.
        if (tickEnCurso_ || cerrada_) return;
        tickEnCurso_ = true;
        QFuture<Json> f;
        try {
            f = entorno().serviciosPreparar().modelosEstado();
        } catch (...) {
            // No continuation will run for this request, so the flag has to be cleared here or
            // every later tick would be skipped.
            tickEnCurso_ = false;
            return;  // a failed tick is ignored; the timer goes on
        }
        futuro::alTerminar(f, this, [this](QFuture<Json> hecho) {
            // Cleared before the checks below, so that a failed reply does not block the next
            // tick.
            tickEnCurso_ = false;
            if (cerrada_ || futuro::falloDe(hecho)) return;
            vigilar("preparar.sondeo", [&] {
                const Json estado = hecho.result();
                mostrarModelos(estado);
                // Polling ends with the first reply that no longer reports a download, whether it
                // finished, failed or stopped. A failed request leaves the timer running.
                if (!verdad(estado, "descargando")) sondeo_.stop();
            });
        });
    });
    // The labels and buttons were created without texts; this fills them in and paints the initial
    // state.
    retraducir();
}

PantallaPreparar::~PantallaPreparar() {
    // Set first, so that anything still arriving during the teardown returns at once.
    cerrada_ = true;
    sondeo_.stop();
    // The installation goes on unobserved; a screen opened since keeps its own listener.
    if (entorno_) entorno_->componentes().quitarAvance(this);
}

Entorno& PantallaPreparar::entorno() {
    // Looked up once and then kept. The destructor uses the stored pointer, which is null if the
    // environment was never needed, and so makes no lookup while the widget is being taken down.
    if (!entorno_) entorno_ = Pantalla::entorno();
    if (!entorno_) throw std::logic_error("set-up screen outside an environment");
    return *entorno_;
}

void PantallaPreparar::showEvent(QShowEvent* e) {
    Pantalla::showEvent(e);
    // The screen is shown again whenever it comes back into view; the check runs only the first
    // time.
    if (abierta_) return;
    abierta_ = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { vigilar("preparar.comprobar", [&] { comprobar(); }); });
}

void PantallaPreparar::retraducir() {
    const l10n::AppLocalizations& t = l10n::tr();
    barra_->titulo()->setText(t.prepararProcesado());
    explicacion_->setText(t.paraConvertirTusCancionesVelisto());
    programa_->ponerTextos(t.programaProcesado(), t.pythonPytorchCudaFfmpeg());
    modelos_->ponerTextos(t.modelosIa(), t.demucsSepararVozWhisperLetra());
    avisoGpu_->setText(t.noEncontroTarjetaNvidiaCompatible());
    empezar_->ponerEtiqueta(t.empezar2());
    pintar();
}

// Derives every visible state from the fields and changes none of them, so it can be called after
// any change, including one of language.
void PantallaPreparar::pintar() {
    if (cerrada_) return;
    programa_->ponerEstado(fasePrograma_, avancePrograma_, textoPrograma_, true, actualizar_);
    // The models are offered only once the program is ready.
    modelos_->ponerEstado(faseModelos_, avanceModelos_, textoModelos_, fasePrograma_ == Fase::listo,
                          false);
    // Three conditions are needed: the service has answered, it named no graphics card, and the
    // program is ready. Before the answer an empty gpu_ means only that nothing is known yet.
    avisoGpu_->setVisible(gpuConsultada_ && !gpu_ && fasePrograma_ == Fase::listo);
    const bool listos = fasePrograma_ == Fase::listo && faseModelos_ == Fase::listo;
    const bool bajando = fasePrograma_ == Fase::descargando || faseModelos_ == Fase::descargando;
    // While something is downloading, leaving means letting it continue in the background;
    // otherwise it means doing the set-up later. The button does the same in both cases.
    const QString texto = bajando ? l10n::tr().seguirSegundoPlano() : l10n::tr().masTarde();
    botonTexto_->setText(QString(texto).replace(QLatin1Char('&'), QStringLiteral("&&")));
    botonTexto_->setVisible(!listos);
    empezar_->setEnabled(listos);  // the filled button draws its disabled state itself
}

void PantallaPreparar::comprobar() {
    if (cerrada_) return;
    Componentes& c = entorno().componentes();
    const l10n::AppLocalizations& t = l10n::tr();
    // An installation started from an earlier screen is still running; descargarPrograma joins it
    // and shows its progress.
    if (c.instalando()) {
        descargarPrograma();
        return;
    }
    // Without the program the models cannot be examined, so both steps are marked as missing and
    // no service is asked.
    if (!c.carpetaProcesado()) {
        fasePrograma_ = Fase::falta;
        textoPrograma_ = t.n27GbDescarga5();
        faseModelos_ = Fase::falta;
        textoModelos_ = t.despuesProgramaUnos2Gb();
        pintar();
        return;
    }
    fasePrograma_ = Fase::listo;
    // An installed program counts as ready even when a newer build is offered. The offer changes
    // the text and sets actualizar_, and the models are examined either way.
    if (auto m = entorno().serviciosPreparar().manifiestoOfrecido()) {
        textoPrograma_ = t.instaladaVersionHayNuevaDescarga(
            c.versionInstalada().value_or(QString()), m->version, gb(m->bytesDescarga()));
        actualizar_ = true;
    } else {
        textoPrograma_ = t.instalado();
        actualizar_ = false;
    }
    pintar();
    comprobarModelos();
}

void PantallaPreparar::descargarPrograma() {
    if (cerrada_) return;
    Entorno& e = entorno();
    ServiciosPreparar& s = e.serviciosPreparar();
    // Only an update is refused while songs are being processed. The phase has not been touched
    // yet, so the card stays as it was.
    if (actualizar_ && s.hayTrabajoEnMarcha()) {
        Aviso::mostrar(this, l10n::tr().hayCancionesProcesandoseActualizaProcesado());
        return;
    }
    fasePrograma_ = Fase::descargando;
    avancePrograma_ = 0.0;
    textoPrograma_ = l10n::tr().consultandoDescarga();
    pintar();

    // The final stage of both paths below. It captures only this, and the copy held by the later
    // continuation outlives the present call.
    auto instalar = [this] {
        if (cerrada_) return;
        Componentes& c = entorno().componentes();
        // The last argument names this screen as the listener's owner; the destructor passes the
        // same pointer to quitarAvance.
        QFuture<void> f =
            c.instalar([this](const AvanceInstalacion& a) { mostrarPrograma(a); }, this);
        futuro::alTerminar(f, this, [this](QFuture<void> hecho) {
            if (cerrada_) return;
            if (auto fallo = futuro::falloDe(hecho)) {
                fallaPrograma(fallo);
                return;
            }
            vigilar("preparar.instalado", [&] {
                ServiciosPreparar& s = entorno().serviciosPreparar();
                // The build on offer is now the installed one, so the offer is withdrawn;
                // otherwise the next check would announce it again.
                if (s.manifiestoOfrecido()) s.soltarManifiesto();
                fasePrograma_ = Fase::listo;
                textoPrograma_ = l10n::tr().instalado();
                actualizar_ = false;
                pintar();
                // A first installation goes straight on to the models without another click, but
                // only if they turn out to be missing. Models already complete, downloading or in
                // error are left as they are.
                comprobarModelos([this] {
                    if (faseModelos_ == Fase::falta) descargarModelos();
                });
            });
        });
    };

    Componentes& c = e.componentes();
    // With an installation under way the service is not stopped again. The last report is shown at
    // once, so the card does not stay at zero until the next one arrives.
    if (c.instalando()) {
        if (c.ultimoAvance()) mostrarPrograma(*c.ultimoAvance());
        instalar();
        return;
    }
    // The service has to be stopped before the installation begins, so instalar runs only from the
    // continuation of parar. If stopping fails, nothing is installed and the step shows the error.
    QFuture<void> parada;
    try {
        parada = s.parar();
    } catch (...) {
        fallaPrograma(std::current_exception());
        return;
    }
    futuro::alTerminar(parada, this, [this, instalar](QFuture<void> hecho) {
        if (cerrada_) return;
        if (auto fallo = futuro::falloDe(hecho)) {
            fallaPrograma(fallo);
            return;
        }
        vigilar("preparar.instalar", [&] { instalar(); });
    });
}

void PantallaPreparar::mostrarPrograma(const AvanceInstalacion& a) {
    if (cerrada_) return;
    // Without a known total there is no fraction, and the empty value tells the card so. With 300
    // of 1200 done it is 0.25.
    avancePrograma_ =
        a.total >= 1 ? std::optional<double>(static_cast<double>(a.hecho) / a.total) : std::nullopt;
    // Told apart by the report's kind: the download text does not begin with
    // the word "downloading" in every language.
    textoPrograma_ = a.tipo == AvanceInstalacion::Tipo::descarga
                         ? l10n::tr().de2(a.texto, gb(a.hecho), gb(a.total))
                         : a.texto;
    // Set on each report, because a screen that joins a running installation learns of its state
    // this way.
    fasePrograma_ = Fase::descargando;
    pintar();
}

void PantallaPreparar::fallaPrograma(std::exception_ptr e) {
    if (cerrada_) return;
    fasePrograma_ = Fase::error;
    textoPrograma_ = textoFallo(e);
    pintar();
}

void PantallaPreparar::fallaModelos(std::exception_ptr e) {
    if (cerrada_) return;
    faseModelos_ = Fase::error;
    textoModelos_ = textoFallo(e);
    pintar();
}

// Asks for the service's state and then, only after that answer, for the models' state. `despues`
// runs at the very end and only if both requests succeed; each earlier return drops it.
void PantallaPreparar::comprobarModelos(std::function<void()> despues) {
    if (cerrada_) return;
    ServiciosPreparar& s = entorno().serviciosPreparar();
    // Without a processing service the step stays unexamined.
    if (!s.conServicio()) return;
    // Shown before the first request, since its answer may take a while if the service has to
    // start.
    faseModelos_ = Fase::comprobando;
    textoModelos_ = l10n::tr().arrancandoProcesado2();
    pintar();
    QFuture<Json> estado;
    try {
        estado = s.estado();
    } catch (...) {
        fallaModelos(std::current_exception());
        return;
    }
    futuro::alTerminar(estado, this, [this, despues](QFuture<Json> hecho) {
        if (cerrada_) return;
        if (auto fallo = futuro::falloDe(hecho)) {
            fallaModelos(fallo);
            return;
        }
        const Json e = hecho.result();
        const auto gpu = e.find("gpu");
        // A missing key, a value that is not text and an empty text all count as no graphics card.
        gpu_ = gpu != e.end() && gpu->is_string() && !gpu->get<std::string>().empty()
                   ? std::optional<QString>(QString::fromStdString(gpu->get<std::string>()))
                   : std::nullopt;
        // From here on pintar may show the graphics card warning; the next repaint applies it.
        gpuConsultada_ = true;
        QFuture<Json> modelos;
        try {
            modelos = entorno().serviciosPreparar().modelosEstado();
        } catch (...) {
            fallaModelos(std::current_exception());
            return;
        }
        futuro::alTerminar(modelos, this, [this, despues](QFuture<Json> m) {
            if (cerrada_) return;
            if (auto fallo = futuro::falloDe(m)) {
                fallaModelos(fallo);
                return;
            }
            vigilar("preparar.modelos", [&] {
                // The order matters: mostrarModelos sets the phase that the next line and
                // `despues` both read.
                mostrarModelos(m.result());
                if (faseModelos_ == Fase::descargando) sondear();
                if (despues) despues();
            });
        });
    });
}

// Translates a reply of the service into the phase of the models' step. \"listo\" wins over
// \"descargando\", and an error is considered only when neither is true. It serves the first
// check, the polling and the reply to a download request alike.
void PantallaPreparar::mostrarModelos(const Json& estado) {
    if (cerrada_) return;
    const l10n::AppLocalizations& t = l10n::tr();
    const qint64 bytes = enteroDe(estado, "bytes");
    const qint64 total = enteroDe(estado, "total");
    const auto error = estado.find("error");
    if (verdad(estado, "listo")) {
        faseModelos_ = Fase::listo;
        textoModelos_ = t.descargados();
        avanceModelos_ = 1.0;
    } else if (verdad(estado, "descargando")) {
        faseModelos_ = Fase::descargando;
        // With 500 of 2000 bytes the fraction is 0.25; a total of 0 leaves it empty and avoids the
        // division.
        avanceModelos_ =
            total >= 1 ? std::optional<double>(static_cast<double>(bytes) / total) : std::nullopt;
        textoModelos_ = t.de(gb(bytes), gb(total));
    } else if (error == estado.end() || error->is_null()) {
        faseModelos_ = Fase::falta;
        // The text gives what is still to be fetched, so a partial download of 500 out of 2000
        // bytes announces 1500.
        textoModelos_ = t.faltan(gb(total - bytes));
    } else {
        faseModelos_ = Fase::error;
        // An error that is not plain text is shown as its JSON form, so its content is not lost.
        textoModelos_ =
            t.descargaFallo(error->is_string() ? QString::fromStdString(error->get<std::string>())
                                               : QString::fromStdString(error->dump()));
    }
    pintar();
    // With both steps ready the set-up is recorded as done without waiting for a button. The check
    // of the setting avoids saving it again on each later reply.
    if (fasePrograma_ == Fase::listo && faseModelos_ == Fase::listo) {
        Entorno& e = entorno();
        if (!e.ajustes().preparado) marcarPreparado();
    }
}

void PantallaPreparar::sondear() {
    // Restarting gives the next tick a full interval from now, even if the timer was already
    // running.
    sondeo_.stop();
    sondeo_.start();
}

void PantallaPreparar::descargarModelos() {
    if (cerrada_) return;
    QFuture<Json> f;
    try {
        f = entorno().serviciosPreparar().modelosDescargar();
    } catch (...) {
        fallaModelos(std::current_exception());
        return;
    }
    futuro::alTerminar(f, this, [this](QFuture<Json> hecho) {
        if (cerrada_) return;
        if (auto fallo = futuro::falloDe(hecho)) {
            fallaModelos(fallo);
            return;
        }
        vigilar("preparar.modelos", [&] {
            mostrarModelos(hecho.result());
            // Starts whatever the reply said: if no download is running, the first successful tick
            // finds that out and stops the timer.
            sondear();
        });
    });
}

void PantallaPreparar::marcarPreparado() {
    Entorno& e = entorno();
    // Set in memory before saving, so it holds for this session even if the file cannot be
    // written. Such a failure is only logged and does not keep the user on the screen.
    e.ajustes().preparado = true;
    try {
        e.guardarAjustes();
    } catch (const std::exception& error) {
        qWarning().noquote() << "preparar: cannot save the settings:" << error.what();
    }
}

void PantallaPreparar::salir() {
    // On first start, leaving counts as done even when steps are missing, because the user chose
    // to put them off. Opened later, the screen leaves the setting alone here.
    if (primeraVez_) marcarPreparado();
    cerrar();
}

void PantallaPreparar::pedirSalida(std::function<void(bool)> decidir) {
    // The same rule for a departure that does not come from the screen's own buttons. It is always
    // allowed, as the downloads do not depend on this screen.
    if (primeraVez_) marcarPreparado();
    decidir(true);
}
