/*
 * Shows a take's score and turns its recording into something to hear or keep. construir lays
 * everything out once from datos_, leaving out the parts whose data or edition flag is missing.
 * Listening, saving and clipping all pass through mezclar, which renders the mix, returns to the
 * user-interface thread and hands the path on: listening closes the dialog with it, saving copies
 * it, and a clip is first cut from it. ocupado_ admits one mix at a time. The dialog may be
 * destroyed before a mix or file choice ends, so those continuations hold it by QPointer.
 */
#include "pantallas/cantar/dialogo_resultado.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "comun/aviso.h"
#include "comun/dialogo_escena.h"
#include "comun/dialogos.h"
#include "comun/errores.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/registro_fallos.h"
#include "comun/texto_degradado.h"
#include "l10n/idioma.h"
#include "nucleo/nucleo.h"
#include "pantallas/cantar/controles_efectos.h"
#include "pantallas/cantar/datos_toma.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/exportar_mezcla.h"
#include "pantallas/cantar/iconos_cantar.h"
#include "pantallas/cantar/mapa_calor.h"
#include "practica/medalla.h"
#include "practica/recortar_wav.h"
#include "practica/tramo.h"

namespace {

constexpr int kAnchoCuerpo = 480;

QLabel* texto(const QString& t, QWidget* padre = nullptr) {
    auto* l = new QLabel(t, padre);
    // Singers' names and error texts end up in these labels; the automatic format would read
    // something like "<b>" as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// In a button's text a single & marks the shortcut letter, so "A & B" has to be passed as "A && B"
// to show its ampersand.
QString paraBoton(QString t) {
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Gives "#rrggbb" for use in style sheets; any alpha in the colour is dropped.
QString hex(QRgb c) {
    return QColor(c).name();
}

// A row of a label (120 wide), an 8-high bar filled to `valor` (clamped to
// 0..1) and the value in percent (not clamped).
QWidget* barra(const QString& etiqueta, double valor) {
    auto* fila = new QWidget;
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 2, 0, 2);
    auto* e = texto(etiqueta);
    e->setWordWrap(false);
    e->setFixedWidth(120);
    capa->addWidget(e);
    auto* b = new QProgressBar;
    b->setTextVisible(false);
    b->setRange(0, 1000);
    // The bar has 1000 steps, finer than the label: 0.734 fills it to 734 while the label reads 73
    // %. A value of 1.2 fills it completely and still reads 120 %.
    b->setValue(static_cast<int>(std::lround(std::clamp(valor, 0.0, 1.0) * 1000)));
    b->setStyleSheet(QStringLiteral("QProgressBar { min-height: 8px; max-height: 8px; }"));
    capa->addWidget(b, 1);
    const double pct = std::isfinite(valor) ? valor * 100 : 0;
    auto* v = texto(QString::number(std::lround(pct)) + QStringLiteral(" %"));
    v->setWordWrap(false);
    v->setFixedWidth(48);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    capa->addWidget(v);
    return fila;
}

QLabel* centrada(const QString& t, qreal tamano, bool negrita, std::optional<QRgb> color) {
    auto* l = texto(t);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSizeF(tamano);
    f.setBold(negrita);
    l->setFont(f);
    if (color) l->setStyleSheet(QStringLiteral("color: %1;").arg(hex(*color)));
    return l;
}

// The song's title for a suggested file name; a manifest without one (it
// was read fine when the song opened) gives an empty title, never a throw
// out of a button's slot.
QString tituloDe(const Cancion& c) {
    try {
        return c.titulo();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

DialogoEscena* DialogoResultado::abrir(QWidget* sobre, Datos datos,
                                       std::function<void(std::optional<Accion>)> alCerrar,
                                       const FuncionesEdicion& edicion) {
    return DialogoEscena::abrir(sobre, new DialogoResultado(std::move(datos), edicion),
                                DialogoEscena::respuesta(std::move(alCerrar)));
}

// edicion_ is a reference, so the object passed in must outlive the dialog. datos is moved in and
// belongs to the dialog from here on.
DialogoResultado::DialogoResultado(Datos datos, const FuncionesEdicion& edicion, QWidget* padre)
    : QWidget(padre), datos_(std::move(datos)), edicion_(edicion) {
    // The controls start from the core's own defaults. Without the core
    // library the dialog still opens (at zero); a mix then fails with the
    // core's text.
    try {
        efectos_ = Nucleo::efectosDefecto();
    } catch (const std::exception& e) {
        registrarFallo("resultado", e.what());
    }
    // Comes last because the effect controls are created from efectos_, which must already hold
    // its starting values.
    construir();
}

QStringList DialogoResultado::notas(const Intento& intento, std::optional<int> mejorAntes) {
    const auto& t = l10n::tr();
    QStringList r;
    const Medalla m = medallaDe(intento);
    if (m != Medalla::ninguna) r << t.medalla(nombreMedalla(m));
    if (!intento.contado()) r << t.menosVelocidadNoCuentaPara();
    // A first counted attempt has no earlier best and an uncounted one cannot set a record, so
    // neither gets this note. Equalling the best is not a new record: against 800, a total of 801
    // gives nuevoRecordAntes(800) and 800 gives tuRecord(800).
    if (intento.contado() && mejorAntes) {
        r << (intento.total > *mejorAntes ? t.nuevoRecordAntes(*mejorAntes)
                                          : t.tuRecord(*mejorAntes));
    }
    return r;
}

std::optional<QString> DialogoResultado::lineaRegistro(const QString& nombre,
                                                       const Registro& registro) {
    if (registro.cuenta <= 0) return std::nullopt;
    const auto& t = l10n::tr();
    // A value that is not finite is taken as 0 and therefore described as centred. Otherwise
    // anything under 10 cents either way is centred: -9.6 gives centrado, 10 gives
    // tePasasCents(10) and -34 gives teQuedasCentsBajo(34), where the wording carries the sign.
    const double c = std::isfinite(registro.cents) ? registro.cents : 0;
    QString descripcion;
    if (std::abs(c) < 10)
        descripcion = t.centrado();
    else if (c > 0)
        descripcion = t.tePasasCents(std::lround(c));
    else
        descripcion = t.teQuedasCentsBajo(std::lround(-c));
    const double afinado = std::isfinite(registro.afinado) ? registro.afinado : 0;
    return t.registroEnTono(nombre, std::lround(afinado * 100), descripcion);
}

bool DialogoResultado::practicaPermitida(const std::optional<Intento>& intento,
                                         const FuncionesEdicion& edicion) {
    return edicion.practicarFrase && (!intento || intento->modo == Modo::solo);
}

QString DialogoResultado::titulo() const {
    if (datos_.resultado) return l10n::tr().tuPuntuacion();
    return datos_.toma ? EstadoCantar::nombreToma(*datos_.toma) : QString();
}

QString DialogoResultado::cabecera() const {
    return cabecera_;
}

QString DialogoResultado::lineaNotas() const {
    return lineaNotas_;
}

QStringList DialogoResultado::registros() const {
    return registros_;
}

// Dereferences datos_.resultado unchecked, so it may be called only when there is a result, as
// construir does. Besides adding widgets it fills cabecera_ and lineaNotas_, which the accessors
// report.
void DialogoResultado::cabeceraDe(QVBoxLayout* capa) {
    const auto& t = l10n::tr();
    const Resultado& r = *datos_.resultado;
    const auto& intento = datos_.intento;
    // Both the mode and exactly two singers are required. An attempt that lacks either falls to
    // the single total below, which also keeps the two indexed reads within range.
    const bool pareja = intento && (intento->modo == Modo::duo || intento->modo == Modo::duelo) &&
                        intento->cantantes.size() == 2;
    if (pareja) {
        const auto& [a, pa] = intento->cantantes[0];
        const auto& [b, pb] = intento->cantantes[1];
        // A duel announces an outcome instead of points: 81 against 76 gives gana with the first
        // name, and equal figures give empate. A duet shows the total the two reached together.
        if (intento->modo == Modo::duelo)
            cabecera_ = pa == pb ? t.empate() : t.gana(pa > pb ? a : b);
        else
            cabecera_ = QString::number(r.total);
        capa->addWidget(centrada(cabecera_, 28, true, Escena::color::primario));
        // The singers' figures are percentages while barra expects a fraction, so 81 is passed as
        // 0.81.
        for (const auto& [nombre, pct] : intento->cantantes)
            capa->addWidget(barra(nombre, pct / 100.0));
    } else {
        cabecera_ = QString::number(r.total);
        auto* total = new TextoDegradado(cabecera_, Escena::cifra(72));
        capa->addWidget(total, 0, Qt::AlignHCenter);
        if (intento) {
            // Medal, speed and record notes belong to this branch alone; the header for two
            // singers leaves lineaNotas_ empty.
            lineaNotas_ = notas(*intento, datos_.mejorAntes).join(QStringLiteral(" · "));
            if (!lineaNotas_.isEmpty()) {
                auto* l = centrada(lineaNotas_, 11, false, Escena::color::sobreVariante);
                capa->addWidget(l);
            }
        }
    }
    capa->addSpacing(8);
}

// Creates the widgets in the order they are seen. Pointers to parts that are left out (mapa_,
// controles_, clip_, guardar_, escuchar_) stay null, and ponerOcupado relies on that to skip them.
void DialogoResultado::construir() {
    const auto& t = l10n::tr();
    // The 24 beyond the body's fixed width leave room for a vertical scroll bar; the horizontal
    // one is switched off below.
    setMinimumWidth(kAnchoCuerpo + 24);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    formulario::titulo(capa, titulo());

    auto* cuerpo = new QWidget;
    cuerpo->setFixedWidth(kAnchoCuerpo);
    auto* col = new QVBoxLayout(cuerpo);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);

    if (datos_.resultado) {
        const Resultado& r = *datos_.resultado;
        cabeceraDe(col);
        if (edicion_.detalleResultado) {
            col->addWidget(barra(t.afinacion(), r.afinacion));
            col->addWidget(barra(t.ritmo(), r.ritmo));
            col->addWidget(barra(t.notasLargas(), r.notasLargas));
        }
        if (edicion_.mapaCalor) {
            // One flag chooses both the heading and the callback, so the invitation to tap a
            // phrase appears only when a tap has something to call.
            const bool practica = practicaPermitida(datos_.intento, edicion_);
            col->addSpacing(12);
            col->addWidget(texto(practica ? t.fraseFraseTocaParaPracticarla() : t.fraseFrase()));
            col->addSpacing(4);
            std::function<void(int)> practicar;
            if (practica) {
                // The answer carries a phrase and no path; escuchar fills the opposite half, so
                // the opener can tell the two apart.
                practicar = [this](int i) { cerrarCon(Accion{std::nullopt, i}); };
            }
            mapa_ = new MapaCalor(datos_.frases, r.frases, datos_.textoFrase, practicar);
            col->addWidget(mapa_);
        }
        col->addSpacing(8);
        if (edicion_.detalleResultado) {
            // A name's position is also the index into r.registros, so both orders must stay the
            // same. A register that counted no frame is skipped and is absent from registros_ as
            // well.
            const QString nombres[] = {t.graves(), t.medios(), t.agudos()};
            for (int i = 0; i < 3; ++i) {
                if (auto linea = lineaRegistro(nombres[i], r.registros[i])) {
                    registros_ << *linea;
                    col->addWidget(texto(*linea));
                }
            }
        }
        auto* divisor = new QFrame;
        divisor->setFrameShape(QFrame::HLine);
        divisor->setStyleSheet(
            QStringLiteral("color: %1;").arg(hex(Escena::color::contornoVariante)));
        col->addSpacing(8);
        col->addWidget(divisor);
        col->addSpacing(8);
    }

    // Without a recording this sentence takes the place of the effect controls, and the clip, save
    // and listen buttons further down are not created.
    if (!datos_.toma) {
        col->addWidget(texto(t.estaTomaNoGrabo()));
    } else {
        col->addWidget(texto(t.efectosParaEscucharlaGuardarla()));
        controles_ = new ControlesEfectos(efectos_, edicion_.efectosToma);
        col->addWidget(controles_);
        // The harmony voices show and hide with the harmony level.
        connect(controles_, &ControlesEfectos::cambiado, this, [this] { ajustarAlto(); });
    }
    progreso_ = new QProgressBar;
    progreso_->setRange(0, 0);  // no value: running
    progreso_->setTextVisible(false);
    progreso_->hide();
    col->addSpacing(8);
    col->addWidget(progreso_);
    textoError_ = texto(QString());
    textoError_->setStyleSheet(QStringLiteral("color: %1;").arg(hex(Escena::color::error)));
    textoError_->hide();
    col->addWidget(textoError_);
    col->addStretch(1);

    // The body follows its layout: rows that show later (the harmony
    // voices, the progress bar, an error) get their room and can be
    // scrolled to.
    desplazable_ = new QScrollArea;
    desplazable_->setWidget(cuerpo);
    desplazable_->setWidgetResizable(true);
    desplazable_->setFrameShape(QFrame::NoFrame);
    desplazable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    desplazable_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    desplazable_->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the body's background fill on, so it has to be switched off
    // after that call, not before.
    cuerpo->setAutoFillBackground(false);
    // Reads the body through desplazable_, so it works only once setWidget has been called.
    ajustarAlto();
    capa->addWidget(desplazable_, 1);

    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    cerrar_ = formulario::botonTexto(paraBoton(t.cerrar()));
    fila->addWidget(cerrar_);
    fila->addStretch(1);
    connect(cerrar_, &QPushButton::clicked, this, [this] { cerrarCon(std::nullopt); });
    if (datos_.toma) {
        // Icons in the colour of each button's text.
        const QColor acento = QColor::fromRgba(Escena::color::primario);
        // The clip is chosen from the scored phrases, so a take opened without a result offers
        // only saving and listening.
        if (datos_.resultado) {
            clip_ = formulario::botonTexto(paraBoton(t.clip30S()));
            clip_->setIcon(iconos_cantar::icono(iconos_cantar::Forma::compartir, 18, acento));
            fila->addWidget(clip_);
            connect(clip_, &QPushButton::clicked, this, [this] { clip(); });
        }
        guardar_ = formulario::botonTexto(paraBoton(t.guardarWav()));
        guardar_->setIcon(iconos_cantar::icono(iconos_cantar::Forma::guardar, 18, acento));
        fila->addWidget(guardar_);
        connect(guardar_, &QPushButton::clicked, this, [this] { guardar(); });
        escuchar_ = new QPushButton(paraBoton(t.escuchar()));
        escuchar_->setIcon(iconos_cantar::icono(iconos_cantar::Forma::auriculares, 18,
                                                QColor::fromRgba(Escena::color::sobrePrimario)));
        fila->addWidget(escuchar_);
        connect(escuchar_, &QPushButton::clicked, this, [this] { escuchar(); });
    }
    capa->addSpacing(12);
    capa->addLayout(fila);
}

// Closing with no value is what reaches alCerrar as none. When the widget has no DialogoEscena,
// nothing happens.
void DialogoResultado::cerrarCon(std::optional<Accion> accion) {
    if (auto* d = DialogoEscena::de(this)) {
        if (accion)
            d->cerrar(QVariant::fromValue(*accion));
        else
            d->cerrar();
    }
}

// Called whenever a row may have shown or hidden. A body that wants 380 gets a minimum of 380; one
// that wants 700 gets 520. Before the scroll area has its body the call changes nothing.
void DialogoResultado::ajustarAlto() {
    // As tall as the body, up to 520: beyond that the body scrolls.
    if (QWidget* cuerpo = desplazable_ ? desplazable_->widget() : nullptr)
        desplazable_->setMinimumHeight(std::min(cuerpo->sizeHint().height(), 520));
}

// Disables the effect controls together with the buttons, so the settings on screen remain those
// of the mix that is running. The casts only give the list one common type, and null entries are
// parts this dialog does not have.
void DialogoResultado::ponerOcupado(bool ocupado) {
    ocupado_ = ocupado;
    for (QWidget* w : {static_cast<QWidget*>(cerrar_), static_cast<QWidget*>(clip_),
                       static_cast<QWidget*>(guardar_), static_cast<QWidget*>(escuchar_),
                       static_cast<QWidget*>(controles_)}) {
        if (w) w->setEnabled(!ocupado);
    }
    progreso_->setVisible(ocupado);
    ajustarAlto();
}

// nullopt clears the message and hides its row. error_ and the label change together, so error()
// reports what is on screen.
void DialogoResultado::ponerError(std::optional<QString> texto) {
    error_ = std::move(texto);
    textoError_->setText(error_.value_or(QString()));
    textoError_->setVisible(error_.has_value());
    ajustarAlto();
}

void DialogoResultado::mezclar(const QString& salida, Hecho luego) {
    // A request made during a mix, or without a take, is dropped and luego is not called, so
    // callers cannot count on it for cleanup. The three actions render to the same rutaMezcla, so
    // this test also keeps two of them from writing that file at once.
    if (ocupado_ || !datos_.toma) return;
    ponerOcupado(true);
    ponerError(std::nullopt);
    PedidoMezcla pedido;
    try {
        // Takes the effects as they stand now. This can throw before any rendering starts, hence
        // the handling here, apart from that of the continuation.
        pedido = PedidoMezcla::de(datos_.cancion, datos_.notas, efectos_, *datos_.toma, salida,
                                  datos_.vozOriginal);
    } catch (const std::exception& e) {
        // A sidecar field that is not a number, or a manifest that cannot be
        // read: shown as the mix's failure.
        const auto* v = dynamic_cast<const ErrorVelisto*>(&e);
        ponerError(v ? l10n::tr().noPudoMezclar(*v) : l10n::tr().noPudoMezclar(e));
        // No continuation will run on this path, so the busy state has to be undone here;
        // otherwise the buttons would stay disabled.
        ponerOcupado(false);
        luego(std::nullopt);
        return;
    }
    // qApp rather than the dialog is the context of the continuation below: a destroyed context
    // would cancel it, and luego would not run. With the dialog gone, yo reads null and just the
    // updates of its widgets are skipped.
    QPointer<DialogoResultado> yo(this);
    // Continues on the user-interface thread; the dialog may be gone by then.
    ExportadorMezcla::exportar(std::move(pedido))
        .then(qApp, [yo, salida, luego](std::optional<QString> fallo) {
            // The future that then() returns is discarded, so an exception leaving this function
            // would vanish unseen; it is logged instead.
            try {
                if (yo) {
                    if (fallo) yo->ponerError(l10n::tr().noPudoMezclar(*fallo));
                    yo->ponerOcupado(false);
                }
                // Runs after the controls are enabled again, because luego may close the dialog or
                // put up an error of its own.
                luego(fallo ? std::nullopt : std::optional<QString>(salida));
            } catch (const std::exception& e) {
                qWarning("mix: %s", e.what());
            }
        });
}

// Reads datos_.toma before mezclar can test it, so a caller other than the button must know that
// there is a take; the same holds for guardar and clip.
void DialogoResultado::escuchar() {
    QPointer<DialogoResultado> yo(this);
    mezclar(ExportadorMezcla::rutaMezcla(*datos_.toma), [yo](std::optional<QString> salida) {
        // A listen whose dialog was closed meanwhile does nothing more.
        if (salida && yo) yo->cerrarCon(Accion{salida, std::nullopt});
    });
}

void DialogoResultado::guardar() {
    QPointer<DialogoResultado> yo(this);
    const QString nombre = l10n::tr().miVersionWav(tituloDe(datos_.cancion));
    mezclar(ExportadorMezcla::rutaMezcla(*datos_.toma),
            [yo, nombre](std::optional<QString> salida) {
                // Saving goes on when the dialog has closed, unlike listening, since entregar
                // accepts a null dialog. A failed mix has already been reported by mezclar.
                if (salida) entregar(yo, *salida, nombre, false);
            });
}

void DialogoResultado::clip() {
    if (!datos_.resultado) return;
    QPointer<DialogoResultado> yo(this);
    // The path and the phrases are copied because datos_ may be destroyed with the dialog before
    // the mix ends.
    const QString toma = *datos_.toma;
    const std::vector<ResultadoFrase> frases = datos_.resultado->frases;
    const QString nombre = l10n::tr().clipWav(tituloDe(datos_.cancion));
    mezclar(ExportadorMezcla::rutaMezcla(toma),
            [yo, toma, frases, nombre](std::optional<QString> mezcla) {
                if (!mezcla) return;  // the dialog already shows noPudoMezclar
                QString destino;
                try {
                    // The length is measured on the finished mix, the file that is about to be
                    // cut. Errors from measuring and from cutting are both reported as a failed
                    // clip.
                    destino = cortarClip(*mezcla, toma, frases, Nucleo::duracionArchivo(*mezcla));
                } catch (const ErrorVelisto& e) {
                    if (yo) yo->ponerError(l10n::tr().noPudoHacerClip(e));
                    return;
                }
                entregar(yo, destino, nombre, true);
            });
}

QString DialogoResultado::cortarClip(const QString& mezcla, const QString& toma,
                                     const std::vector<ResultadoFrase>& frases,
                                     std::optional<double> duracion) {
    const QString destino = ExportadorMezcla::rutaClip(toma);
    const DatosToma datos = DatosToma::leer(toma);
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // tempo is a divisor below.
    if (!(datos.tempo > 0) || !std::isfinite(datos.tempo) || !std::isfinite(datos.inicio))
        throw ErrorTipoDatos(DatosToma::ruta(toma) + QStringLiteral(": tempo"));
    // An unknown length counts as 0, which gives mejorTramo a range whose start and end coincide.
    const double d = duracion.value_or(0);
    // The mix covers song time from the take's start on, at its speed.
    const Tramo tramo =
        mejorTramo(frases, datos.inicio, datos.inicio + d * datos.tempo, 30 * datos.tempo);
    // Song time is turned back into seconds of the mix. With inicio 40, tempo 0.8 and a mix of 100
    // s, the song range is 40 to 120 and the window 30 * 0.8 = 24 song seconds; a passage from 60
    // to 84 is then cut from (60 - 40) / 0.8 = 25 to (84 - 40) / 0.8 = 55, which is 30 s of audio.
    const double desde = (tramo.inicio - datos.inicio) / datos.tempo;
    const double hasta = (tramo.fin - datos.inicio) / datos.tempo;
    recortarWav(mezcla, destino, desde, hasta);
    // A mix of unknown length or a passage of no frames cuts nothing: such a
    // clip is never offered as saved.
    if (QFileInfo(destino).size() <= 44) {
        // A plain WAV header takes 44 bytes, so a file no larger holds no samples. It is removed
        // before the throw so that no empty clip stays behind.
        QFile::remove(destino);
        throw ErrorFormato(l10n::tr().wavIncompleto());
    }
    return destino;
}

// Static, with the dialog passed as a QPointer, because the file choice can end after the dialog
// has gone. In that case a successful copy is not announced, but a failure still goes to the
// active window if there is one.
void DialogoResultado::entregar(QPointer<DialogoResultado> dialogo, const QString& archivo,
                                const QString& nombreSugerido, bool esClip) {
    const auto& t = l10n::tr();
    dialogos::guardarArchivo(t.guardar(), {{t.audioWav(), QStringLiteral("*.wav")}}, nombreSugerido,
                             [dialogo, archivo, esClip](std::optional<QString> ruta) {
                                 if (!ruta) return;  // cancelled: the mix stays in the take folder
                                 const auto& t = l10n::tr();
                                 try {
                                     ExportadorMezcla::copiar(archivo, *ruta);
                                     if (dialogo) Aviso::mostrar(dialogo, t.guardado(*ruta));
                                 } catch (const ErrorVelisto& e) {
                                     // The mix itself succeeded by this point; esClip only selects
                                     // which failure text names what the user asked for.
                                     const QString texto =
                                         esClip ? t.noPudoHacerClip(e) : t.noPudoMezclar(e);
                                     if (dialogo)
                                         dialogo->ponerError(texto);
                                     else if (QWidget* ventana = QApplication::activeWindow())
                                         Aviso::mostrar(ventana, texto);
                                 }
                             });
}
