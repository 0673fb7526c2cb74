#include "comun/aviso.h"

#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "comun/dialogo_escena.h"

namespace {

// The widgets notices keep clear of; gone ones are skipped and dropped.
std::vector<QPointer<QWidget>> gEvitados;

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

void Aviso::evitar(QWidget* w) {
    std::erase_if(gEvitados, [](const QPointer<QWidget>& p) { return !p; });
    if (!w) return;
    gEvitados.emplace_back(w);
    if (Aviso* a = actual(w)) a->colocar();  // one already shown makes room
}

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
    // clear of its buttons; otherwise at the bottom, clear of the widgets
    // the screen asked it to avoid.
    const bool sobreDialogo = hayDialogo(v);
    const int y = sobreDialogo ? margen : v->height() - height() - margen;
    const QRect caja((v->width() - ancho) / 2, y, ancho, height());
    setGeometry(sobreDialogo ? caja : apartar(caja));
    if (sobreDialogo) raise();
}

QRect Aviso::apartar(QRect caja) const {
    QWidget* v = parentWidget();
    const int hueco = 16;
    for (const QPointer<QWidget>& w : gEvitados) {
        if (!w || w->window() != v || !w->isVisible()) continue;
        const QRect ocupado(w->mapTo(v, QPoint(0, 0)), w->size());
        if (caja.intersects(ocupado)) caja.moveBottom(ocupado.top() - hueco - 1);
    }
    return caja;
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
