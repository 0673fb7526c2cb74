/*
 * Lays its children out by hand, with no Qt layout, because they overlap. The constructor creates
 * the guide first, so it lies beneath the chip and the points. `poner` and `ponerBanda` change
 * what is shown and then call `colocar`, as a resize does, so positions are worked out in that one
 * place.
 */
#include "pantallas/cantar/escenario_cantar.h"

#include <optional>

#include "comun/escena.h"
#include "comun/texto_degradado.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/chip_conmutable.h"
#include "pantallas/cantar/guia_tono.h"
#include "pantallas/cantar/iconos_cantar.h"

EscenarioCantar::EscenarioCantar(QWidget* padre) : QFrame(padre) {
    // The style sheet selects by this name, which keeps the border off child frames.
    setObjectName(QStringLiteral("escenario"));
    setStyleSheet(QStringLiteral("QFrame#escenario{background:%1;border:1px solid %2;"
                                 "border-radius:18px;}")
                      .arg(QColor::fromRgba(Escena::color::contenedorBajo).name(),
                           QColor::fromRgba(Escena::color::contornoVariante).name()));
    guia_ = new GuiaTono(this);
    guia_->ponerFondo(QColor::fromRgba(Escena::color::contenedorBajo));
    salvavidas_ =
        new ChipConmutable(iconos_cantar::icono(iconos_cantar::Forma::salvavidas, 18,
                                                QColor::fromRgba(Escena::color::terciario)),
                           l10n::tr().salvavidasTeAyudoVozOriginal(), false, this);
    salvavidas_->setAttribute(Qt::WA_TransparentForMouseEvents);
    salvavidas_->hide();
    puntos_ = new TextoDegradado(QStringLiteral("0"), Escena::cifra(52), this);
    puntos_->setAttribute(Qt::WA_TransparentForMouseEvents);
    puntos_->hide();
}

void EscenarioCantar::ponerBanda(QWidget* banda) {
    // Passing the current band again must stop here, or the delete below would destroy the widget
    // being installed.
    if (banda == banda_) return;
    delete banda_;
    banda_ = banda;
    if (banda_) {
        banda_->setParent(this);
        // `setParent` hides a widget, so it has to be shown again.
        banda_->show();
    }
    colocar();
}

void EscenarioCantar::poner(bool salvavidasActivo, std::optional<int> puntos) {
    // Set again on each call, so the chip follows the current language.
    salvavidas_->ponerEtiqueta(l10n::tr().salvavidasTeAyudoVozOriginal());
    salvavidas_->setVisible(salvavidasActivo);
    if (puntos) puntos_->ponerTexto(QString::number(*puntos));
    puntos_->setVisible(puntos.has_value());
    colocar();
}

void EscenarioCantar::resizeEvent(QResizeEvent*) {
    colocar();
}

void EscenarioCantar::colocar() {
    // Inside the frame's rounded border: a corner 6 pixels in from both
    // sides lies within the 18-pixel radius.
    // The practice band takes the top of the stage: the guide draws below
    // it, so that no note lies hidden under the band.
    int arriba = 6;
    // With a band 40 high, it spans 10 to 50 and the guide starts at 56, leaving a gap of 6.
    if (banda_) {
        const int alto = banda_->sizeHint().height();
        banda_->setGeometry(QRect(12, 10, width() - 24, alto));
        banda_->raise();
        arriba = 10 + alto + 6;
    }
    guia_->setGeometry(rect().adjusted(6, arriba, -6, -6));
    salvavidas_->setGeometry(QRect(QPoint(16, 14), salvavidas_->sizeHint()));
    const QSize sp = puntos_->sizeHint();
    // Anchored by the right edge: on a stage 400 wide, a 90-wide number starts at 290 and keeps 20
    // free however many digits it has.
    puntos_->setGeometry(QRect(QPoint(width() - sp.width() - 20, 8), sp));
    // Must come after the band's own raise, which would otherwise leave the band over the points.
    puntos_->raise();
}
