/*
 * Lays out the placeholder as one centred column of icon, wrapped text and button, and runs the
 * given callback when the button is clicked. The text is fixed at construction; the member copy
 * only serves the getter.
 */
#include "pantallas/biblioteca/vacia.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "comun/boton_escena.h"
#include "comun/escena.h"
#include "comun/iconos.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/cuadro_acento.h"

Vacia::Vacia(const QString& texto, std::function<void()> alAnadir, QWidget* padre)
    : QWidget(padre), texto_(texto) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 40, 16, 40);
    col->setSpacing(0);
    // Paired with the stretch at the end, this keeps the group vertically centred in a tall
    // window.
    col->addStretch();
    col->addWidget(new CuadroAcento(iconos::Forma::musica, 84, 24, 40, this), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    auto* etiqueta = new QLabel(texto, this);
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setWordWrap(true);
    etiqueta->setAlignment(Qt::AlignCenter);
    etiqueta->setFont(Escena::estilo(Escena::RolTexto::tituloMedio).fuente);
    etiqueta->setMaximumWidth(460);
    // Centred by stretches, not by an alignment: a word-wrapped label given
    // an alignment gets its one-line size and the later lines are cut off.
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    // The weight of 100 against 1 gives the label nearly all the width until it reaches its
    // 460-pixel maximum. The stretches share the rest: a 900-pixel row leaves 220 on each side.
    fila->addWidget(etiqueta, 100);
    fila->addStretch(1);
    col->addLayout(fila);
    col->addSpacing(20);
    boton_ = new BotonEscena(iconos::icono(iconos::Forma::mas, 18, QColor::fromRgba(0xFF1A0A12)),
                             l10n::tr().anadirCancion(), false, this);
    connect(boton_, &BotonEscena::clicked, this, [alAnadir = std::move(alAnadir)] {
        vigilar("vacia: anadir", [&] {
            if (alAnadir) alAnadir();
        });
    });
    col->addWidget(boton_, 0, Qt::AlignHCenter);
    col->addStretch();
}
