/*
 * Shows the key on a chip whose click opens a menu of keys to choose from. The menu is filled only
 * when `menu()` is first called, and the choice leaves through `alElegirTono` or `alMedirVoz`; the
 * chip's text changes only when `poner` is called. After a change of language `poner` marks the
 * menu as not built, and the next opening fills it again.
 */
#include "pantallas/cantar/menu_voz.h"

#include <QHBoxLayout>
#include <QMenu>
#include <algorithm>

#include "comun/iconos.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/chip_conmutable.h"
#include "pantallas/cantar/mando_tono.h"

namespace {
// Menu texts: '&' would mark a shortcut.
QString textoMenu(QString s) {
    return s.replace('&', QStringLiteral("&&"));
}
}  // namespace

MenuVoz::MenuVoz(ControlTono tipo, std::optional<VozRapida> registro, QWidget* padre)
    : QWidget(padre), tipo_(tipo), registro_(registro) {
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    cara_ = new ChipConmutable(iconos::icono(iconos::Forma::voz, 18), QString(), false);
    capa->addWidget(cara_);
    menu_ = new QMenu(this);
    menu_->setStyleSheet(QStringLiteral("QMenu::item{min-height:48px;padding:0 24px 0 16px;}"));
    const auto& t = l10n::tr();
    // No register and the original one share the general hint; the other two name the melody in
    // use.
    const QString ayuda = !registro || *registro == VozRapida::original ? t.elegirTonoParaTuVoz()
                          : *registro == VozRapida::aguda               ? t.melodiaAguda()
                                                                        : t.melodiaGrave();
    cara_->setToolTip(ayuda.toHtmlEscaped());
    // Goes through `menu()` and not `menu_`, since that is what fills the menu before it appears
    // under the chip.
    connect(cara_, &QAbstractButton::clicked, this,
            [this] { menu()->popup(cara_->mapToGlobal(QPoint(0, cara_->height()))); });
    poner(0, false);
}

QMenu* MenuVoz::menu() {
    if (!construido_) construir();
    return menu_;
}

void MenuVoz::construir() {
    construido_ = true;
    menu_->clear();
    const auto& t = l10n::tr();
    // The translated word for the original key serves as the language marker that `poner` compares
    // later.
    idioma_ = t.tonoOriginalCorto();
    // Asked for only while nothing is stored, so a rebuild reuses the proposals. An unset callback
    // stores empty proposals too, so it has to be set before the first opening.
    if (!propuestas_) propuestas_ = propuestas ? propuestas() : PropuestasVoz{};
    const PropuestasVoz& p = *propuestas_;
    auto entrada = [this](const QString& texto, std::function<void()> accion) {
        QAction* a = menu_->addAction(textoMenu(texto));
        connect(a, &QAction::triggered, this, [accion = std::move(accion)] { accion(); });
    };
    // Within this method the name hides the member `poner`. It makes the action for one key, and
    // `alElegirTono` is looked up at the click, so it may be set after the menu is built.
    auto poner = [this](int s) {
        return [this, s] {
            if (alElegirTono) alElegirTono(s);
        };
    };
    entrada(t.tonoOriginalCorto(), poner(0));
    if (p.grave)
        entrada(t.vozGraveHombre() + QStringLiteral(" · ") + p.grave->texto,
                poner(p.grave->semitonos));
    if (p.aguda)
        entrada(t.vozAgudaMujer() + QStringLiteral(" · ") + p.aguda->texto,
                poner(p.aguda->semitonos));
    if (tipo_ == ControlTono::completo) {
        // Only the full kind of control gets this last entry: the ideal key if there is one,
        // otherwise an offer to measure the voice.
        if (p.ideal)
            entrada(t.tonoIdealParaTuVoz(p.ideal->texto), poner(p.ideal->semitonos));
        else
            entrada(t.cualEsTuTonoHaz(), [this] {
                if (alMedirVoz) alMedirVoz();
            });
    }
}

void MenuVoz::poner(double tono, bool bloqueado) {
    const auto& t = l10n::tr();
    cara_->ponerEtiqueta(t.vozTono(MandoTono::textoTono(tono)));
    // As wide as its widest key, so that a change of key does not move the
    // centred row of controls.
    if (medido_ != t.vozTono(QString())) {
        // The label with an empty key stands for the language, so the thirteen widths are measured
        // again only when its wording changes.
        medido_ = t.vozTono(QString());
        int ancho = 0;
        for (int k = -6; k <= 6; ++k)
            ancho = std::max(ancho, cara_->anchoPara(t.vozTono(MandoTono::textoTono(k))));
        cara_->setMinimumWidth(ancho);
    }
    const QString ayuda = !registro_ || *registro_ == VozRapida::original ? t.elegirTonoParaTuVoz()
                          : *registro_ == VozRapida::aguda                ? t.melodiaAguda()
                                                                          : t.melodiaGrave();
    cara_->setToolTip(ayuda.toHtmlEscaped());
    // Another language: the entries are remade at the next opening.
    if (construido_ && idioma_ != t.tonoOriginalCorto()) construido_ = false;
    // A disabled chip sends no clicks, so the menu cannot be opened from it while the key is
    // locked.
    cara_->setEnabled(!bloqueado);
}
