/*
 * Draws one step card and maps a phase to what it shows: mark or spinner, progress bar, status
 * line and action button. The card holds no logic of the step itself; its owner pushes a complete
 * state through ponerEstado() and listens to accion(), which the button emits. Titles are set
 * separately through ponerTextos(), so a language change needs both calls to refresh every text.
 */
#include "pantallas/preparar/tarjeta_paso.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "comun/escena.h"
#include "l10n/idioma.h"
#include "pantallas/preparar/girador.h"

namespace {

// Plain text keeps markup in a message from being interpreted. The colour goes into the style
// sheet as #rrggbb, so any alpha in the value is dropped.
QLabel* etiqueta(Escena::RolTexto rol, QWidget* padre, QRgb color) {
    auto* l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Escena::estilo(rol).fuente);
    l->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(color).name()));
    return l;
}

}  // namespace

// The painted marks: a check circle (ready), an error circle (failed), a
// disc with the step number (missing).
class TarjetaPaso::Marca : public QWidget {
  public:
    Marca(int numero, QWidget* padre) : QWidget(padre), numero_(numero) { setFixedSize(28, 28); }
    void ponerFase(Fase f) {
        fase_ = f;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 28 px square is inset by 2 to a 24 px circle, which leaves room for the half of the
        // 2.2 px pen that falls outside the outline.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        // The checking and downloading phases would fall through to the numbered disc, but the
        // card shows the spinner page during them.
        if (fase_ == Fase::listo || fase_ == Fase::error) {
            const QColor c = QColor::fromRgba(fase_ == Fase::listo ? Escena::color::primario
                                                                   : Escena::color::error);
            p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r);
            if (fase_ == Fase::listo) {
                QPainterPath v;
                // The check's points are fractions of the circle, so they scale with it. At 24 px
                // they land at about (8.7, 14.5), (12.6, 18.3) and (19.8, 10.6).
                v.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
                v.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
                v.lineTo(r.left() + r.width() * 0.74, r.top() + r.height() * 0.36);
                p.drawPath(v);
            } else {
                const qreal x = r.center().x();
                p.drawLine(QPointF(x, r.top() + r.height() * 0.26),
                           QPointF(x, r.top() + r.height() * 0.58));
                // The round cap turns this single point into a dot as wide as the stroke, which
                // completes the exclamation mark.
                p.drawPoint(QPointF(x, r.top() + r.height() * 0.74));
            }
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(Escena::color::contenedorMasAlto));
        p.drawEllipse(r);
        p.setPen(QColor::fromRgba(Escena::color::sobreSuperficie));
        QFont f = Escena::estilo(Escena::RolTexto::etiquetaGrande).fuente;
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QString::number(numero_));
    }

  private:
    int numero_;
    Fase fase_ = Fase::falta;
};

TarjetaPaso::TarjetaPaso(int numero, QWidget* padre) : QWidget(padre), numero_(numero) {
    // The card's background is painted in paintEvent(), not by a style sheet.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(18, 16, 18, 16);
    fila->setSpacing(16);

    marca_ = new QStackedWidget(this);
    marca_->setFixedSize(28, 28);
    dibujo_ = new Marca(numero, marca_);
    // The stack stretches its pages to the full 28 px, so the 20 px spinner sits in a holder whose
    // layout keeps it centred.
    auto* caja = new QWidget(marca_);
    auto* centro = new QHBoxLayout(caja);
    centro->setContentsMargins(0, 0, 0, 0);
    girador_ = new Girador(20, caja);
    centro->addWidget(girador_, 0, Qt::AlignCenter);
    // The order matters: ponerEstado() selects page 0 for the painted mark and page 1 for the
    // spinner.
    marca_->addWidget(dibujo_);
    marca_->addWidget(caja);
    fila->addWidget(marca_, 0, Qt::AlignTop);

    auto* medio = new QVBoxLayout;
    medio->setSpacing(4);
    titulo_ = etiqueta(Escena::RolTexto::tituloMedio, this, Escena::color::sobreSuperficie);
    descripcion_ = etiqueta(Escena::RolTexto::cuerpoMedio, this, Escena::color::sobreVariante);
    barra_ = new QProgressBar(this);
    barra_->setTextVisible(false);
    barra_->setFixedHeight(6);
    barra_->setRange(0, 1000);
    estado_ = etiqueta(Escena::RolTexto::cuerpoPequeno, this, Escena::color::sobreVariante);
    medio->addWidget(titulo_);
    medio->addWidget(descripcion_);
    medio->addSpacing(4);
    medio->addWidget(barra_);
    medio->addWidget(estado_);
    fila->addLayout(medio, 1);

    boton_ = new QPushButton(this);
    boton_->setObjectName(QStringLiteral("accionPaso"));
    connect(boton_, &QPushButton::clicked, this, &TarjetaPaso::accion);
    fila->addWidget(boton_, 0, Qt::AlignVCenter);
    // Must come last, as it touches every widget created above. It hides the bar and the button
    // until the owner pushes a real state.
    ponerEstado(Fase::comprobando, std::nullopt, {}, false, false);
}

void TarjetaPaso::ponerTextos(const QString& titulo, const QString& descripcion) {
    titulo_->setText(titulo);
    descripcion_->setText(descripcion);
}

// Each call replaces the whole state, so nothing from the previous one carries over and the owner
// must pass every value again.
void TarjetaPaso::ponerEstado(Fase fase, std::optional<double> avance, const QString& texto,
                              bool conAccion, bool actualizar) {
    fase_ = fase;
    const bool girando = fase == Fase::comprobando || fase == Fase::descargando;
    marca_->setCurrentIndex(girando ? 1 : 0);
    dibujo_->ponerFase(fase);
    barra_->setVisible(fase == Fase::descargando);
    if (avance) {
        // The range is set again each time because an earlier call without progress may have left
        // it at 0 to 0. Progress is clamped and then truncated to thousandths: 0.4567 gives 456
        // and 1.2 gives 1000.
        barra_->setRange(0, 1000);
        barra_->setValue(static_cast<int>(std::clamp(*avance, 0.0, 1.0) * 1000));
    } else {
        barra_->setRange(0, 0);  // indeterminate
    }
    estado_->setText(texto);
    estado_->setVisible(!texto.isEmpty());
    // The colour is reapplied on every call, so the error colour goes away when a retry starts.
    estado_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;")
            .arg(QColor::fromRgba(fase == Fase::error ? Escena::color::error
                                                      : Escena::color::sobreVariante)
                     .name()));
    const l10n::AppLocalizations& t = l10n::tr();
    QString etiquetaBoton;
    // The label decides whether the button exists for the user: an empty one hides it. A ready
    // step without an update shows no button even with conAccion set, and neither do the checking
    // and downloading phases.
    if (conAccion) {
        if (fase == Fase::falta) etiquetaBoton = t.descargar();
        if (fase == Fase::error) etiquetaBoton = t.reintentar();
        if (fase == Fase::listo && actualizar) etiquetaBoton = t.actualizar();
    }
    boton_->setText(QString(etiquetaBoton).replace(QLatin1Char('&'), QStringLiteral("&&")));
    boton_->setVisible(!etiquetaBoton.isEmpty());
}

void TarjetaPaso::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset below centres this 1 px outline on whole pixels, which keeps the
    // straight edges sharp and inside the widget.
    p.setPen(QPen(QColor::fromRgba(Escena::color::contornoVariante), 1));
    p.setBrush(QColor::fromRgba(Escena::color::contenedor));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}
