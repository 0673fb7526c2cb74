/*
 * Offers the interface languages in a drop-down list whose entries carry the language code as
 * data. Choosing one emits elegido with that code, or with nullopt for the system's language, and
 * mostrar() selects the entry for the stored code.
 */
#include "pantallas/ajustes/seccion_idioma.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include "comun/formulario.h"
#include "comun/iconos.h"
#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"

SeccionIdioma::SeccionIdioma(QWidget* padre) : QWidget(padre) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    auto* icono = new QLabel(this);
    icono->setPixmap(
        iconos::icono(iconos::Forma::idioma, 24, QColor::fromRgba(Escena::color::sobreVariante))
            .pixmap(24, 24));
    etiqueta_ = piezasAjustes::texto(Escena::RolTexto::cuerpoGrande, this);
    // The theme's drop-down list, as the other lists of the application.
    idioma_ = formulario::lista();
    idioma_->setObjectName(QStringLiteral("idioma"));
    // The system entry must stay first: its invalid QVariant stands for no code, and retraducir()
    // and mostrar() both rely on index 0.
    idioma_->addItem(QString(), QVariant());
    for (const l10n::IdiomaApp& i : l10n::idiomasApp())
        idioma_->addItem(i.nombre.toString(), i.codigo.toString());
    idioma_->setMinimumWidth(180);
    // activated fires only on a user's choice, so setCurrentIndex() in mostrar() does not emit
    // elegido.
    connect(idioma_, &QComboBox::activated, this, [this](int indice) {
        if (indice < 0) return;
        const QVariant codigo = idioma_->itemData(indice);
        Q_EMIT elegido(codigo.isValid() ? std::optional<QString>(codigo.toString()) : std::nullopt);
    });
    h->addWidget(icono);
    h->addWidget(etiqueta_, 1);
    h->addWidget(idioma_);
}

void SeccionIdioma::retraducir() {
    const auto& t = l10n::tr();
    etiqueta_->setText(t.idiomaApp());
    idioma_->setItemText(0, t.idiomaSistema());
}

void SeccionIdioma::mostrar(const std::optional<QString>& idioma) {
    const int i = idioma_->findData(idioma ? QVariant(*idioma) : QVariant());
    // A stored code missing from the list falls back to the system entry on display; the record is
    // not changed.
    idioma_->setCurrentIndex(i >= 0 ? i : 0);
}
