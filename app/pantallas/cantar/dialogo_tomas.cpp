/*
 * Builds the rows once, in the constructor, and turns a click on one of them into the answer of
 * the scene dialog that hosts the widget. The constructor is private, so `abrir` is the way in: it
 * wraps the widget in a `DialogoEscena` and passes the caller's callback through `respuesta`. A
 * click looks that host up again and closes it with the row's path.
 */
#include "pantallas/cantar/dialogo_tomas.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "l10n/idioma.h"
#include "pantallas/cantar/iconos_cantar.h"

namespace {

// A whole row is one flat button; its parts are labels that let clicks
// through to it.
QPushButton* fila(const FilaToma& f) {
    auto* b = new QPushButton;
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text and icon, not from a layout inside it,
    // so the height is set by hand.
    b->setMinimumHeight(48);
    b->setObjectName(QStringLiteral("filaToma"));
    b->setProperty("variante", QStringLiteral("texto"));
    const QString texto =
        QStringLiteral("color:%1;").arg(QColor::fromRgba(Escena::color::sobreSuperficie).name());
    auto* capa = new QHBoxLayout(b);
    capa->setContentsMargins(12, 0, 8, 0);
    capa->setSpacing(12);
    auto* nombre = new QLabel(f.nombre);
    nombre->setTextFormat(Qt::PlainText);
    nombre->setAttribute(Qt::WA_TransparentForMouseEvents);
    nombre->setFont(Escena::estilo(Escena::RolTexto::cuerpoGrande).fuente);
    nombre->setStyleSheet(texto);
    capa->addWidget(nombre, 1);
    // Tests presence, not value: a take with 0 points still shows its 0.
    if (f.puntos) {
        auto* puntos = new QLabel(QString::number(*f.puntos));
        puntos->setTextFormat(Qt::PlainText);
        puntos->setAttribute(Qt::WA_TransparentForMouseEvents);
        puntos->setFont(Escena::cifra(16).fuente);
        puntos->setStyleSheet(texto);
        capa->addWidget(puntos);
    }
    // Every row gets this 32-pixel slot, star or not, so that the points line up from row to row.
    auto* hueco = new QLabel;
    hueco->setFixedWidth(32);
    hueco->setAlignment(Qt::AlignCenter);
    // A label that is transparent to the mouse shows no tooltip, so the star's label must receive
    // it.
    hueco->setAttribute(Qt::WA_TransparentForMouseEvents, !f.mejor);
    if (f.mejor) {
        hueco->setPixmap(
            iconos_cantar::icono(iconos_cantar::Forma::estrella, 20, QColor(0xFFFFC14D))
                .pixmap(20, 20));
        hueco->setToolTip(l10n::tr().tuMejorToma().toHtmlEscaped());
        hueco->setObjectName(QStringLiteral("estrella"));
    }
    capa->addWidget(hueco);
    return b;
}

}  // namespace

DialogoTomas::DialogoTomas(const std::vector<FilaToma>& filas) {
    setFixedWidth(460);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    const auto& t = l10n::tr();
    formulario::titulo(capa, t.tomasGrabadas());
    if (filas.empty()) {
        formulario::parrafo(capa, t.aunNoHasGrabadoNinguna());
        return;
    }
    auto* lista = new QWidget;
    auto* capaLista = new QVBoxLayout(lista);
    capaLista->setContentsMargins(0, 0, 0, 0);
    capaLista->setSpacing(2);
    for (const FilaToma& f : filas) {
        auto* b = fila(f);
        // The click comes after the caller's vector may be gone, so the lambda holds its own copy
        // of the path.
        const QString ruta = f.ruta;
        connect(b, &QPushButton::clicked, this, [this, ruta] {
            if (auto* d = DialogoEscena::de(this)) d->cerrar(QVariant(ruta));
        });
        capaLista->addWidget(b);
        botones_.push_back(b);
    }
    // Each row counts 50 pixels, its 48 of minimum height plus 2 of spacing: 3 rows give 150.
    formulario::listaDesplazable(capa, lista, static_cast<int>(filas.size()) * 50, 420);
}

DialogoEscena* DialogoTomas::abrir(QWidget* sobre, const std::vector<FilaToma>& filas,
                                   std::function<void(std::optional<QString>)> alCerrar) {
    return DialogoEscena::abrir(sobre, new DialogoTomas(filas),
                                DialogoEscena::respuesta(std::move(alCerrar)));
}
