/*
 * Lays out the sidebar from top to bottom and paints the separator line at its right. The
 * constructor does all the layout, and the class has no method to change the texts or entries
 * afterwards, so new ones need a new BarraLateral. item turns an entry into an Item; those that
 * can be tapped are also collected in botones_ and run their action through vigilar. Item paints
 * itself by hand, highlight and hover included.
 */
#include "pantallas/biblioteca/barra_lateral.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

#include "comun/escena.h"
#include "comun/registro_fallos.h"
#include "comun/rotulo.h"
#include "comun/texto_cortado.h"
#include "l10n/idioma.h"
#include "pantallas/biblioteca/cuadro_acento.h"
#include "pantallas/biblioteca/modelo_biblioteca.h"

namespace {

// The flame's two colours: kFuegoEncendido for a streak above 0, kFuegoApagado otherwise.
constexpr QRgb kFuegoApagado = 0xFF6D6782;
constexpr QRgb kFuegoEncendido = 0xFFFF7A59;

// One entry: an icon and a one-line label cut with an ellipsis. The current
// entry is highlighted and does not respond to a tap.
class Item : public QAbstractButton {
  public:
    Item(iconos::Forma glifo, const QString& etiqueta, bool activo, QWidget* padre)
        : QAbstractButton(padre), glifo_(glifo), activo_(activo) {
        setText(etiqueta);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A disabled button emits no clicked, which is what makes the current entry inert.
        setEnabled(!activo);
        if (!activo) setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tinta = QColor::fromRgba(activo_ ? Escena::color::sobreSuperficie
                                                      : Escena::color::sobreVariante);
        if (activo_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(Escena::color::contenedorAlto));
            p.drawRoundedRect(rect(), 12, 12);
            p.setBrush(QColor::fromRgba(Escena::color::primario));
            // The accent bar at the left edge is 3 wide and stops 8 short of the top and bottom,
            // so it is 28 high in a 44-high entry.
            p.drawRoundedRect(QRectF(0, 8, 3, height() - 16), 1.5, 1.5);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(165, 159, 184, 20));
            p.drawRoundedRect(rect(), 12, 12);
        }
        iconos::icono(glifo_, 20, activo_ ? QColor::fromRgba(Escena::color::primario) : tinta)
            .paint(&p, QRect(16, (height() - 20) / 2, 20, 20));
        QFont f = Escena::estilo(Escena::RolTexto::etiquetaGrande).fuente;
        if (activo_) f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(tinta);
        // The icon ends at 36 and the text starts 14 further on; 58 is that start of 50 plus a
        // right margin of 8. In the 248-wide sidebar an entry is 248 - 16 - 17 = 215 wide, which
        // leaves 157 for the label.
        const QRect texto(50, 0, width() - 58, height());
        p.drawText(texto, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, texto.width()));
    }
    // The hover background depends on underMouse, so entering and leaving each ask for a repaint.
    void enterEvent(QEnterEvent* e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

  private:
    iconos::Forma glifo_;
    bool activo_;
};

}  // namespace

BarraLateral::BarraLateral(const QString& nombreApp, int racha,
                           const std::vector<Entrada>& entradas, const Entrada& final,
                           QWidget* padre)
    : QWidget(padre) {
    const auto& t = l10n::tr();
    setFixedWidth(kAncho);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 24, 17, 24);  // one more at the right: the separator line
    col->setSpacing(4);

    auto* logo = new QHBoxLayout;
    logo->setSpacing(12);
    logo->addWidget(new CuadroAcento(iconos::Forma::microfono, 40, 12, 22, this));
    const Escena::EstiloTexto nombre =
        Escena::cifra(24, QColor::fromRgba(Escena::color::sobreSuperficie));
    logo->addWidget(new TextoCortado(nombreApp, nombre.fuente, *nombre.color), 1);
    col->addLayout(logo);
    col->addSpacing(28);

    // The library is the current entry and is never connected, so its action stays empty.
    col->addWidget(item({iconos::Forma::biblioteca, t.biblioteca(), {}}, true));
    // Skipped entries leave no gap, so an index into botones_ need not match one into entradas.
    for (const Entrada& e : entradas)
        if (e.accion) col->addWidget(item(e, false));
    if (final.accion) {
        auto* linea = new QFrame(this);
        linea->setProperty("separador", true);
        linea->setFixedHeight(1);
        col->addSpacing(10);
        col->addWidget(linea);
        col->addSpacing(10);
        col->addWidget(item(final, false));
    }
    // The stretch takes up the spare height and pushes the streak box to the bottom.
    col->addStretch();

    // The streak box.
    auto* caja = new QFrame(this);
    caja->setProperty("tarjeta", true);
    // Despite its underscore, racha_ is a local layout and not a member.
    auto* racha_ = new QVBoxLayout(caja);
    racha_->setContentsMargins(16, 14, 16, 16);
    racha_->setSpacing(8);
    racha_->addWidget(new Rotulo(t.rachaActual()));
    auto* filaRacha = new QHBoxLayout;
    filaRacha->setSpacing(8);
    auto* fuego = new QLabel(caja);
    fuego->setPixmap(iconos::icono(iconos::Forma::fuego, 22,
                                   QColor::fromRgba(racha > 0 ? kFuegoEncendido : kFuegoApagado))
                         .pixmap(22, 22));
    filaRacha->addWidget(fuego);
    auto* dias = new QLabel(t.diasRacha(l10n::Entero(racha)), caja);
    dias->setTextFormat(Qt::PlainText);
    const Escena::EstiloTexto cifraDias =
        Escena::cifra(20, QColor::fromRgba(Escena::color::sobreSuperficie));
    dias->setFont(cifraDias.fuente);
    filaRacha->addWidget(dias, 1);
    racha_->addLayout(filaRacha);
    barraRacha_ = new QProgressBar(caja);
    barraRacha_->setRange(0, 1000);
    // QProgressBar holds integers, so the fill is scaled to thousandths and rounded: 0.25 becomes
    // 250.
    barraRacha_->setValue(
        static_cast<int>(std::lround(ModeloBiblioteca::rellenoRacha(racha) * 1000)));
    barraRacha_->setFixedHeight(5);
    barraRacha_->setStyleSheet(QStringLiteral("QProgressBar { max-height: 5px; }"));
    racha_->addWidget(barraRacha_);
    col->addWidget(caja);
}

QWidget* BarraLateral::item(const Entrada& e, bool activo) {
    auto* b = new Item(e.glifo, e.etiqueta, activo, this);
    if (!activo) {
        botones_.push_back(b);
        // The action is copied into the lambda because the Entrada belongs to the constructor's
        // caller and may be gone by the time of the click.
        connect(b, &QAbstractButton::clicked, this,
                [accion = e.accion] { vigilar("barra: entrada", [&] { accion(); }); });
    }
    return b;
}

void BarraLateral::paintEvent(QPaintEvent*) {
    // The one-pixel line that separates the sidebar from the content.
    QPainter p(this);
    // Drawn in the last pixel column, which the layout's right margin of 17 keeps clear of
    // children.
    p.fillRect(QRect(width() - 1, 0, 1, height()),
               QColor::fromRgba(Escena::color::contornoVariante));
}
