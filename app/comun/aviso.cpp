#include "comun/aviso.h"

#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "comun/dialogo_escena.h"

namespace {

// An in-window dialog open over `ventana`: its panel fills the window's
// middle down to near the bottom, where a notice stands.
bool hayDialogo(const QWidget* ventana) {
    for (const QObject* o : ventana->children()) {
        const auto* d = qobject_cast<const DialogoEscena*>(o);
        if (d && d->isVisible()) return true;
    }
    return false;
}

}  // namespace

Aviso* Aviso::actual(QWidget* w) {
    QWidget* ventana = w ? w->window() : nullptr;
    if (!ventana) return nullptr;
    return ventana->findChild<Aviso*>(QString(), Qt::FindDirectChildrenOnly);
}

Aviso* Aviso::mostrar(QWidget* sobre, const QString& texto, int duracionMs) {
    QWidget* ventana = sobre ? sobre->window() : nullptr;
    if (!ventana) return nullptr;
    if (Aviso* viejo = actual(ventana)) {
        viejo->hide();
        viejo->setParent(nullptr);
        viejo->deleteLater();
    }
    auto* a = new Aviso(ventana, texto, duracionMs);
    a->show();
    a->raise();
    return a;
}

Aviso::Aviso(QWidget* ventana, const QString& texto, int duracionMs) : QFrame(ventana) {
    setObjectName(QStringLiteral("aviso"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(16, 12, 16, 12);
    etiqueta_ = new QLabel(this);
    etiqueta_->setTextFormat(Qt::PlainText);  // texts from files and servers land here
    etiqueta_->setWordWrap(true);
    etiqueta_->setText(texto);
    capa->addWidget(etiqueta_);
    reloj_ = new QTimer(this);
    reloj_->setSingleShot(true);
    connect(reloj_, &QTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
    reloj_->start(duracionMs);
    ventana->installEventFilter(this);
    colocar();
}

QString Aviso::texto() const {
    return etiqueta_->text();
}

void Aviso::colocar() {
    QWidget* v = parentWidget();
    if (!v) return;
    const int margen = 16;
    const int ancho = std::min(v->width() - 2 * margen, 640);
    etiqueta_->setFixedWidth(std::max(0, ancho - 32));
    adjustSize();
    // Over an open dialog the notice stands at the top, above the dialog,
    // clear of its buttons.
    const bool sobreDialogo = hayDialogo(v);
    const int y = sobreDialogo ? margen : v->height() - height() - margen;
    setGeometry((v->width() - ancho) / 2, y, ancho, height());
    if (sobreDialogo) raise();
}

bool Aviso::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) colocar();
    // A dialog opened or closed while the notice shows: once it is shown
    // (or gone), the notice moves above it (or back down).
    if (o == parentWidget() &&
        (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved) &&
        static_cast<QChildEvent*>(e)->child() != this)
        QTimer::singleShot(0, this, [this] { colocar(); });
    return QFrame::eventFilter(o, e);
}
