/*
 * Builds the question as plain content and lets a DialogoEscena show it and carry the answer back.
 * Each button closes the dialog with its own bool, which the adapter from `respuesta` turns into
 * the caller's optional; a dismissal arrives as nullopt.
 */
#include "comun/dialogo_confirmar.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/formulario.h"

DialogoConfirmar::DialogoConfirmar(const QString& titulo, const QString& texto, const QString& no,
                                   const QString& si) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    formulario::titulo(capa, titulo);
    formulario::parrafo(capa, texto);
    no_ = formulario::botonTexto(no);
    si_ = new QPushButton(si);
    formulario::botones(capa, no_, si_);
    connect(no_, &QPushButton::clicked, this, [this] {
        // Looked up at the click, since this widget is built before `abrir` puts it inside a
        // dialog.
        if (auto* d = DialogoEscena::de(this)) d->cerrar(false);
    });
    connect(si_, &QPushButton::clicked, this, [this] {
        if (auto* d = DialogoEscena::de(this)) d->cerrar(true);
    });
}

DialogoEscena* DialogoConfirmar::abrir(QWidget* sobre, const QString& titulo, const QString& texto,
                                       const QString& no, const QString& si,
                                       std::function<void(std::optional<bool>)> alCerrar) {
    DialogoEscena* d = DialogoEscena::abrir(sobre, new DialogoConfirmar(titulo, texto, no, si),
                                            DialogoEscena::respuesta(std::move(alCerrar)));
    d->ponerAnchoContenido(kAncho);
    return d;
}
