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
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    titulo_ = piezasAjustes::encabezado(this);
    nota_ = piezasAjustes::nota(this);
    v->addWidget(titulo_);
    v->addWidget(nota_);

    auto* fila = new QWidget(this);
    auto* h = new QHBoxLayout(fila);
    h->setContentsMargins(0, 4, 0, 0);
    h->setSpacing(16);
    calibrar_ = new QPushButton(fila);
    calibrar_->setObjectName(QStringLiteral("calibrar"));
    calibrar_->setIcon(
        iconos::icono(iconos::Forma::onda, 20, QColor::fromRgba(Escena::color::sobrePrimario)));
    connect(calibrar_, &QPushButton::clicked, this, [this] { Q_EMIT calibrar(); });
    estado_ = piezasAjustes::texto(Escena::RolTexto::cuerpoGrande, fila);
    estado_->setObjectName(QStringLiteral("estadoLatencia"));
    h->addWidget(calibrar_);
    h->addWidget(estado_, 1);
    v->addWidget(fila);

    progreso_ = new QProgressBar(this);
    progreso_->setObjectName(QStringLiteral("progresoCalibracion"));
    progreso_->setRange(0, 0);  // indeterminate
    progreso_->setTextVisible(false);
    progreso_->setFixedHeight(4);
    progreso_->setVisible(false);
    v->addSpacing(8);
    v->addWidget(progreso_);
}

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
