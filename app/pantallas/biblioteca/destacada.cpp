/*
 * Lays out the whole card in the constructor from one song record, and paints only the background
 * behind it in paintEvent. The children form up to three columns: the cover when there is width
 * for it, then the song's texts and the sing button, then the score when there is one. Nothing
 * here updates a card after it is made, so a new score or another song needs a new card.
 */
#include "pantallas/biblioteca/destacada.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "comun/boton_escena.h"
#include "comun/chip.h"
#include "comun/escena.h"
#include "comun/iconos.h"
#include "comun/portada.h"
#include "comun/registro_fallos.h"
#include "comun/rotulo.h"
#include "comun/texto_cortado.h"
#include "comun/texto_degradado.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/color_medalla.h"
#include "pantallas/biblioteca/linea_datos.h"

Destacada::Destacada(const FichaCancion& ficha, bool amplio, std::function<void()> alCantar,
                     QWidget* padre)
    : QFrame(padre) {
    const auto& t = l10n::tr();
    const int margen = amplio ? 28 : 20;
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(margen, margen, margen, margen);
    fila->setSpacing(amplio ? 28 : 16);
    if (amplio) fila->addWidget(new Portada(ficha.titulo, 168), 0, Qt::AlignVCenter);

    auto* col = new QVBoxLayout;
    col->setSpacing(10);
    col->addWidget(new Chip(iconos::Forma::fuego, t.sigueDondeLoDejaste(),
                            QColor::fromRgba(Escena::color::primario)),
                   0, Qt::AlignLeft);
    const Escena::EstiloTexto grande =
        Escena::cifra(amplio ? 42 : 30, QColor::fromRgba(Escena::color::sobreSuperficie));
    col->addWidget(new TextoCortado(ficha.titulo, grande.fuente, *grande.color));
    col->addWidget(new LineaDatos(ficha.artista, ficha.duracion, QStringLiteral("  ·  "),
                                  Escena::estilo(Escena::RolTexto::cuerpoGrande).fuente,
                                  QColor::fromRgba(Escena::color::sobreVariante)));
    col->addSpacing(6);
    // The button is made even when there is nothing to call, so botonCantar() gives a widget in
    // both cases and only its visibility differs.
    cantar_ =
        new BotonEscena(iconos::icono(iconos::Forma::microfono, 22, Qt::black), t.cantar(), true);
    // Without a singing screen to open there is no sing button.
    cantar_->setVisible(bool(alCantar));
    // The function is moved into the slot, so the visibility test on the parameter has to come
    // before this point.
    connect(cantar_, &BotonEscena::clicked, this, [alCantar = std::move(alCantar)] {
        vigilar("destacada: cantar", [&] {
            if (alCantar) alCantar();
        });
    });
    col->addWidget(cantar_, 0, Qt::AlignLeft);
    fila->addLayout(col, 1);

    // The medal chip sits inside this condition too: a record without a best total shows neither
    // score nor medal, and puntos_ keeps its null default.
    if (ficha.mejor) {
        auto* derecha = new QVBoxLayout;
        derecha->setSpacing(6);
        derecha->addStretch();
        derecha->addWidget(new Rotulo(t.mejorPuntuacion()), 0, Qt::AlignRight);
        puntos_ =
            new TextoDegradado(QString::number(*ficha.mejor), Escena::cifra(amplio ? 44 : 30));
        derecha->addWidget(puntos_, 0, Qt::AlignRight);
        // For `ninguna` there is no colour, so the score stands without a chip.
        if (auto color = colorMedalla(ficha.medalla))
            derecha->addWidget(
                new Chip(iconos::Forma::trofeo, nombreMedalla(ficha.medalla), *color), 0,
                Qt::AlignRight);
        derecha->addStretch();
        fila->addLayout(derecha);
    }
}

void Destacada::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the border on whole
    // pixels and inside the widget: at a width of 300 the path runs from 0.5 to 299.5 and the
    // stroke from 0 to 300.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(caja.left(), 0, caja.right(), 0);
    g.setColorAt(0, QColor::fromRgba(0xFF2A1730));
    g.setColorAt(1, QColor::fromRgba(0xFF1A1628));
    p.setPen(QPen(QColor::fromRgba(Escena::color::contornoVariante), 1));
    p.setBrush(g);
    p.drawRoundedRect(caja, 22, 22);
}
