/*
 * Stacks a top bar over a scroll area in a zero-margin column installed on the given screen, and
 * returns the bar and the area's body. Both are owned through Qt's parent chain, so the returned
 * pointers live no longer than the screen.
 */
#include "comun/marco_desplazable.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "comun/barra_superior.h"
#include "comun/pantalla.h"

MarcoDesplazable montarMarcoDesplazable(Pantalla* pantalla, const QString& nombreBarra,
                                        const QString& nombreCuerpo) {
    auto* raiz = new QVBoxLayout(pantalla);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    auto* barra = new BarraSuperior(pantalla);
    barra->setObjectName(nombreBarra);
    raiz->addWidget(barra);

    auto* desplazable = new QScrollArea(pantalla);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cuerpo = new QWidget(desplazable);
    cuerpo->setObjectName(nombreCuerpo);
    desplazable->setWidget(cuerpo);
    // Stretch 1 against the bar's 0 gives the area all the spare height.
    raiz->addWidget(desplazable, 1);
    return {barra, cuerpo};
}
