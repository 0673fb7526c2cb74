/*
 * Builds the bar as one row, the back arrow followed by the title, and ties the arrow to the
 * screen's navigator.
 */
#include "comun/barra_superior.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "comun/escena.h"
#include "comun/iconos.h"
#include "comun/navegador.h"
#include "comun/pantalla.h"

BarraSuperior::BarraSuperior(Pantalla* pantalla) : QWidget(pantalla) {
    capa_ = new QHBoxLayout(this);
    capa_->setContentsMargins(8, 8, 16, 8);
    capa_->setSpacing(8);
    atras_ = new QToolButton(this);
    atras_->setObjectName(QStringLiteral("atras"));
    atras_->setIcon(iconos::icono(iconos::Forma::atras));
    atras_->setIconSize({24, 24});
    atras_->setFixedSize(40, 40);
    // The navigator is looked up at each click, not when the bar is built; while the screen has
    // none, a click does nothing.
    connect(atras_, &QToolButton::clicked, this, [pantalla] {
        if (pantalla->navegador()) pantalla->navegador()->volver();
    });
    titulo_ = new QLabel(this);
    titulo_->setTextFormat(Qt::PlainText);
    titulo_->setFont(Escena::estilo(Escena::RolTexto::tituloGrande).fuente);
    titulo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    capa_->addWidget(atras_);
    // Stretch 1 gives the title the width left over.
    capa_->addWidget(titulo_, 1);
}
