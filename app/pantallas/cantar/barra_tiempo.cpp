/*
 * One slider counted in milliseconds serves two flows. `poner` shows the playback position on it
 * with signals blocked, and the user's moves leave through `alBuscar` in seconds. Both share
 * `enviado_`: a step that lands on the position last sought is dropped, until `poner` moves the
 * handle.
 */
#include "pantallas/cantar/barra_tiempo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "comun/escena.h"
#include "entorno.h"

namespace {
QLabel* cifra() {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setFont(Escena::cifra(13, std::nullopt, 600).fuente);
    l->setMinimumWidth(44);
    l->setAlignment(Qt::AlignCenter);
    return l;
}
}  // namespace

BarraTiempo::BarraTiempo(QWidget* padre) : QWidget(padre) {
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(24, 0, 24, 0);
    capa->setSpacing(12);
    pos_ = cifra();
    duracion_ = cifra();
    deslizador_ = new QSlider(Qt::Horizontal);
    deslizador_->setFixedHeight(32);
    capa->addWidget(pos_);
    capa->addWidget(deslizador_, 1);
    capa->addWidget(duracion_);
    // Milliseconds on the slider; only the user's moves seek: a drag, and a
    // step taken at once (a click on the groove, which puts the handle at
    // the click, a key, the wheel). The click's jump is announced twice.
    connect(deslizador_, &QSlider::sliderMoved, this, [this](int ms) {
        enviado_ = ms;
        if (alBuscar) alBuscar(segundos(ms));
    });
    connect(deslizador_, &QSlider::actionTriggered, this, [this](int) {
        // While the handle is held, `sliderMoved` already reports the move, and seeking here too
        // would ask twice.
        if (deslizador_->isSliderDown()) return;
        const int ms = deslizador_->sliderPosition();
        if (ms == enviado_) return;
        enviado_ = ms;
        if (alBuscar) alBuscar(segundos(ms));
    });
    poner(0, 0);
}

void BarraTiempo::poner(double pos, double duracion) {
    // Zero, negative and NaN lengths all fail the test and give 1 second, a slider range of 0 to
    // 1000.
    maximo_ = duracion > 0 ? duracion : 1.0;
    const double mostrada = std::isfinite(pos) ? std::clamp(pos, 0.0, maximo_) : 0.0;
    pos_->setText(formatoTiempo(mostrada));
    duracion_->setText(formatoTiempo(duracion));
    const QSignalBlocker bloqueo(deslizador_);
    const int tope = int(std::lround(maximo_ * 1000));
    if (deslizador_->maximum() != tope) {
        deslizador_->setRange(0, tope);
        deslizador_->setPageStep(5000);
        deslizador_->setSingleStep(1000);
    }
    const int ms = int(std::lround(mostrada * 1000));
    if (!deslizador_->isSliderDown() && ms != deslizador_->sliderPosition()) {
        deslizador_->setValue(ms);
        // The handle has moved on, so a click back on the last sought position must seek again:
        // sought 30000, now at 31000, a click at 30000 counts.
        enviado_ = -1;
    }
}
