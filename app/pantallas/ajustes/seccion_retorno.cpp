/*
 * Shows the monitoring level as a slider with a label beside it and passes the user's moves on as
 * steps. The slider works in whole steps, while mostrar and mostrarNivel take the level itself and
 * leave the conversion to reglasAjustes. The label does not follow the slider by itself: the
 * handler of movido has to call mostrar or mostrarNivel.
 */
#include "pantallas/ajustes/seccion_retorno.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"
#include "pantallas/ajustes/reglas_ajustes.h"

SeccionRetorno::SeccionRetorno(QWidget* padre) : QWidget(padre) {
    const piezasAjustes::SeccionConFila partes = piezasAjustes::encabezadoConFila(this);
    titulo_ = partes.titulo;
    nota_ = partes.nota;
    QWidget* fila = partes.fila;
    nivel_ = new QSlider(Qt::Horizontal, fila);
    nivel_->setObjectName(QStringLiteral("retorno"));
    nivel_->setRange(0, reglasAjustes::kPasosRetorno);
    // QSlider's default page step is 10; with 1, a page key moves a single step.
    nivel_->setPageStep(1);
    valor_ = new QLabel(fila);
    valor_->setTextFormat(Qt::PlainText);
    valor_->setFont(Escena::cifra(14).fuente);
    valor_->setMinimumWidth(48);
    valor_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(nivel_, &QSlider::valueChanged, this, [this](int paso) {
        if (!mostrando_) Q_EMIT movido(paso);
    });
    // Comes only at the end of a drag: a key changes the value without it, so movido alone reports
    // that.
    connect(nivel_, &QSlider::sliderReleased, this, [this] { Q_EMIT soltado(); });
    partes.capaFila->addWidget(nivel_, 1);
    partes.capaFila->addWidget(valor_);
}

void SeccionRetorno::retraducir() {
    const auto& t = l10n::tr();
    titulo_->setText(t.tuVozCascos());
    nota_->setText(t.soloCascosCableBluetoothRetraso());
}

void SeccionRetorno::mostrar(double nivel, bool habilitado) {
    // setValue emits valueChanged, which would go out as a user's move without this flag.
    mostrando_ = true;
    if (!nivel_->isSliderDown()) nivel_->setValue(reglasAjustes::pasoRetorno(nivel));
    nivel_->setEnabled(habilitado);
    mostrando_ = false;
    mostrarNivel(nivel);
}

void SeccionRetorno::mostrarNivel(double nivel) {
    valor_->setText(reglasAjustes::etiquetaRetorno(nivel));
}

bool SeccionRetorno::arrastrando() const {
    return nivel_->isSliderDown();
}
