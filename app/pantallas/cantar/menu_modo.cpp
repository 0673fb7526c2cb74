/*
 * Offers the modes as ticked menu entries and reports the chosen one through `alElegir`. The shown
 * mode changes only through `poner`: Qt toggles a checkable entry when it is clicked, so the
 * handler first restores the ticks from `modo_` and then tells the owner.
 */
#include "pantallas/cantar/menu_modo.h"

#include <QActionGroup>
#include <QMenu>

#include "l10n/idioma.h"
#include "pantallas/cantar/iconos_cantar.h"

MenuModo::MenuModo(QWidget* padre) : QToolButton(padre) {
    setAutoRaise(true);
    setIconSize(QSize(22, 22));
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
    menu_ = new QMenu(this);
    menu_->setStyleSheet(QStringLiteral("QMenu::item{min-height:48px;padding:0 24px 0 32px;}"));
    for (int i = 0; i < 3; ++i) {
        entradas_[i] = menu_->addAction(QString());
        entradas_[i]->setCheckable(true);
        // The entry's index is the numeric value of `Modo`; `textos` in `poner` and `entrada` rely
        // on the same order.
        const Modo m = static_cast<Modo>(i);
        connect(entradas_[i], &QAction::triggered, this, [this, m] {
            // The tick follows the state at the next rebuild, not the click.
            poner(modo_, isEnabled());
            if (alElegir) alElegir(m);
        });
    }
    setMenu(menu_);
    poner(Modo::solo, true);
}

void MenuModo::poner(Modo modo, bool habilitado) {
    modo_ = modo;
    const auto& t = l10n::tr();
    const QString textos[3] = {t.solo(), t.duoOsTurnaisLineas(), t.dueloGanaQuienAfineMas()};
    // A single '&' in a menu text would mark a shortcut and vanish, so it is doubled.
    for (int i = 0; i < 3; ++i)
        entradas_[i]->setText(QString(textos[i]).replace('&', QStringLiteral("&&")));
    setToolTip(t.soloDuoDuelo().toHtmlEscaped());
    setIcon(iconos_cantar::icono(
        modo == Modo::solo ? iconos_cantar::Forma::persona : iconos_cantar::Forma::personas, 22));
    // The entries share no action group, so the loop clears the other ticks itself.
    for (int i = 0; i < 3; ++i) entradas_[i]->setChecked(i == static_cast<int>(modo));
    setEnabled(habilitado);
}
