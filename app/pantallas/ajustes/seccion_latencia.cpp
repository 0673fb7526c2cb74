/*
 * Builds the calibrate button, its status line and a thin progress bar, and reports a click as the
 * calibrar signal without starting a run itself. Whoever handles the signal feeds the state of the
 * run back through mostrar. The constructor gives the labels and the button no text, so retraducir
 * has to run before the section is shown.
 */
#include "pantallas/ajustes/seccion_latencia.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/iconos.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"

SeccionLatencia::SeccionLatencia(QWidget* padre) : QWidget(padre) {
    const piezasAjustes::SeccionConFila partes = piezasAjustes::encabezadoConFila(this);
    titulo_ = partes.titulo;
    nota_ = partes.nota;
    QWidget* fila = partes.fila;
    calibrar_ = new QPushButton(fila);
    calibrar_->setObjectName(QStringLiteral("calibrar"));
    calibrar_->setIcon(
        iconos::icono(iconos::Forma::onda, 20, QColor::fromRgba(Escena::color::sobrePrimario)));
    connect(calibrar_, &QPushButton::clicked, this, [this] { Q_EMIT calibrar(); });
    estado_ = piezasAjustes::texto(Escena::RolTexto::cuerpoGrande, fila);
    estado_->setObjectName(QStringLiteral("estadoLatencia"));
    partes.capaFila->addWidget(calibrar_);
    partes.capaFila->addWidget(estado_, 1);

    progreso_ = new QProgressBar(this);
    progreso_->setObjectName(QStringLiteral("progresoCalibracion"));
    progreso_->setRange(0, 0);  // indeterminate
    progreso_->setTextVisible(false);
    progreso_->setFixedHeight(4);
    // Hidden explicitly, so that showing the parent does not bring the bar up with it.
    progreso_->setVisible(false);
    partes.columna->addSpacing(8);
    partes.columna->addWidget(progreso_);
}

// The status line is left alone: its text comes ready-made through mostrar, which has to be called
// again after a change of language.
void SeccionLatencia::retraducir() {
    const auto& t = l10n::tr();
    titulo_->setText(t.latencia());
    nota_->setText(t.sonidoTardaSalirAltavozTu());
    calibrar_->setText(t.calibrar());
}

void SeccionLatencia::mostrar(bool calibrando, const QString& estado) {
    calibrar_->setEnabled(!calibrando);
    progreso_->setVisible(calibrando);
    estado_->setText(estado);
}
