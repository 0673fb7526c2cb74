/*
 * Shows the song's key and reports the key the user asks for through `alPoner`. The constructor
 * builds either a slider or two buttons around a label, and `poner` refreshes whichever exists. A
 * press does not change the shown key: the owner has to answer with `poner`, or the next press
 * asks for the same key again.
 */
#include "pantallas/cantar/mando_tono.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "comun/escena.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/control_deslizador.h"
#include "pantallas/cantar/iconos_cantar.h"

MandoTono::MandoTono(ControlTono tipo, QWidget* padre) : QWidget(padre), tipo_(tipo) {
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(8);
    // Only one kind of control is built; the pointers of the other stay null, and `poner` tells
    // the kinds apart by `deslizador_`.
    if (tipo_ == ControlTono::completo) {
        deslizador_ = new ControlDeslizador(-6, 6, 12);
        deslizador_->alMover = [this](double v) {
            if (alPoner) alPoner(int(std::lround(v)), false);
        };
        deslizador_->alSoltar = [this](double v) {
            if (alPoner) alPoner(int(std::lround(v)), true);
        };
        capa->addWidget(deslizador_);
    } else {
        auto boton = [](iconos_cantar::Forma forma) {
            auto* b = new QToolButton;
            b->setIcon(iconos_cantar::icono(forma, 20));
            b->setIconSize(QSize(20, 20));
            b->setAutoRaise(true);
            b->setFixedSize(36, 36);
            return b;
        };
        menos_ = boton(iconos_cantar::Forma::menos);
        mas_ = boton(iconos_cantar::Forma::mas);
        texto_ = new QLabel;
        texto_->setTextFormat(Qt::PlainText);
        texto_->setFont(Escena::cifra(14, std::nullopt, 600).fuente);
        texto_->setAlignment(Qt::AlignCenter);
        capa->addWidget(menos_);
        capa->addWidget(texto_);
        capa->addWidget(mas_);
        connect(menos_, &QToolButton::clicked, this, [this] {
            // Counts from the last key given to `poner`, rounded. The range is not checked here;
            // the limit comes from `poner` disabling the button.
            if (alPoner) alPoner(int(std::lround(tono_)) - 1, true);
        });
        connect(mas_, &QToolButton::clicked, this, [this] {
            if (alPoner) alPoner(int(std::lround(tono_)) + 1, true);
        });
    }
    poner(0, false);
}

// Halves round away from zero: 0.4 shows as the original key, 0.5 as "+1" and -2.6 as "-3".
// Negative numbers bring their own sign.
QString MandoTono::textoTono(double tono) {
    const int n = int(std::lround(tono));
    if (n == 0) return l10n::tr().tonoOriginalCorto();
    return n > 0 ? QStringLiteral("+%1").arg(n) : QString::number(n);
}

void MandoTono::poner(double tono, bool bloqueado) {
    tono_ = tono;
    const auto& t = l10n::tr();
    if (deslizador_) {
        deslizador_->poner(tono, t.tono() + QStringLiteral(": ") + textoTono(tono));
        deslizador_->setEnabled(!bloqueado);
        return;
    }
    texto_->setText(t.tono() + QStringLiteral(": ") + textoTono(tono));
    // As wide as its widest key, so that the row of controls stays put.
    int ancho = 0;
    // Measured again at each call, because the label's words follow the current language.
    for (int k = -6; k <= 6; ++k)
        ancho = std::max(ancho, texto_->fontMetrics().horizontalAdvance(
                                    t.tono() + QStringLiteral(": ") + textoTono(k)));
    texto_->setMinimumWidth(ancho);
    menos_->setToolTip(t.bajarTono().toHtmlEscaped());
    mas_->setToolTip(t.subirTono().toHtmlEscaped());
    // For whole keys this keeps the requests within -6 to 6: at 6 only minus works, at -6 only
    // plus.
    menos_->setEnabled(!bloqueado && tono > -6);
    mas_->setEnabled(!bloqueado && tono < 6);
}
