/*
 * Shows a title and one selectable line of text built from the core's version and the songs'
 * folder.
 */
#include "pantallas/ajustes/seccion_acerca.h"

#include <QLabel>
#include <QVBoxLayout>

#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"

SeccionAcerca::SeccionAcerca(QWidget* padre) : QWidget(padre) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    titulo_ = piezasAjustes::encabezado(this);
    texto_ = piezasAjustes::nota(this);
    texto_->setObjectName(QStringLiteral("acerca"));
    texto_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(titulo_);
    v->addWidget(texto_);
}

void SeccionAcerca::retraducir() {
    titulo_->setText(l10n::tr().acerca());
}

// retraducir() renews only the title, so after a language change this must be called again to
// rebuild the text from the new catalogue.
void SeccionAcerca::mostrar(const QString& version, const QString& carpetaCanciones) {
    const auto& t = l10n::tr();
    texto_->setText(
        t.nucleoAudioCanciones(version.isEmpty() ? t.noCargado() : version, carpetaCanciones));
}
