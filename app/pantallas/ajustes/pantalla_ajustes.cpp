#include "pantallas/ajustes/pantalla_ajustes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "comun/barra_superior.h"
#include "comun/escena.h"
#include "comun/funciones_edicion.h"
#include "comun/iconos.h"
#include "comun/interruptor.h"
#include "comun/navegador.h"
#include "comun/registro.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/reglas_ajustes.h"
#include "pantallas/preparar/seccion_version.h"

namespace {

QLabel* texto(Escena::RolTexto rol, QWidget* padre, std::optional<QRgb> color = std::nullopt) {
    auto* l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    const Escena::EstiloTexto e = Escena::estilo(rol);
    l->setFont(e.fuente);
    if (color || e.color) {
        const QColor c = color ? QColor::fromRgba(*color) : *e.color;
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
    }
    return l;
}

QLabel* nota(QWidget* padre) {
    return texto(Escena::RolTexto::cuerpoMedio, padre, Escena::color::sobreVariante);
}

QLabel* encabezado(QWidget* padre) {
    return texto(Escena::RolTexto::tituloMedio, padre);
}

// 32 logical pixels between sections with a hairline in their middle.
QWidget* divisor(QWidget* padre) {
    auto* w = new QWidget(padre);
    w->setFixedHeight(32);
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    auto* linea = new QFrame(w);
    linea->setFixedHeight(1);
    linea->setStyleSheet(QStringLiteral("background: %1; border: none;")
                             .arg(QColor::fromRgba(Escena::color::contornoVariante).name()));
    c->addStretch();
    c->addWidget(linea);
    c->addStretch();
    return w;
}

// A row: the title over its note on the left, the switch on the right.
QWidget* filaInterruptor(QWidget* padre, QLabel** titulo, QLabel** explicacion,
                         Interruptor** interruptor) {
    auto* fila = new QWidget(padre);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(16);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    *titulo = texto(Escena::RolTexto::cuerpoGrande, fila);
    *explicacion = nota(fila);
    v->addWidget(*titulo);
    v->addWidget(*explicacion);
    h->addLayout(v, 1);
    *interruptor = new Interruptor(fila);
    h->addWidget(*interruptor, 0, Qt::AlignVCenter);
    return fila;
}

}  // namespace

PantallaAjustes::PantallaAjustes(QWidget* padre)
    : Pantalla(padre), calibracion_([this](double segundos) {
          // The latency of the microphone in use: the phone's while one is
          // connected. Saving announces, and the screen rebuilds from it.
          Entorno* e = entorno();
          if (!e) return;
          e->fijarLatencia(segundos);
          e->guardarAjustes();
      }) {
    setObjectName(QStringLiteral("pantallaAjustes"));
    sondeo_ = new QTimer(this);
    sondeo_->setInterval(Calibracion::kPeriodoMs);
    connect(sondeo_, &QTimer::timeout, this,
            [this] { vigilar("ajustes.sondeo", [&] { sondear(); }); });
    construir();
    connect(this, &Pantalla::activaCambio, this, [this](bool a) { alActivar(a); });
}

PantallaAjustes::~PantallaAjustes() {
    terminar();
}

void PantallaAjustes::terminar() {
    // A run still going on in the engine is neither read nor stored.
    sondeo_->stop();
    calibracion_.cancelar();
}

Entorno* PantallaAjustes::entorno() {
    if (!entorno_) {
        try {
            entorno_ = &EntornoScope::de(this);
        } catch (const std::exception& e) {
            registrarFallo("ajustes", e.what());
            return nullptr;
        }
        connect(entorno_, &Entorno::cerrando, this, [this] { terminar(); });
    }
    return entorno_;
}

MotorCalibracion& PantallaAjustes::motorCalibracion() {
    if (fuenteMotor_) return fuenteMotor_();
    Nucleo& n = entorno()->nucleo();  // throws ErrorNucleo when no engine can be made
    if (!motorNucleo_) motorNucleo_ = std::make_unique<MotorCalibracionNucleo>(n);
    return *motorNucleo_;
}

void PantallaAjustes::alActivar(bool activa) {
    if (activa && entorno()) reconstruir();
}

void PantallaAjustes::construir() {
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Top bar: back arrow and title.
    auto* barra = new BarraSuperior(this);
    barra->setObjectName(QStringLiteral("barraAjustes"));
    barra->capa()->insertSpacing(1, 6);
    titulo_ = barra->titulo();
    raiz->addWidget(barra);

    auto* desplazable = new QScrollArea(this);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cuerpo = new QWidget(desplazable);
    cuerpo->setObjectName(QStringLiteral("cuerpoAjustes"));
    auto* v = new QVBoxLayout(cuerpo);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    desplazable->setWidget(cuerpo);
    raiz->addWidget(desplazable, 1);

    // 1. Interface language.
    {
        auto* fila = new QWidget(cuerpo);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        auto* icono = new QLabel(fila);
        icono->setPixmap(
            iconos::icono(iconos::Forma::idioma, 24, QColor::fromRgba(Escena::color::sobreVariante))
                .pixmap(24, 24));
        idiomaEtiqueta_ = texto(Escena::RolTexto::cuerpoGrande, fila);
        idioma_ = new QComboBox(fila);
        idioma_->setObjectName(QStringLiteral("idioma"));
        idioma_->addItem(QString(), QVariant());
        for (const l10n::IdiomaApp& i : l10n::idiomasApp())
            idioma_->addItem(i.nombre.toString(), i.codigo.toString());
        idioma_->setMinimumWidth(180);
        connect(idioma_, &QComboBox::activated, this,
                [this](int i) { vigilar("ajustes.idioma", [&] { elegirIdioma(i); }); });
        h->addWidget(icono);
        h->addWidget(idiomaEtiqueta_, 1);
        h->addWidget(idioma_);
        v->addWidget(fila);
    }
    v->addWidget(divisor(cuerpo));

    // 2. Processing program: the status line and the set-up entry.
    procesadoTitulo_ = encabezado(cuerpo);
    procesadoEstado_ = nota(cuerpo);
    procesadoEstado_->setObjectName(QStringLiteral("estadoProcesado"));
    v->addWidget(procesadoTitulo_);
    v->addWidget(procesadoEstado_);
    programa_ = new QPushButton(cuerpo);
    programa_->setObjectName(QStringLiteral("programaModelos"));
    programa_->setProperty("variante", QStringLiteral("contorno"));
    programa_->setVisible(false);
    connect(programa_, &QPushButton::clicked, this, [this] {
        vigilar("ajustes.preparar", [&] {
            if (preparar_ && navegador())
                if (Pantalla* p = preparar_()) navegador()->empujar(p);
        });
    });
    v->addWidget(programa_, 0, Qt::AlignLeft);
    v->addWidget(divisor(cuerpo));

    // 3. Latency.
    latenciaTitulo_ = encabezado(cuerpo);
    latenciaNota_ = nota(cuerpo);
    v->addWidget(latenciaTitulo_);
    v->addWidget(latenciaNota_);
    {
        auto* fila = new QWidget(cuerpo);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 4, 0, 0);
        h->setSpacing(16);
        calibrar_ = new QPushButton(fila);
        calibrar_->setObjectName(QStringLiteral("calibrar"));
        calibrar_->setIcon(
            iconos::icono(iconos::Forma::onda, 20, QColor::fromRgba(Escena::color::sobrePrimario)));
        connect(calibrar_, &QPushButton::clicked, this,
                [this] { vigilar("ajustes.calibrar", [&] { calibrar(); }); });
        latenciaEstado_ = texto(Escena::RolTexto::cuerpoGrande, fila);
        latenciaEstado_->setObjectName(QStringLiteral("estadoLatencia"));
        h->addWidget(calibrar_);
        h->addWidget(latenciaEstado_, 1);
        v->addWidget(fila);
    }
    progreso_ = new QProgressBar(cuerpo);
    progreso_->setObjectName(QStringLiteral("progresoCalibracion"));
    progreso_->setRange(0, 0);  // indeterminate
    progreso_->setTextVisible(false);
    progreso_->setFixedHeight(4);
    progreso_->setVisible(false);
    v->addSpacing(8);
    v->addWidget(progreso_);
    v->addWidget(divisor(cuerpo));

    // 4. Difficulty.
    dificultadTitulo_ = encabezado(cuerpo);
    v->addWidget(dificultadTitulo_);
    dificultad_ = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* fila = new QWidget(cuerpo);
        auto* c = new QVBoxLayout(fila);
        c->setContentsMargins(0, 2, 0, 2);
        c->setSpacing(0);
        radios_[i] = new QRadioButton(fila);
        radios_[i]->setObjectName(QStringLiteral("dificultad%1").arg(i));
        dificultad_->addButton(radios_[i], i);
        c->addWidget(radios_[i]);
        if (i != 1) {
            notasDificultad_[i] = nota(fila);
            notasDificultad_[i]->setContentsMargins(30, 0, 0, 0);
            c->addWidget(notasDificultad_[i]);
        }
        if (i == 2) filaExperto_ = fila;
        v->addWidget(fila);
    }
    filaExperto_->setVisible(funcionesEdicion().dificultadExperto);
    connect(dificultad_, &QButtonGroup::idClicked, this,
            [this](int id) { vigilar("ajustes.dificultad", [&] { elegirDificultad(id); }); });
    v->addWidget(divisor(cuerpo));

    // 5. Singing without headphones.
    v->addWidget(filaInterruptor(cuerpo, &sinCascosTitulo_, &sinCascosNota_, &sinCascos_));
    sinCascos_->setObjectName(QStringLiteral("sinCascos"));
    connect(sinCascos_, &Interruptor::toggled, this, [this](bool on) {
        if (!actualizando_) vigilar("ajustes.sinCascos", [&] { cambiarSinCascos(on); });
    });
    v->addWidget(divisor(cuerpo));

    // 6. Own voice in the headphones.
    retornoTitulo_ = encabezado(cuerpo);
    retornoNota_ = nota(cuerpo);
    v->addWidget(retornoTitulo_);
    v->addWidget(retornoNota_);
    {
        auto* fila = new QWidget(cuerpo);
        auto* h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 4, 0, 0);
        h->setSpacing(16);
        retorno_ = new QSlider(Qt::Horizontal, fila);
        retorno_->setObjectName(QStringLiteral("retorno"));
        retorno_->setRange(0, reglasAjustes::kPasosRetorno);
        retorno_->setPageStep(1);
        retornoValor_ = new QLabel(fila);
        retornoValor_->setTextFormat(Qt::PlainText);
        const Escena::EstiloTexto cifra = Escena::cifra(14);
        retornoValor_->setFont(cifra.fuente);
        retornoValor_->setMinimumWidth(48);
        retornoValor_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(retorno_, &QSlider::valueChanged, this, [this](int paso) {
            if (!actualizando_) vigilar("ajustes.retorno", [&] { moverRetorno(paso); });
        });
        connect(retorno_, &QSlider::sliderReleased, this,
                [this] { vigilar("ajustes.retorno", [&] { soltarRetorno(); }); });
        h->addWidget(retorno_, 1);
        h->addWidget(retornoValor_);
        v->addWidget(fila);
    }

    // 9. Song upload, outside cloud mode only (shown or hidden at each rebuild).
    seccionSubida_ = new QWidget(cuerpo);
    {
        auto* c = new QVBoxLayout(seccionSubida_);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(0);
        c->addWidget(divisor(seccionSubida_));
        c->addWidget(filaInterruptor(seccionSubida_, &subidaTitulo_, &subidaNota_, &subida_));
        subida_->setObjectName(QStringLiteral("subirTemas"));
        connect(subida_, &Interruptor::toggled, this, [this](bool on) {
            if (!actualizando_) vigilar("ajustes.subida", [&] { cambiarSubida(on); });
        });
    }
    v->addWidget(seccionSubida_);
    v->addWidget(divisor(cuerpo));

    // 10. About.
    acercaTitulo_ = encabezado(cuerpo);
    acercaTexto_ = nota(cuerpo);
    acercaTexto_->setObjectName(QStringLiteral("acerca"));
    acercaTexto_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(acercaTitulo_);
    v->addWidget(acercaTexto_);
    v->addWidget(new SeccionVersion(cuerpo));
    v->addStretch(1);

    retraducir();
}

void PantallaAjustes::retraducir() {
    reconstruir();
}

void PantallaAjustes::reconstruir() {
    const auto& t = l10n::tr();
    actualizando_ = true;
    titulo_->setText(t.ajustes());
    idiomaEtiqueta_->setText(t.idiomaApp());
    idioma_->setItemText(0, t.idiomaSistema());
    procesadoTitulo_->setText(t.procesado());
    programa_->setText(t.programaModelos());
    latenciaTitulo_->setText(t.latencia());
    latenciaNota_->setText(t.sonidoTardaSalirAltavozTu());
    calibrar_->setText(t.calibrar());
    dificultadTitulo_->setText(t.dificultad());
    radios_[0]->setText(t.facil());
    radios_[1]->setText(t.normal());
    radios_[2]->setText(t.experto());
    notasDificultad_[0]->setText(t.margenAmplioAfinacion());
    notasDificultad_[2]->setText(t.hayClavarNota());
    sinCascosTitulo_->setText(t.cantarSinCascos());
    sinCascosNota_->setText(t.musicaSaleAltavozRestaMicro());
    retornoTitulo_->setText(t.tuVozCascos());
    retornoNota_->setText(t.soloCascosCableBluetoothRetraso());
    subidaTitulo_->setText(t.subirTemas());
    subidaNota_->setText(t.subirTemasExplicacion());
    acercaTitulo_->setText(t.acerca());

    calibrar_->setEnabled(!calibracion_.calibrando());
    progreso_->setVisible(calibracion_.calibrando());

    if (Entorno* e = entorno_) {
        Ajustes& a = e->ajustes();

        const int i = idioma_->findData(a.idioma ? QVariant(*a.idioma) : QVariant());
        idioma_->setCurrentIndex(i >= 0 ? i : 0);

        Componentes& c = e->componentes();
        if (!c.carpetaProcesado())
            procesadoEstado_->setText(t.faltaDescargarProgramaProcesado());
        else if (const auto version = c.versionInstalada())
            procesadoEstado_->setText(t.programaProcesadoInstaladoVersion(*version));
        else
            procesadoEstado_->setText(t.programaProcesadoInstalado());

        const std::optional<double> latencia = e->latencia();
        latenciaEstado_->setText(
            reglasAjustes::textoLatencia(calibracion_.mensaje(), latencia, e->microPorRed()));

        const int mostrada =
            reglasAjustes::dificultadMostrada(a.dificultad, funcionesEdicion().dificultadExperto);
        if (QAbstractButton* b = dificultad_->button(mostrada)) {
            b->setChecked(true);
        } else {
            // A value out of range selects nothing.
            dificultad_->setExclusive(false);
            for (QRadioButton* r : radios_) r->setChecked(false);
            dificultad_->setExclusive(true);
        }

        sinCascos_->setChecked(a.sinCascos);
        sinCascos_->setEnabled(latencia.has_value());

        // A drag in progress owns the slider; a rebuild from its own
        // announcement must not move it under the pointer.
        if (!retorno_->isSliderDown()) retorno_->setValue(reglasAjustes::pasoRetorno(a.retorno));
        retorno_->setEnabled(!a.sinCascos);
        retornoValor_->setText(reglasAjustes::etiquetaRetorno(a.retorno));

        seccionSubida_->setVisible(!Entorno::usaNube());
        subida_->setChecked(a.subirTemas);

        QString version;
        try {
            // Loads the core library but makes no engine.
            version = Nucleo::version();
        } catch (const std::exception&) {
        }
        if (version.isEmpty()) version = t.noCargado();
        const QString canciones =
            QDir::toNativeSeparators(QDir(e->carpetaDatos()).filePath(QStringLiteral("canciones")));
        acercaTexto_->setText(t.nucleoAudioCanciones(version, canciones));
    } else {
        latenciaEstado_->setText(
            reglasAjustes::textoLatencia(calibracion_.mensaje(), std::nullopt, false));
    }
    actualizando_ = false;
}

void PantallaAjustes::ponerPreparar(std::function<Pantalla*()> preparar) {
    preparar_ = std::move(preparar);
    programa_->setVisible(bool(preparar_));
}

void PantallaAjustes::elegirIdioma(int indice) {
    Entorno* e = entorno();
    if (!e || indice < 0) return;
    const QVariant codigo = idioma_->itemData(indice);
    e->ajustes().idioma =
        codigo.isValid() ? std::optional<QString>(codigo.toString()) : std::nullopt;
    // The root view switches the catalogue on the announcement and every
    // open screen re-reads its texts.
    e->guardarAjustes();
}

void PantallaAjustes::calibrar() {
    if (!entorno() || calibracion_.calibrando()) return;
    MotorCalibracion* motor = nullptr;
    try {
        motor = &motorCalibracion();
    } catch (const std::exception& e) {
        // No engine: the calibration does not start and nothing is shown.
        registrarFallo("ajustes.calibrar", e.what());
        return;
    }
    if (calibracion_.iniciar(*motor)) sondeo_->start();
    reconstruir();
}

void PantallaAjustes::sondear() {
    if (!calibracion_.calibrando()) {
        sondeo_->stop();
        return;
    }
    bool sigue = false;
    try {
        sigue = calibracion_.sondear(motorCalibracion());
    } catch (...) {
        // Storing the result failed (the settings could not be written):
        // the flow has ended; stop polling and show what it holds.
        sondeo_->stop();
        reconstruir();
        throw;
    }
    if (!sigue) {
        sondeo_->stop();
        reconstruir();
    }
}

void PantallaAjustes::elegirDificultad(int valor) {
    Entorno* e = entorno();
    if (!e) return;
    e->ajustes().dificultad = valor;
    e->guardarAjustes();
}

void PantallaAjustes::cambiarSinCascos(bool on) {
    Entorno* e = entorno();
    if (!e) return;
    Ajustes& a = e->ajustes();
    a.sinCascos = on;
    try {
        Nucleo& n = e->nucleo();
        n.eco(on);
        n.retorno(reglasAjustes::nivelRetornoMotor(on, a.retorno));
    } catch (const std::exception& err) {
        // No engine: the record keeps the value, which the next save writes.
        registrarFallo("ajustes.sinCascos", err.what());
        reconstruir();
        return;
    }
    e->guardarAjustes();
}

void PantallaAjustes::moverRetorno(int paso) {
    Entorno* e = entorno();
    if (!e) return;
    Ajustes& a = e->ajustes();
    a.retorno = reglasAjustes::valorRetorno(paso);
    retornoValor_->setText(reglasAjustes::etiquetaRetorno(a.retorno));
    try {
        e->nucleo().retorno(a.retorno);
    } catch (const std::exception& err) {
        registrarFallo("ajustes.retorno", err.what());
        return;
    }
    if (retorno_->isSliderDown()) {
        // While dragging: live, without writing the file.
        e->avisar();
    } else {
        // A key or a click on the groove is a whole change of its own.
        e->guardarAjustes();
    }
}

void PantallaAjustes::soltarRetorno() {
    if (Entorno* e = entorno()) e->guardarAjustes();
}

void PantallaAjustes::cambiarSubida(bool on) {
    Entorno* e = entorno();
    if (!e) return;
    e->ajustes().subirTemas = on;
    e->guardarAjustes();
    if (on) e->pasadaSubidas();
}
