/*
 * Builds the phrase list as a column of flat buttons inside a scrolling area. The static abrir
 * creates the widget and hands it to DialogoEscena together with the callback; a clicked row finds
 * that DialogoEscena again through DialogoEscena::de and closes it. botones_ and lineas_ are
 * filled in the order of opciones, so a single index means the same phrase in all three, and
 * reordering any one of them would break the answer.
 */
#include "pantallas/cantar/dialogo_frases.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/texto_cortado.h"
#include "entorno.h"
#include "l10n/idioma.h"

namespace {

constexpr int kAlto = 44;  // one option
constexpr int kMaxLista = 420;

}  // namespace

DialogoFrases::DialogoFrases(const std::vector<Opcion>& opciones, bool consejo) {
    setFixedWidth(460);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    const auto& t = l10n::tr();
    formulario::titulo(capa, t.fraseQuieresPracticar());
    if (consejo) formulario::parrafo(capa, t.consejoCantaCancionVezMapa());

    auto* lista = new QWidget;
    auto* capaLista = new QVBoxLayout(lista);
    capaLista->setContentsMargins(0, 0, 0, 0);
    capaLista->setSpacing(2);
    const QFont fuente = Escena::estilo(Escena::RolTexto::cuerpoGrande).fuente;
    const QColor color = QColor::fromRgba(Escena::color::sobreSuperficie);
    for (size_t i = 0; i < opciones.size(); ++i) {
        const QString linea =
            formatoTiempo(opciones[i].inicio) + QStringLiteral("  ") + opciones[i].texto;
        // A whole row is one flat button; the line is drawn by a label that
        // lets clicks through and cuts the end, never the start time.
        auto* b = new QPushButton;
        b->setObjectName(QStringLiteral("frase%1").arg(i));
        b->setProperty("variante", QStringLiteral("texto"));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(kAlto);
        b->setToolTip(linea.toHtmlEscaped());
        auto* capaBoton = new QHBoxLayout(b);
        capaBoton->setContentsMargins(12, 0, 12, 0);
        auto* texto = new TextoCortado(linea, fuente, color);
        capaBoton->addWidget(texto, 1);
        // The index is captured by value because the loop variable no longer exists when a click
        // arrives. It is cast to int, the type alElegir takes, before it goes into the QVariant.
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (DialogoEscena* d = DialogoEscena::de(this))
                d->cerrar(QVariant(static_cast<int>(i)));
        });
        capaLista->addWidget(b);
        botones_.push_back(b);
        lineas_.push_back(texto);
    }
    // Each row counts its height and the 2 px gap: 5 options ask for 230, while 10 ask for 460 and
    // exceed kMaxLista.
    formulario::listaDesplazable(capa, lista, static_cast<int>(opciones.size()) * (kAlto + 2),
                                 kMaxLista);
}

QString DialogoFrases::visible(int i) const {
    // An index outside the list gives a null string; the sign is tested before the cast to size_t.
    return i >= 0 && static_cast<size_t>(i) < lineas_.size()
               ? lineas_[static_cast<size_t>(i)]->visible()
               : QString();
}

DialogoEscena* DialogoFrases::abrir(QWidget* sobre, const std::vector<Opcion>& opciones,
                                    bool consejo,
                                    std::function<void(std::optional<int>)> alElegir) {
    return DialogoEscena::abrir(sobre, new DialogoFrases(opciones, consejo),
                                DialogoEscena::respuesta(std::move(alElegir)));
}
