/*
 * Covers a window with a child widget that paints the scrim, centres the content's panel and takes
 * the input that reaches it. Buttons, outside presses and Escape all end in `cerrar`, the one
 * place that runs the callback. An event filter on the window keeps scrim and panel in step with
 * its size.
 */
#include "comun/dialogo_escena.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "comun/registro_fallos.h"

namespace {
// Room kept between the panel and the window's edges.
constexpr int kMargen = 24;
// The widest panel of a content without a declared width.
constexpr int kAnchoMaximo = 560;
}  // namespace

DialogoEscena* DialogoEscena::abrir(QWidget* sobre, QWidget* contenido, AlCerrar alCerrar,
                                    bool cerrarFuera) {
    QWidget* ventana = sobre ? sobre->window() : nullptr;
    // Without `sobre` there is no parent, and the dialog shows as a window of its own.
    auto* d = new DialogoEscena(ventana, contenido, std::move(alCerrar), cerrarFuera);
    d->show();
    d->raise();
    d->setFocus();
    return d;
}

DialogoEscena::DialogoEscena(QWidget* ventana, QWidget* contenido, AlCerrar alCerrar,
                             bool cerrarFuera)
    : QWidget(ventana),
      contenido_(contenido),
      alCerrar_(std::move(alCerrar)),
      cerrarFuera_(cerrarFuera) {
    setObjectName(QStringLiteral("dialogoEscena"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto* rejilla = new QGridLayout(this);
    rejilla->setContentsMargins(kMargen, kMargen, kMargen, kMargen);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("panelDialogo"));
    panel_->setMaximumWidth(kAnchoMaximo);
    auto* capa = new QVBoxLayout(panel_);
    capa->setContentsMargins(24, 24, 24, 20);
    if (contenido_) capa->addWidget(contenido_);
    rejilla->addWidget(panel_, 0, 0, Qt::AlignCenter);
    if (ventana) {
        setGeometry(ventana->rect());
        ventana->installEventFilter(this);
    }
}

void DialogoEscena::ponerAnchoContenido(int ancho) {
    anchoContenido_ = ancho;
    ajustarPanel();
}

void DialogoEscena::ajustarPanel() {
    // A panel without a declared width keeps its content's own width.
    if (!anchoContenido_) return;
    const int libre = std::max(0, width() - 2 * kMargen);
    panel_->ensurePolished();  // the style sheet's border is the frame
    const QMargins m = panel_->layout()->contentsMargins();
    const int marco = 2 * panel_->frameWidth();
    // A fixed width replaces the 560 maximum. Content of 420 with side margins of 24 asks for 468
    // plus the frame; a window 400 wide leaves 352, which wins.
    panel_->setFixedWidth(std::min(*anchoContenido_ + m.left() + m.right() + marco, libre));
}

DialogoEscena* DialogoEscena::de(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* d = qobject_cast<DialogoEscena*>(w)) return d;
    return nullptr;
}

void DialogoEscena::cerrar(std::optional<QVariant> valor) {
    // Deletion is deferred, so a second click can still arrive; the callback must run once at
    // most.
    if (cerrado_) return;
    cerrado_ = true;
    hide();
    // Moved to a local so the callback doesn't depend on this object while it runs. `deleteLater`
    // is needed because the caller may be a click handler of a button inside this dialog.
    AlCerrar avisar = std::move(alCerrar_);
    deleteLater();
    if (avisar) vigilar("dialogo", [&] { avisar(std::move(valor)); });
}

void DialogoEscena::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 0x8A));  // the scrim
}

void DialogoEscena::mousePressEvent(QMouseEvent* e) {
    // Presses that the panel's own widgets ignore propagate up to here, hence the geometry test.
    if (cerrarFuera_ && !panel_->geometry().contains(e->position().toPoint())) {
        cerrar();
        return;
    }
    e->accept();  // the scrim swallows input meant for what lies below
}

void DialogoEscena::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        if (cerrarFuera_) cerrar();
        // Accepted even when Escape may not close, so the key doesn't go on to the window below.
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool DialogoEscena::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) {
        // No layout of the window manages the dialog, so it follows the size by hand; the panel's
        // limit depends on the new width.
        setGeometry(parentWidget()->rect());
        ajustarPanel();
    }
    return QWidget::eventFilter(o, e);
}
