/*
 * Draws the voice test as one of two layouts, chosen by the test's current step, and turns the
 * button clicks into the signals empezar, listo and cancelar. It holds no test logic: whoever owns
 * the PruebaVoz reacts to the signals and calls mostrar again when the step changes. Between those
 * rebuilds mostrarNota changes just the text of the live note, which exists only while a test
 * layout is on the card.
 */
#include "pantallas/mi_voz/tarjeta_prueba_voz.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/escena.h"
#include "comun/iconos.h"
#include "l10n/idioma.h"
#include "pantallas/elementos_tarjeta.h"
#include "pantallas/mi_voz/nota_voz.h"
#include "practica/logro.h"
#include "practica/perfil_voz.h"

using namespace elementos_tarjeta;

TarjetaPruebaVoz::TarjetaPruebaVoz(QWidget* padre) : QFrame(padre) {
    setObjectName(QStringLiteral("tarjetaPruebaVoz"));
    setProperty("tarjeta", true);
    capa_ = new QVBoxLayout(this);
    capa_->setContentsMargins(20, 18, 20, 18);
    capa_->setSpacing(10);
}

void TarjetaPruebaVoz::mostrar(const PruebaVoz& prueba, const std::optional<PerfilVoz>& perfil) {
    vaciar(capa_);
    // Null marks the resting layout. It is set before anything else is built, so mostrarNota
    // cannot write to a label of the layout just emptied.
    nota_ = nullptr;
    const auto& t = l10n::tr();
    // Both layouts show the test's message, each at its own place, so the step is shared here.
    // Without a message nothing is added and no gap is left.
    auto anadirMensaje = [&] {
        if (!prueba.mensaje()) return;
        QLabel* m = texto(Escena::RolTexto::cuerpoMedio, this, Escena::color::primario);
        m->setObjectName(QStringLiteral("mensajeTest"));
        m->setText(*prueba.mensaje());
        capa_->addWidget(m);
    };

    if (prueba.paso() == PruebaVoz::Paso::reposo) {
        capa_->addWidget(encabezado(t.testVoz(), this));
        QLabel* explica = texto(Escena::RolTexto::cuerpoGrande, this);
        explica->setObjectName(QStringLiteral("textoTest"));
        // With a profile the card shows the measured range and a hint, and the button offers to
        // repeat the test; without one it shows the invitation and the button offers a first test.
        if (perfil) {
            explica->setText(t.tuRangoSemitonosVoz(nombreNota(perfil->grave),
                                                   nombreNota(perfil->agudo),
                                                   semitonosPerfil(*perfil), tipoVoz(*perfil)));
            capa_->addWidget(explica);
            QLabel* pista =
                texto(Escena::RolTexto::cuerpoPequeno, this, Escena::color::sobreVariante);
            pista->setText(t.cadaCancionTeProponeTono());
            capa_->addWidget(pista);
        } else {
            explica->setText(t.cantaTuNotaMasGrave());
            capa_->addWidget(explica);
        }
        auto* boton =
            new QPushButton(iconos::icono(iconos::Forma::microfono, 18,
                                          QColor::fromRgba(Escena::color::sobrePrimario)),
                            doblarAmpersand(perfil ? t.repetirTest() : t.hacerTest()), this);
        boton->setObjectName(QStringLiteral("empezarTest"));
        connect(boton, &QPushButton::clicked, this, &TarjetaPruebaVoz::empezar);
        capa_->addWidget(boton, 0, Qt::AlignLeft);
        anadirMensaje();
        return;
    }

    // Any step that is neither reposo nor grave gets the texts of the second half, the high note.
    const bool grave = prueba.paso() == PruebaVoz::Paso::grave;
    capa_->addWidget(encabezado(grave ? t.n12TuNotaMas() : t.n22TuNotaMas(), this));
    QLabel* instruccion = texto(Escena::RolTexto::cuerpoGrande, this);
    instruccion->setText(grave ? t.cantaAaaBajandoHastaNota() : t.ahoraSubeHastaNotaMas());
    capa_->addWidget(instruccion);
    nota_ = new QLabel(this);
    nota_->setObjectName(QStringLiteral("notaActual"));
    nota_->setTextFormat(Qt::PlainText);
    nota_->setAlignment(Qt::AlignCenter);
    nota_->setFont(Escena::cifra(56).fuente);
    capa_->addWidget(nota_);
    // Fills the new label at once, so that the card does not stay blank until the next tick.
    mostrarNota(prueba);
    // The low note is repeated under the live one as soon as the test has it, so the singer still
    // sees it while looking for the high note.
    if (prueba.notaGrave()) {
        QLabel* g = texto(Escena::RolTexto::cuerpoMedio, this, Escena::color::sobreVariante);
        g->setObjectName(QStringLiteral("notaGrave"));
        g->setAlignment(Qt::AlignCenter);
        g->setText(t.grave(nombreNota(*prueba.notaGrave())));
        capa_->addWidget(g);
    }
    anadirMensaje();
    auto* fila = new QHBoxLayout;
    auto* cancelar = new QPushButton(doblarAmpersand(t.cancelar()), this);
    cancelar->setObjectName(QStringLiteral("cancelarTest"));
    cancelar->setProperty("variante", QStringLiteral("texto"));
    connect(cancelar, &QPushButton::clicked, this, &TarjetaPruebaVoz::cancelar);
    auto* listo = new QPushButton(doblarAmpersand(t.listo()), this);
    listo->setObjectName(QStringLiteral("listoTest"));
    connect(listo, &QPushButton::clicked, this, &TarjetaPruebaVoz::listo);
    fila->addWidget(cancelar);
    fila->addStretch();
    fila->addWidget(listo);
    capa_->addLayout(fila);
}

void TarjetaPruebaVoz::mostrarNota(const PruebaVoz& prueba) {
    // A tick may arrive while the card is at rest; there is no label to update then.
    if (!nota_) return;
    // A dash stands in when no note is being heard, which keeps the label from becoming empty.
    nota_->setText(prueba.notaActual() ? nombreNota(*prueba.notaActual())
                                       : QStringLiteral("\u2014"));
}
