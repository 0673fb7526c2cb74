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
    // for clicks on the groove, the wheel and keys (the position is already
    // the new one when it fires). `valueChanged` would also fire for values
    // a rebuild sets.
    connect(deslizador_, &QSlider::sliderMoved, this, [this](int p) {
        if (alMover) alMover(mapa(p));
    });
    connect(deslizador_, &QSlider::sliderReleased, this, [this] {
        if (alSoltar) alSoltar(mapa(deslizador_->sliderPosition()));
    });
    connect(deslizador_, &QSlider::actionTriggered, this, [this](int accion) {
        if (accion == QAbstractSlider::SliderMove || deslizador_->isSliderDown()) return;
        // A step taken at once: it moves and is let go in one.
        if (alSoltar) alSoltar(mapa(deslizador_->sliderPosition()));
    });
}

int ControlDeslizador::paso(double valor) const {
    const double r = (valor - min_) / (max_ - min_) * pasos_;
    return std::clamp(int(std::lround(r)), 0, pasos_);
}

double ControlDeslizador::valor() const {
    return mapa(deslizador_->value());
}

void ControlDeslizador::poner(double valor, const QString& etiqueta) {
    rotulo_->setText(etiqueta);
    if (deslizador_->isSliderDown()) return;
    const QSignalBlocker bloqueo(deslizador_);
    deslizador_->setValue(paso(valor));
}
