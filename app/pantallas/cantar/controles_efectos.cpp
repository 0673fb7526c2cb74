/*
 * Builds one of two sets of controls over a shared `Efectos`, leaving the pointers of the other
 * set null. Each control takes its starting value before its signal is connected, so building the
 * widget neither edits the record nor emits anything. After that, every handler writes the record
 * first and then emits `cambiado`, so a listener reads the new values.
 */
#include "pantallas/cantar/controles_efectos.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "comun/escena.h"
#include "comun/interruptor.h"
#include "l10n/idioma.h"

// Touches these two fields only; the other effects keep their values.
void ponerSonidoEstudio(Efectos& efectos, bool activo) {
    efectos.reverb = activo ? 0.25 : 0;
    efectos.eco = activo ? 0.12 : 0;
}

namespace {

// The fixed width lines up the controls of successive rows; 0 leaves the label its natural width.
QLabel* etiqueta(const QString& texto, int ancho = 120) {
    auto* l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    if (ancho > 0) l->setFixedWidth(ancho);
    return l;
}

}  // namespace

ControlesEfectos::ControlesEfectos(Efectos& efectos, EfectosToma conjunto, QWidget* padre)
    : QWidget(padre), efectos_(efectos) {
    // Must exist before either builder runs, because they add their rows through `layout()`.
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(6);
    if (conjunto == EfectosToma::sencillos)
        construirSencillos();
    else
        construirCompletos();
}

void ControlesEfectos::construirSencillos() {
    auto* fila = new QHBoxLayout;
    auto* textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto* titulo = etiqueta(l10n::tr().sonidoEstudio(), 0);
    auto* linea = etiqueta(l10n::tr().reverbYEco(), 0);
    linea->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor(Escena::color::sobreVariante).name()));
    textos->addWidget(titulo);
    textos->addWidget(linea);
    fila->addLayout(textos, 1);
    sonidoEstudio_ = new Interruptor;
    // Either effect is enough to show the switch on. A record with reverb 0.4 and no echo keeps
    // the 0.4 until the user toggles; switching off and on again then gives 0.25 and 0.12.
    sonidoEstudio_->setChecked(efectos_.reverb > 0 || efectos_.eco > 0);
    fila->addWidget(sonidoEstudio_, 0, Qt::AlignVCenter);
    connect(sonidoEstudio_, &QAbstractButton::toggled, this, [this](bool activo) {
        ponerSonidoEstudio(efectos_, activo);
        Q_EMIT cambiado();
    });
    static_cast<QVBoxLayout*>(layout())->addLayout(fila);
}

// The handler keeps a reference to `valor`, so it has to be a field of the record and not a local
// of the caller.
QSlider* ControlesEfectos::deslizador(const QString& texto, double maximo, double& valor) {
    auto* fila = new QHBoxLayout;
    fila->addWidget(etiqueta(texto));
    auto* s = new QSlider(Qt::Horizontal);
    s->setMinimumHeight(24);  // room for the whole round handle
    s->setRange(0, kPasos);
    // Rounds to the nearest step: 0.25 of 0.6 is step 417, which would read back as 0.2502. The
    // record keeps its exact 0.25 until the slider moves.
    s->setValue(static_cast<int>(std::lround(valor / maximo * kPasos)));
    fila->addWidget(s, 1);
    connect(s, &QSlider::valueChanged, this, [this, &valor, maximo](int v) {
        valor = maximo * v / kPasos;
        // Shared by all the sliders, though only harmony changes the outcome. The row is created
        // after them, hence the null test.
        if (filaVoces_) filaVoces_->setVisible(efectos_.armonia > 0);
        Q_EMIT cambiado();
    });
    static_cast<QVBoxLayout*>(layout())->addLayout(fila);
    return s;
}

void ControlesEfectos::construirCompletos() {
    const auto& t = l10n::tr();
    // Each call appends its row, so this is also the order on screen.
    correccion_ = deslizador(t.afinacion(), 1.0, efectos_.correccion);
    reverb_ = deslizador(t.reverberacion(), 0.6, efectos_.reverb);
    eco_ = deslizador(t.eco(), 0.6, efectos_.eco);
    armonia_ = deslizador(t.armonia(), 1.0, efectos_.armonia);

    // The voice choice shows only while harmony is on; the choice itself is
    // kept while it is hidden.
    filaVoces_ = new QWidget;
    auto* fila = new QHBoxLayout(filaVoces_);
    // Indents the buttons by the width of the labels above.
    fila->setContentsMargins(120, 0, 0, 0);
    fila->setSpacing(0);
    voces_ = new QButtonGroup(this);
    voces_->setExclusive(true);
    const std::pair<QString, int> opciones[] = {{t.arriba(), 1}, {t.abajo(), 2}, {t.dos(), 3}};
    for (const auto& [texto, valor] : opciones) {
        QString rotulo = texto;
        // A button takes a single "&" as a shortcut mark, so it is doubled to show as one.
        auto* b = new QPushButton(rotulo.replace(QLatin1Char('&'), QStringLiteral("&&")));
        b->setCheckable(true);
        b->setChecked(efectos_.voces == valor);
        // The button's id is the value stored in `voces`, which lets the click handler assign it
        // directly. A stored value outside 1 to 3 leaves no button checked.
        voces_->addButton(b, valor);
        fila->addWidget(b);
    }
    fila->addStretch(1);
    // A segmented choice: the chosen voice filled, the others outlined.
    const auto marcar = [this] {
        for (QAbstractButton* b : voces_->buttons()) {
            b->setProperty("variante", b->isChecked() ? QString() : QStringLiteral("contorno"));
            // A style sheet does not follow a changed property by itself; polishing again makes
            // the new variant show.
            b->style()->unpolish(b);
            b->style()->polish(b);
        }
    };
    marcar();
    // `idClicked` answers to clicks, not to `setChecked`. Clicking the voice already chosen still
    // emits `cambiado`.
    connect(voces_, &QButtonGroup::idClicked, this, [this, marcar](int id) {
        efectos_.voces = id;
        marcar();
        Q_EMIT cambiado();
    });
    // Sets the starting visibility; from here on the slider handler keeps it up to date.
    filaVoces_->setVisible(efectos_.armonia > 0);
    static_cast<QVBoxLayout*>(layout())->addWidget(filaVoces_);

    auto* filaCompresor = new QHBoxLayout;
    filaCompresor->addWidget(etiqueta(t.compresor()));
    filaCompresor->addStretch(1);
    compresor_ = new Interruptor;
    compresor_->setChecked(efectos_.nivelador);
    filaCompresor->addWidget(compresor_);
    connect(compresor_, &QAbstractButton::toggled, this, [this](bool activo) {
        efectos_.nivelador = activo;
        Q_EMIT cambiado();
    });
    static_cast<QVBoxLayout*>(layout())->addLayout(filaCompresor);
}
