#include "pantallas/cantar/control_deslizador.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "comun/escena.h"

ControlDeslizador::ControlDeslizador(double min, double max, int pasos, QWidget* padre)
    : QWidget(padre), min_(min), max_(max), pasos_(std::max(1, pasos)) {
    setFixedWidth(200);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(2);
    rotulo_ = new QLabel;
    rotulo_->setTextFormat(Qt::PlainText);
    QFont f = Escena::estilo(Escena::RolTexto::etiquetaMedia).fuente;
    f.setBold(true);
    rotulo_->setFont(f);
    rotulo_->setStyleSheet(
        QStringLiteral("color:%1;").arg(QColor::fromRgba(Escena::color::sobreVariante).name()));
    capa->addWidget(rotulo_);
    deslizador_ = new QSlider(Qt::Horizontal);
    deslizador_->setFixedHeight(32);
    deslizador_->setRange(0, pasos_);
    deslizador_->setPageStep(std::max(1, pasos_ / 10));
    capa->addWidget(deslizador_);

    // The user's moves only: `sliderMoved` while dragging, `actionTriggered`
    // for a click on the groove (the handle jumps to the click, and the
    // press goes on as a drag), the wheel and keys (the position is already
    // the new one when it fires). `valueChanged` would also fire for values
    // a rebuild sets.
    connect(deslizador_, &QSlider::sliderMoved, this, [this](int p) {
        soltado_ = -1;
        if (alMover) alMover(mapa(p));
    });
    connect(deslizador_, &QSlider::sliderReleased, this,
            [this] { soltar(deslizador_->sliderPosition()); });
    connect(deslizador_, &QSlider::actionTriggered, this, [this](int) {
        if (deslizador_->isSliderDown()) return;
        // A step taken at once: it moves and is let go in one.
        soltar(deslizador_->sliderPosition());
    });
}

int ControlDeslizador::paso(double valor) const {
    const double r = (valor - min_) / (max_ - min_) * pasos_;
    return std::clamp(int(std::lround(r)), 0, pasos_);
}

double ControlDeslizador::valor() const {
    return mapa(deslizador_->value());
}

void ControlDeslizador::soltar(int p) {
    // A click's jump is announced twice, and its release without a move
    // would repeat it.
    if (p == soltado_) return;
    soltado_ = p;
    if (alSoltar) alSoltar(mapa(p));
}

void ControlDeslizador::poner(double valor, const QString& etiqueta) {
    rotulo_->setText(etiqueta);
    if (deslizador_->isSliderDown()) return;
    const int p = paso(valor);
    if (p == deslizador_->sliderPosition()) return;  // the echo of the user's own move
    const QSignalBlocker bloqueo(deslizador_);
    deslizador_->setValue(p);
    soltado_ = -1;
}
