/*
 * Runs the two update paths. For the application, a confirmation dialog leads to a check for
 * running work, then to the download dialog, and the downloaded file's path goes to the
 * environment to be installed. For the processing build, the set-up screen is pushed and does the
 * rest. The dialogs answer later through callbacks, so the calling widget is held in a QPointer
 * and checked again before use.
 */
#include "pantallas/preparar/actualizar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "comun/aviso.h"
#include "comun/dialogo_escena.h"
#include "comun/errores.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/funciones_edicion.h"
#include "comun/futuro.h"
#include "comun/navegador.h"
#include "comun/pantalla.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/preparar/pantalla_preparar.h"

namespace {

// A single ampersand in a Qt button text marks a shortcut letter and is not drawn; doubled, it
// shows as itself. \"A & B\" becomes \"A && B\".
QString escaparBoton(QString t) {
    return t.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The installer's size as whole MiB, rounded to the nearest.
QString mib(qint64 bytes) {
    // 1048576 is 1024 * 1024. A size of 1572864 bytes is exactly 1.5 and gives 2, as llround takes
    // halves away from zero.
    return QString::number(static_cast<long long>(std::llround(bytes / 1048576.0)));
}

void descargarEInstalar(QPointer<QWidget> contexto, Entorno& e, const VersionApp& app) {
    auto* dialogo = new DialogoDescarga(e.actualizaciones(), app);
    DialogoEscena::abrir(
        contexto, dialogo,
        [contexto, &e](std::optional<QVariant> archivo) {
            // An empty result means the dialog was cancelled. The widget may also have been
            // destroyed during the download, and then there is nowhere to show a failure, so
            // nothing is installed.
            if (!archivo || !contexto) return;
            try {
                e.instalarActualizacion(archivo->toString());
            } catch (const std::exception& fallo) {
                // Without a word the user would wait for an update that never comes.
                Aviso::mostrar(contexto, l10n::tr().error_3(textoFallo(fallo)));
            }
        },
        false);
    // Started only after the dialog is open: on completion the content looks up its enclosing
    // DialogoEscena to close it with the file.
    dialogo->empezar();
}

}  // namespace

void actualizarApp(QWidget* contexto, const VersionApp& app) {
    Entorno& e = EntornoScope::de(contexto);
    const auto& t = l10n::tr();
    auto* contenido = new QWidget;
    auto* v = new QVBoxLayout(contenido);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    formulario::titulo(v, funcionesEdicion().nombreApp() + QLatin1Char(' ') + app.version);
    auto* desplazamiento = new QScrollArea(contenido);
    desplazamiento->setWidgetResizable(true);
    desplazamiento->setFrameShape(QFrame::NoFrame);
    // Long release notes scroll inside this height, so the title above and the buttons below stay
    // within reach.
    desplazamiento->setMaximumHeight(320);
    desplazamiento->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    desplazamiento->viewport()->setAutoFillBackground(false);
    auto* cuerpo = new QWidget;
    cuerpo->setAutoFillBackground(false);
    cuerpo->setAttribute(Qt::WA_TranslucentBackground);
    auto* c = new QVBoxLayout(cuerpo);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    if (!app.notas.isEmpty()) {
        formulario::parrafo(c, app.notas);  // plain text
        c->addSpacing(16);
    }
    // The size paragraph goes in the scrolled body too, after the notes when there are any.
    formulario::parrafo(c, t.descargaMbAppCerraraInstalara(mib(app.bytes)));
    desplazamiento->setWidget(cuerpo);
    v->addWidget(desplazamiento);
    auto* no = formulario::botonTexto(escaparBoton(t.ahoraNo()));
    no->setObjectName(QStringLiteral("ahoraNo"));
    auto* si = new QPushButton(escaparBoton(t.actualizar()));
    si->setObjectName(QStringLiteral("actualizar"));
    formulario::botones(v, no, si);
    contenido->setMaximumWidth(480);
    // The answer comes after this function has returned, so the callback needs its own copy of the
    // version and a pointer that turns null if the widget is destroyed.
    QPointer<QWidget> yo(contexto);
    DialogoEscena* d =
        DialogoEscena::abrir(contexto, contenido, [yo, &e, app](std::optional<QVariant> r) {
            // Goes on only after an explicit yes: no result, a false and a destroyed widget all
            // end the flow here.
            if (!r || !r->toBool() || !yo) return;
            Pantalla* p = Pantalla::de(yo);
            // The user may have moved to another screen in the meantime; a hidden one starts no
            // download. A widget outside any Pantalla passes.
            if (p && !p->isVisible()) return;
            vigilar("actualizar", [&] {
                // Asked at the moment of confirmation and not when the dialog opens, because a
                // song may have started processing while the user was reading.
                if (e.serviciosPreparar().hayTrabajoEnMarcha()) {
                    Aviso::mostrar(yo, l10n::tr().hayCancionesProcesandoseActualizaCuando());
                    return;
                }
                descargarEInstalar(yo, e, app);
            });
        });
    // Connected after opening because the buttons close d, which exists only from then on. As d is
    // also the context object, the connections end with it.
    QObject::connect(no, &QPushButton::clicked, d, [d] { d->cerrar(QVariant(false)); });
    QObject::connect(si, &QPushButton::clicked, d, [d] { d->cerrar(QVariant(true)); });
    // The limit of 480 is meant for the content, so the panel's own margins are added on top. With
    // 24 on each side the panel may reach 528; a panel without a layout adds nothing.
    const QMargins m = d->panel()->layout() ? d->panel()->layout()->contentsMargins() : QMargins();
    d->panel()->setMaximumWidth(480 + m.left() + m.right());
}

void actualizarProcesado(QWidget* contexto, std::function<void()> alCerrar) {
    Pantalla* p = Pantalla::de(contexto);
    // Without a screen or its navigator there is nowhere to push, and alCerrar is then not called.
    if (!p || !p->navegador()) return;
    p->navegador()->empujar(new PantallaPreparar(false), [alCerrar](const QVariant&) {
        if (alCerrar) alCerrar();
    });
}

DialogoDescarga::DialogoDescarga(Actualizaciones& actualizaciones, VersionApp app, QWidget* padre)
    : QWidget(padre), actualizaciones_(actualizaciones), app_(std::move(app)) {
    setFixedWidth(400);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    formulario::titulo(v, l10n::tr().descargandoActualizacion());
    barra_ = new QProgressBar(this);
    // A thousand steps give the bar a finer movement than whole percentages would.
    barra_->setRange(0, 1000);
    barra_->setTextVisible(false);
    barra_->setFixedHeight(6);
    porcentaje_ = new QLabel(this);
    porcentaje_->setTextFormat(Qt::PlainText);
    textoError_ = new QLabel(this);
    textoError_->setTextFormat(Qt::PlainText);
    textoError_->setWordWrap(true);
    textoError_->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(Escena::color::error).name()));
    v->addWidget(barra_);
    v->addWidget(porcentaje_);
    v->addWidget(textoError_);
    cancelar_ = formulario::botonTexto(escaparBoton(l10n::tr().cancelar()));
    cancelar_->setObjectName(QStringLiteral("cancelar"));
    reintentar_ = new QPushButton(escaparBoton(l10n::tr().reintentar()));
    reintentar_->setObjectName(QStringLiteral("reintentar"));
    formulario::botones(v, cancelar_, reintentar_);
    // Closing without a value is what the opener's callback sees as an empty result, so nothing is
    // installed.
    connect(cancelar_, &QPushButton::clicked, this, [this] {
        if (auto* d = DialogoEscena::de(this)) d->cerrar();
    });
    connect(reintentar_, &QPushButton::clicked, this,
            [this] { vigilar("descarga.reintentar", [&] { empezar(); }); });
    // Sets the first state: an empty bar at 0 %, with the error text and both buttons hidden.
    pintar();
}

void DialogoDescarga::empezar() {
    // Clears the previous failure first, so that a retry brings the bar back and hides the buttons
    // before any new progress arrives.
    error_.reset();
    pintar();
    // The download can outlive this widget, so its progress callback must find out whether the
    // widget still exists instead of relying on this.
    QPointer<DialogoDescarga> yo(this);
    QFuture<QString> f = actualizaciones_.descargar(app_, [yo](qint64 hecho, qint64 total) {
        if (!yo) return;
        // A total of zero, when the size is not known, counts as no progress and avoids a division
        // by zero.
        yo->progreso_ = total >= 1 ? static_cast<double>(hecho) / total : 0;
        yo->pintar();
    });
    futuro::alTerminar(f, this, [this](QFuture<QString> hecho) {
        if (auto fallo = futuro::falloDe(hecho)) {
            error_ = textoFallo(fallo);
            pintar();
            return;
        }
        // Success closes the dialog with the file's path, which is what descargarEInstalar waits
        // for.
        if (auto* d = DialogoEscena::de(this)) d->cerrar(QVariant(hecho.result()));
    });
}

// Brings every widget in line with progreso_ and error_, so each change of either is followed by a
// call. A fraction of 0.4567 puts the bar at 456 of 1000 and the label at 46 %. The bar and the
// error with its buttons are never visible together.
void DialogoDescarga::pintar() {
    barra_->setValue(static_cast<int>(std::clamp(progreso_, 0.0, 1.0) * 1000));
    porcentaje_->setText(QString::number(std::lround(progreso_ * 100)) + QStringLiteral(" %"));
    barra_->setVisible(!error_);
    porcentaje_->setVisible(!error_);
    textoError_->setVisible(error_.has_value());
    textoError_->setText(error_.value_or(QString()));
    cancelar_->setVisible(error_.has_value());
    reintentar_->setVisible(error_.has_value());
}
