/*
 * Asks for a name and a song and hands back the pair, or nothing when the dialog is cancelled. The
 * form closes its dialog with a list of song index and name, and the callback made in abrir turns
 * the index back into a Cancion. This works because the combo box and the callback's vector hold
 * the same songs in the same order.
 */
#include "pantallas/fiesta/dialogo_apuntar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/formulario.h"
#include "comun/registro_fallos.h"
#include "l10n/idioma.h"

DialogoApuntar::DialogoApuntar(const std::vector<Cancion>& canciones, QWidget* padre)
    : QWidget(padre) {
    const auto& t = l10n::tr();
    setObjectName(QStringLiteral("dialogoApuntar"));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    formulario::titulo(capa, t.apuntarAlguien());
    nombre_ = formulario::campo(capa, t.nombre());
    nombre_->setMaxLength(24);
    lista_ = formulario::lista();
    for (const Cancion& c : canciones) {
        QString titulo;
        vigilar("apuntar: titulo", [&] { titulo = c.titulo(); });
        // Added even when the title could not be read, since skipping a song would shift the
        // indices after it.
        lista_->addItem(titulo);
    }
    lista_->setCurrentIndex(canciones.empty() ? -1 : 0);
    lista_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    capa->addWidget(lista_);
    auto* cancelar = formulario::botonTexto(t.cancelar());
    auto* apuntar = new QPushButton(t.apuntar());
    apuntar->setObjectName(QStringLiteral("apuntar"));
    cancelar->setObjectName(QStringLiteral("cancelar"));
    formulario::botones(capa, cancelar, apuntar);
    connect(apuntar, &QPushButton::clicked, this, &DialogoApuntar::apuntar);
    connect(nombre_, &QLineEdit::returnPressed, this, &DialogoApuntar::apuntar);
    connect(cancelar, &QPushButton::clicked, this, [this] {
        if (auto* d = DialogoEscena::de(this)) d->cerrar();
    });
    setMinimumWidth(360);
}

void DialogoApuntar::apuntar() {
    // With no songs the index is -1, so neither the button nor Enter closes the dialog.
    if (lista_->currentIndex() < 0) return;
    if (auto* d = DialogoEscena::de(this))
        d->cerrar(QVariantList{lista_->currentIndex(), nombre_->text()});
}

void DialogoApuntar::abrir(QWidget* sobre, std::vector<Cancion> canciones, Respuesta respuesta) {
    // The form reads canciones here, before the vector is moved into the callback, and keeps no
    // reference to it.
    auto* contenido = new DialogoApuntar(canciones);
    DialogoEscena* d = DialogoEscena::abrir(
        sobre, contenido,
        [canciones = std::move(canciones),
         respuesta = std::move(respuesta)](std::optional<QVariant> v) {
            if (!respuesta) return;
            vigilar("apuntar", [&] {
                const QVariantList l = v ? v->toList() : QVariantList{};
                // Cancelling gives an empty list, so i is -1 and the answer is nullopt. The list
                // {2, "Ana"} gives the third song with "Ana".
                const int i = l.size() == 2 ? l[0].toInt() : -1;
                if (i < 0 || i >= static_cast<int>(canciones.size())) {
                    respuesta(std::nullopt);
                    return;
                }
                respuesta(std::make_pair(canciones[static_cast<size_t>(i)], l[1].toString()));
            });
        });
    Q_UNUSED(d);
    contenido->campoNombre()->setFocus();
}
