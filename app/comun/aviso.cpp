#include "comun/aviso.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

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
    setGeometry((v->width() - ancho) / 2, v->height() - height() - margen, ancho, height());
}

bool Aviso::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) colocar();
    return QFrame::eventFilter(o, e);
}
