/*
 * Edits the title and artist on the dialog's own copy of the song and writes them through that
 * copy. abrir puts the form in a DialogoEscena, seguirTitulo ties the error line and the save
 * button to the title at each edit, and guardar writes first and closes with true only after that
 * succeeded. Cancelling closes with false. Buttons reach the dialog through DialogoEscena::de, and
 * vigilar tells guardar of a failure by returning false.
 */
#include "pantallas/biblioteca/dialogo_datos_cancion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"

DialogoDatosCancion::DialogoDatosCancion(const Cancion& cancion) : cancion_(cancion) {
    const auto& t = l10n::tr();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    formulario::titulo(capa, t.tituloEInterprete());
    // The manifest was readable when the card was made; read it defensively
    // all the same, since the folder may have changed since.
    QString titulo, artista;
    // The two values are read in order, so a failure on the artist keeps the title already read,
    // while a failure on the title leaves both fields blank and saving disabled until one is
    // typed.
    vigilar("datos: leer", [&] {
        titulo = cancion_.titulo();
        artista = cancion_.artista().value_or(QString());
    });
    titulo_ = formulario::campo(capa, t.titulo(), titulo);
    error_ = new QLabel(t.ponTitulo());
    error_->setTextFormat(Qt::PlainText);
    error_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;")
                              .arg(QColor::fromRgba(Escena::color::error).name()));
    // The last item of the layout is the gap that follows the field, so inserting at count() - 1
    // puts the error line between the field and that gap.
    capa->insertWidget(capa->count() - 1, error_);  // right under the field
    artista_ = formulario::campo(capa, t.interpreteOpcional(), artista);
    auto* cancelar = formulario::botonTexto(t.cancelar());
    guardar_ = new QPushButton(t.guardar());
    formulario::botones(capa, cancelar, guardar_);

    connect(titulo_, &QLineEdit::textChanged, this, &DialogoDatosCancion::seguirTitulo);
    connect(titulo_, &QLineEdit::returnPressed, this, &DialogoDatosCancion::guardar);
    connect(artista_, &QLineEdit::returnPressed, this, &DialogoDatosCancion::guardar);
    connect(guardar_, &QPushButton::clicked, this, &DialogoDatosCancion::guardar);
    connect(cancelar, &QPushButton::clicked, this, [this] {
        if (auto* d = DialogoEscena::de(this)) d->cerrar(false);
    });
    // The title was filled in before textChanged was connected, so the first state has to be set
    // by hand; otherwise the error line would show under a good title until the first edit.
    seguirTitulo();
}

void DialogoDatosCancion::seguirTitulo() {
    const bool vacio = titulo_->text().trimmed().isEmpty();
    error_->setVisible(vacio);
    guardar_->setEnabled(!vacio);
}

void DialogoDatosCancion::guardar() {
    if (titulo_->text().trimmed().isEmpty()) return;  // guards the Enter key
    // A failed write leaves the dialog open without a notice; it is logged.
    if (!vigilar("datos: guardar",
                 [&] { cancion_.editarDatos(titulo_->text(), artista_->text()); }))
        return;
    if (auto* d = DialogoEscena::de(this)) d->cerrar(true);
}

// The answer takes the form the dialog gives it through respuesta: the value passed to cerrar, or
// none when it was closed without one.
DialogoEscena* DialogoDatosCancion::abrir(QWidget* sobre, const Cancion& cancion,
                                          std::function<void(std::optional<bool>)> alCerrar) {
    auto* contenido = new DialogoDatosCancion(cancion);
    auto* d = DialogoEscena::abrir(sobre, contenido, DialogoEscena::respuesta(std::move(alCerrar)));
    d->ponerAnchoContenido(kAncho);
    // Focus is asked for once the form sits in the dialog, so that typing starts in the title.
    contenido->titulo_->setFocus();
    return d;
}
