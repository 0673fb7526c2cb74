/*
 * Lays out three radio buttons whose group ids are the difficulty values themselves, so no mapping
 * is needed in either direction. A click leaves as elegida(id), and mostrar() checks the button
 * with the given id.
 */
#include "pantallas/ajustes/seccion_dificultad.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "comun/funciones_edicion.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"

SeccionDificultad::SeccionDificultad(QWidget* padre) : QWidget(padre) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    titulo_ = piezasAjustes::encabezado(this);
    v->addWidget(titulo_);
    grupo_ = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* fila = new QWidget(this);
        auto* c = new QVBoxLayout(fila);
        c->setContentsMargins(0, 2, 0, 2);
        c->setSpacing(0);
        radios_[i] = new QRadioButton(fila);
        radios_[i]->setObjectName(QStringLiteral("dificultad%1").arg(i));
        grupo_->addButton(radios_[i], i);
        c->addWidget(radios_[i]);
        // Normal has no note, so notas_[1] stays null and must not be dereferenced.
        if (i != 1) {
            notas_[i] = piezasAjustes::nota(fila);
            notas_[i]->setContentsMargins(30, 0, 0, 0);
            c->addWidget(notas_[i]);
        }
        // The expert row only in the editions that offer it.
        if (i == 2) fila->setVisible(funcionesEdicion().dificultadExperto);
        v->addWidget(fila);
    }
    // idClicked fires on user clicks and not on setChecked(), so mostrar() cannot send a choice
    // back as if the user had made it.
    connect(grupo_, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT elegida(id); });
}

void SeccionDificultad::retraducir() {
    const auto& t = l10n::tr();
    titulo_->setText(t.dificultad());
    radios_[0]->setText(t.facil());
    radios_[1]->setText(t.normal());
    radios_[2]->setText(t.experto());
    notas_[0]->setText(t.margenAmplioAfinacion());
    notas_[2]->setText(t.hayClavarNota());
}

void SeccionDificultad::mostrar(int dificultad) {
    if (QAbstractButton* b = grupo_->button(dificultad)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while all three are cleared. For example, an id of 5 matches no button and ends here.
    grupo_->setExclusive(false);
    for (QRadioButton* r : radios_) r->setChecked(false);
    grupo_->setExclusive(true);
}
