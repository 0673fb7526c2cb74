/*
 * Asks the user to confirm or correct the detected language of a song's lyrics. `abrir` wraps the
 * form in a scene dialog, the constructor fills the list with the known languages, and confirming
 * closes the dialog with the chosen code, which reaches the caller through the closing callback.
 */
#include "pantallas/biblioteca/pregunta_idioma.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/formulario.h"
#include "entorno.h"
#include "l10n/idioma.h"

// Codes are compared exactly, case included; one that is not in the list, such as "xx", preselects
// "es".
QString PreguntaIdioma::preseleccion(const QString& detectado) {
    for (const auto& [codigo, n] : idiomas())
        if (codigo == detectado) return codigo;
    return QStringLiteral("es");
}

// Falls back to the raw code, unlike `preseleccion`: for "xx" the sentence shows "xx" while the
// list starts on "es".
QString PreguntaIdioma::nombre(const QString& detectado) {
    for (const auto& [codigo, n] : idiomas())
        if (codigo == detectado) return n;
    return detectado;
}

PreguntaIdioma::PreguntaIdioma(const QString& titulo, const QString& detectado) {
    const auto& t = l10n::tr();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    formulario::titulo(capa, t.idiomaLetra());
    formulario::parrafo(capa, t.pareceEstarSiNoEs(titulo, nombre(detectado)));
    capa->addSpacing(16);
    lista_ = formulario::lista();
    const QString inicial = preseleccion(detectado);
    for (const auto& [codigo, n] : idiomas()) {
        lista_->addItem(n, codigo);
        // The row just added is the last one: a match on the third language gives count 3 and
        // index 2.
        if (codigo == inicial) lista_->setCurrentIndex(lista_->count() - 1);
    }
    capa->addWidget(lista_);
    confirmar_ = new QPushButton(t.confirmar());
    formulario::botones(capa, nullptr, confirmar_);
    // The answer is the code stored as the row's data, not the visible name. The dialog is looked
    // up at the click because the form is constructed before it.
    connect(confirmar_, &QPushButton::clicked, this, [this] {
        if (auto* d = DialogoEscena::de(this)) d->cerrar(lista_->currentData().toString());
    });
}

DialogoEscena* PreguntaIdioma::abrir(QWidget* sobre, const QString& titulo,
                                     const QString& detectado,
                                     std::function<void(std::optional<QString>)> alCerrar) {
    DialogoEscena* d = DialogoEscena::abrir(sobre, new PreguntaIdioma(titulo, detectado),
                                            DialogoEscena::respuesta(std::move(alCerrar)),
                                            /*cerrarFuera=*/false);
    d->ponerAnchoContenido(kAncho);
    return d;
}
