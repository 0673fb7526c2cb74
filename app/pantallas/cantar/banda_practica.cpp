/*
 * Shows which phrase is being practised and asks its owner to move to a neighbouring one. The
 * constructor builds the row with empty labels, and `poner` fills them and must be called again
 * for each change of phrase. The buttons only report an index through `alIrA`; they do not change
 * the band themselves.
 */
#include "pantallas/cantar/banda_practica.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "comun/escena.h"
#include "comun/iconos.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/iconos_cantar.h"

BandaPractica::BandaPractica(QWidget* padre) : QFrame(padre) {
    setObjectName(QStringLiteral("bandaPractica"));
    setStyleSheet(QStringLiteral("QFrame#bandaPractica{background:%1;border:1px solid %2;"
                                 "border-radius:14px;}")
                      .arg(QColor::fromRgba(Escena::color::contenedorAlto).name(),
                           QColor::fromRgba(Escena::color::contorno).name()));
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(14, 8, 8, 8);
    capa->setSpacing(12);
    auto* icono = new QLabel;
    icono->setPixmap(iconos_cantar::icono(iconos_cantar::Forma::repetir, 22,
                                          QColor::fromRgba(Escena::color::primario))
                         .pixmap(22, 22));
    capa->addWidget(icono);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    titulo_ = new QLabel;
    titulo_->setTextFormat(Qt::PlainText);
    titulo_->setFont(Escena::estilo(Escena::RolTexto::tituloMedio).fuente);
    titulo_->setMinimumWidth(0);
    // Ignoring the text's own width lets the title take the space left over, so a long phrase
    // cannot widen the band.
    titulo_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    linea_ = new QLabel;
    linea_->setTextFormat(Qt::PlainText);
    linea_->setStyleSheet(
        QStringLiteral("color:%1;").arg(QColor::fromRgba(Escena::color::sobreVariante).name()));
    textos->addWidget(titulo_);
    textos->addWidget(linea_);
    capa->addLayout(textos, 1);
    // The buttons start without a parent; adding them to the band's layout gives them one.
    auto boton = [](iconos::Forma f) {
        auto* b = new QToolButton;
        b->setIcon(iconos::icono(f, 22));
        b->setAutoRaise(true);
        b->setFixedSize(40, 40);
        return b;
    };
    anterior_ = boton(iconos::Forma::izquierda);
    siguiente_ = boton(iconos::Forma::derecha);
    capa->addWidget(anterior_);
    capa->addWidget(siguiente_);
    // `alIrA` is read at the click, so it can be set or replaced after construction. The index
    // counts from the phrase last given to `poner`, and stays there until the next call.
    connect(anterior_, &QToolButton::clicked, this, [this] {
        if (alIrA) alIrA(frase_ - 1);
    });
    connect(siguiente_, &QToolButton::clicked, this, [this] {
        if (alIrA) alIrA(frase_ + 1);
    });
}

void BandaPractica::poner(int frase, int total, const QString& textoFrase, const QString& linea) {
    frase_ = frase;
    const auto& t = l10n::tr();
    const QString titulo = t.practicando(textoFrase);
    // The title is cut to the label's width at the time of this call, with 40 pixels as the least,
    // and the tooltip carries it uncut.
    titulo_->setText(QFontMetrics(titulo_->font())
                         .elidedText(titulo, Qt::ElideRight, std::max(40, titulo_->width())));
    titulo_->setToolTip(titulo.toHtmlEscaped());
    linea_->setText(linea);
    anterior_->setToolTip(t.fraseAnterior().toHtmlEscaped());
    siguiente_->setToolTip(t.fraseSiguiente().toHtmlEscaped());
    // Phrases count from 0. With 5 phrases, phrase 0 disables the previous button and phrase 4 the
    // next, since 4 + 1 is not below 5. This is what keeps the reported indices in range; the
    // click handlers do not check.
    anterior_->setEnabled(frase >= 1);
    siguiente_->setEnabled(frase + 1 < total);
}
