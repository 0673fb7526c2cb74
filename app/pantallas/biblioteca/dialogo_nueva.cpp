/*
 * Asks for the title, artist and lyrics language of a new song and hands them back as one
 * ResultadoNueva. The path is: abrir fills the title through tituloPropuesto, the process button
 * gathers the fields through resultado and closes the dialog with the answer packed in a QVariant,
 * and the function given by abrir unpacks it for the caller. The two static helpers touch no
 * widget, so the rules for titles and blanks can be used without a dialog.
 */
#include "pantallas/biblioteca/dialogo_nueva.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/formulario.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"

// For "musica/07 - Luna.mp3" the steps give "07 - Luna.mp3", then "07 - Luna", then "Luna". A name
// that ends in a slash has an empty last piece and so proposes an empty title.
QString DialogoNueva::tituloPropuesto(const QString& nombre) {
    static const QRegularExpression separador(QStringLiteral("[\\\\/]"));
    // Only the last dot and what follows it match, so "a.b.mp3" keeps "a.b"; a name that ends in a
    // dot is left alone.
    static const QRegularExpression extension(QStringLiteral("\\.[^.]+$"));
    // The hyphen is required, so a title that merely starts with a number, such as "99 globos",
    // keeps it.
    static const QRegularExpression pista(QStringLiteral("^\\d+\\s*-\\s*"));
    QString t = nombre.split(separador).last();
    t.remove(extension);  // before the track number: "01-02.wav" gives "02"
    t.remove(pista);
    return t;
}

ResultadoNueva DialogoNueva::resultado(const QString& titulo, const QString& artista,
                                       const std::optional<QString>& idioma) {
    ResultadoNueva r;
    r.titulo = titulo.trimmed();
    // The test follows the trim, so a title of blanks also gets the catalogue's text.
    if (r.titulo.isEmpty()) r.titulo = l10n::tr().sinTitulo();
    const QString a = artista.trimmed();
    if (!a.isEmpty()) r.artista = a;
    r.idioma = idioma;
    return r;
}

DialogoNueva::DialogoNueva(const QString& nombre) {
    const auto& t = l10n::tr();
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    formulario::titulo(capa, t.nuevaCancion());
    titulo_ = formulario::campo(capa, t.titulo(), tituloPropuesto(nombre));
    artista_ = formulario::campo(capa, t.artistaOpcional());

    auto* fila = new QHBoxLayout;
    auto* etiqueta = new QLabel(t.idiomaLetra2());
    etiqueta->setTextFormat(Qt::PlainText);
    fila->addWidget(etiqueta);
    idioma_ = formulario::lista();
    // The invalid QVariant is what marks this entry: the process button tests isValid(), and an
    // empty string here would be taken for a code.
    idioma_->addItem(t.detectar(), QVariant());  // no code: detect
    for (const auto& [codigo, nombreIdioma] : idiomas()) idioma_->addItem(nombreIdioma, codigo);
    fila->addWidget(idioma_, 1);
    capa->addLayout(fila);

    cancelar_ = formulario::botonTexto(t.cancelar());
    procesar_ = new QPushButton(t.procesar());
    formulario::botones(capa, cancelar_, procesar_);

    connect(cancelar_, &QPushButton::clicked, this, [this] {
        // Closing without a value is what reaches the caller of abrir as none.
        if (auto* d = DialogoEscena::de(this)) d->cerrar();
    });
    connect(procesar_, &QPushButton::clicked, this, [this] {
        vigilar("nueva: procesar", [&] {
            const QVariant dato = idioma_->currentData();
            std::optional<QString> codigo;
            if (dato.isValid()) codigo = dato.toString();
            const ResultadoNueva r = resultado(titulo_->text(), artista_->text(), codigo);
            // The type wrapped here must be the one abrir tests with canConvert, or the answer
            // would arrive as a cancellation.
            if (auto* d = DialogoEscena::de(this)) d->cerrar(QVariant::fromValue(r));
        });
    });
}

DialogoEscena* DialogoNueva::abrir(QWidget* sobre, const QString& nombre,
                                   std::function<void(std::optional<ResultadoNueva>)> alCerrar) {
    auto* contenido = new DialogoNueva(nombre);
    auto* d = DialogoEscena::abrir(sobre, contenido,
                                   [alCerrar = std::move(alCerrar)](std::optional<QVariant> v) {
                                       if (!alCerrar) return;
                                       if (v && v->canConvert<ResultadoNueva>())
                                           alCerrar(v->value<ResultadoNueva>());
                                       else
                                           alCerrar(std::nullopt);
                                   });
    d->ponerAnchoContenido(kAncho);
    contenido->titulo_->setFocus();
    return d;
}
