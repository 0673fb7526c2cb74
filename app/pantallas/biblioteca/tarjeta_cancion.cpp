/*
 * Builds a song card and turns clicks on it into two callbacks. The constructor copies what it
 * shows from the song's data into child widgets and keeps only the callbacks and the menu entries,
 * so another song needs another card. A left press and release inside the card runs the play
 * callback, while the menu button opens a menu whose chosen entry hands its value to the other
 * callback. That menu is built from the kept entries the first time it is asked for.
 */
#include "pantallas/biblioteca/tarjeta_cancion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "comun/chip.h"
#include "comun/escena.h"
#include "comun/iconos.h"
#include "comun/portada.h"
#include "comun/registro_fallos.h"
#include "comun/texto_cortado.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/color_medalla.h"
#include "pantallas/biblioteca/linea_datos.h"

namespace {

constexpr int kLadoPortada = 64;
constexpr int kLadoInsignia = 22;

// The round medal badge in the cover's lower right corner.
class Insignia : public QWidget {
  public:
    Insignia(QColor color, QWidget* padre) : QWidget(padre), color_(color) {
        setFixedSize(kLadoInsignia, kLadoInsignia);
        icono_ = iconos::icono(iconos::Forma::trofeo, 13, QColor::fromRgba(0xFF1A0A12));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(Escena::color::contenedor), 2));
        p.setBrush(color_);
        // The pen is 2 pixels wide and centred on the outline, so the ellipse is inset by 1 pixel
        // to keep the whole ring inside the 22-pixel widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        icono_.paint(&p, rect().adjusted(4, 4, -4, -4));
    }

  private:
    QColor color_;
    QIcon icono_;
};

// Holds the badge at the lower right of the cover's box.
class CapaInsignia : public QWidget {
  public:
    CapaInsignia(QWidget* insignia) : insignia_(insignia) {
        // The badge arrives without a parent; from here this layer owns and deletes it.
        insignia_->setParent(this);
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void resizeEvent(QResizeEvent*) override {
        // No layout manages the badge, so its corner position has to be worked out again at each
        // resize.
        insignia_->move(width() - kLadoInsignia + 4, height() - kLadoInsignia + 4);
    }

  private:
    QWidget* insignia_;
};

}  // namespace

TarjetaCancion::TarjetaCancion(const FichaCancion& ficha, const std::vector<EntradaMenu>& menu,
                               std::function<void()> alTocar,
                               std::function<void(const QString&)> alMenu, QWidget* padre)
    : QFrame(padre), alTocar_(std::move(alTocar)), alMenu_(std::move(alMenu)), entradas_(menu) {
    setProperty("tarjeta", true);
    setCursor(Qt::PointingHandCursor);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(16, 14, 8, 14);
    fila->setSpacing(16);

    QWidget* capa = nullptr;
    // Songs whose medal has no colour get no badge: `insignia_` stays null and the cover receives
    // a null layer.
    if (auto color = colorMedalla(ficha.medalla)) {
        insignia_ = new Insignia(*color, nullptr);
        insignia_->setToolTip(l10n::tr().dominada(nombreMedalla(ficha.medalla)));
        capa = new CapaInsignia(insignia_);
    }
    auto* portada = new Portada(ficha.titulo, kLadoPortada, capa);
    fila->addWidget(portada, 0, Qt::AlignVCenter);

    auto* columna = new QVBoxLayout;
    columna->setSpacing(3);
    // This stretch and the one after the last line centre the text vertically, whether the card
    // has two lines or three.
    columna->addStretch();
    QFont negrita = Escena::estilo(Escena::RolTexto::tituloMedio).fuente;
    negrita.setWeight(QFont::Bold);
    columna->addWidget(
        new TextoCortado(ficha.titulo, negrita, QColor::fromRgba(Escena::color::sobreSuperficie)));
    const QFont cuerpo = Escena::estilo(Escena::RolTexto::cuerpoMedio).fuente;
    columna->addWidget(new LineaDatos(ficha.artista, ficha.duracion, QStringLiteral(" · "), cuerpo,
                                      QColor::fromRgba(Escena::color::sobreVariante)));
    // Tests that a best score exists, not its value, so a score of 0 still gets its line.
    if (ficha.mejor) {
        QFont pequena = Escena::estilo(Escena::RolTexto::etiquetaMedia).fuente;
        columna->addWidget(new TextoCortado(l10n::tr().record(l10n::Entero(*ficha.mejor)), pequena,
                                            QColor::fromRgba(Escena::color::primario)));
    }
    columna->addStretch();
    fila->addLayout(columna, 1);

    botonMenu_ = new QToolButton(this);
    botonMenu_->setIcon(
        iconos::icono(iconos::Forma::puntos, 20, QColor::fromRgba(Escena::color::sobreVariante)));
    botonMenu_->setIconSize(QSize(20, 20));
    botonMenu_->setCursor(Qt::ArrowCursor);
    // The menu is made on first use: cards are made while scrolling.
    connect(botonMenu_, &QToolButton::clicked, this, [this] {
        // popup(), not exec(): no nested event loop.
        this->menu()->popup(botonMenu_->mapToGlobal(QPoint(0, botonMenu_->height())));
    });
    fila->addWidget(botonMenu_, 0, Qt::AlignVCenter);
}

// Later calls return the same menu. The card is its parent, so the two are deleted together.
// Entries added to `entradas_` after the first call would not show up.
QMenu* TarjetaCancion::menu() {
    if (menu_) return menu_;
    menu_ = new QMenu(this);
    for (const EntradaMenu& e : entradas_) {
        QAction* a = menu_->addAction(e.etiqueta);
        // The value travels with the action, so one connection on the menu serves all entries and
        // the label is free to be translated.
        a->setData(e.valor);
    }
    connect(menu_, &QMenu::triggered, this, [this](QAction* a) {
        vigilar("tarjeta: menu", [&] {
            if (alMenu_) alMenu_(a->data().toString());
        });
    });
    return menu_;
}

void TarjetaCancion::mousePressEvent(QMouseEvent* e) {
    // Accepting the press makes the card receive the release.
    if (e->button() == Qt::LeftButton)
        e->accept();
    else
        QFrame::mousePressEvent(e);
}

// The release must fall inside the card, so dragging out before letting go cancels the click: on a
// card 100 pixels high, a release at y = 120 does nothing. Clicks on the menu button do not get
// here, because the button takes its own mouse events. With no play callback the event goes to the
// base class.
void TarjetaCancion::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && alTocar_) {
        vigilar("tarjeta: tocar", [&] { alTocar_(); });
        e->accept();
        return;
    }
    QFrame::mouseReleaseEvent(e);
}
