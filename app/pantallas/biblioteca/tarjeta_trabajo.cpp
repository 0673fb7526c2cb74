/*
 * Draws a processing job as a card in one of two forms, chosen once in the constructor by whether
 * the job carries an error. A running job gets a status line and a progress bar and ignores
 * clicks; a failed one gets error colours, a close button and a click that opens the full text in
 * a dialog. The card is a snapshot with no way to update it, so new progress means a new card. The
 * title and error are kept as copies because the dialog is built from them later, on the click.
 */
#include "pantallas/biblioteca/tarjeta_trabajo.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "comun/dialogo_escena.h"
#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/iconos.h"
#include "comun/registro_fallos.h"
#include "comun/texto_cortado.h"
#include "l10n/idioma.h"

namespace {

// The error dialog's content, in pixels, while the window has room for it:
// the program's output reads better wider than the other dialogs.
constexpr int kAnchoError = 520;

// The whole error: plain text, selectable, as tall as it wraps at its width.
class TextoError : public QTextEdit {
  public:
    explicit TextoError(const QString& texto) {
        // Set as plain text so that angle brackets in a program's output appear as characters and
        // are not read as tags.
        setPlainText(texto);
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QTextEdit::WidgetWidth);
        QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override {
        // Measures on a copy, because setting the text width on the live document would disturb
        // the layout being shown.
        std::unique_ptr<QTextDocument> d(document()->clone());
        const QMargins m = contentsMargins() + viewportMargins();
        // A negative text width means "do not wrap" to QTextDocument, so a width smaller than the
        // margins would be measured as unwrapped lines. The floor of 1 keeps wrapping on.
        d->setTextWidth(std::max(1, ancho - m.left() - m.right()));
        // Rounded up so a fraction of a pixel never cuts the last line: a text 50.2 pixels high
        // asks for 51 plus the margins.
        return static_cast<int>(std::ceil(d->size().height())) + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        const int ancho = width() > 0 ? width() : 400;
        return {ancho, heightForWidth(ancho)};
    }
};

// The 64-pixel square at the left, with the job's icon.
class Cuadro : public QWidget {
  public:
    Cuadro(bool fallido, QWidget* padre) : QWidget(padre), fallido_(fallido) {
        setFixedSize(64, 64);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c =
            QColor::fromRgba(fallido_ ? Escena::color::error : Escena::color::primario);
        QColor fondo = c;
        // The square is a faint tint of the same colour as the icon, so one choice of colour sets
        // both.
        fondo.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(rect(), 14, 14);
        // The 18-pixel inset on each side leaves 64 - 36 = 28 pixels, the size the icon is made
        // at.
        iconos::icono(fallido_ ? iconos::Forma::error : iconos::Forma::ecualizador, 28, c)
            .paint(&p, rect().adjusted(18, 18, -18, -18));
    }

  private:
    bool fallido_;
};

}  // namespace

// An error replaces the whole line, percentage included. A job with no progress yet reads as 0 %,
// and a progress of 0.426 reads as 43 %.
QString TarjetaTrabajo::linea(const TrabajoVista& t) {
    if (t.error) return *t.error;
    const long long pct = std::llround(t.progreso.value_or(0) * 100);
    return t.texto + QStringLiteral(" · ") + QString::number(pct) + QStringLiteral(" %");
}

// `alCerrar` is used only when the job failed; for a running job it is dropped when the
// constructor ends.
TarjetaTrabajo::TarjetaTrabajo(const TrabajoVista& t, std::function<void()> alCerrar,
                               QWidget* padre)
    : QFrame(padre), titulo_(t.titulo), error_(t.error) {
    const bool fallido = t.error.has_value();
    if (fallido) {
        // Outside text (the program's output among it): escaped, so the
        // tooltip never reads it as markup, and with its line breaks kept.
        setToolTip(QStringLiteral("<p style=\"white-space: pre-wrap\">%1</p>")
                       .arg(t.error->toHtmlEscaped()));
        // Only failed cards react to a click, so only they show the hand.
        setCursor(Qt::PointingHandCursor);
    }
    // The style rule selects by this name. Labels are QFrames too, so a rule for plain QFrame
    // would also put the border and background on those inside the card. Renaming one without the
    // other loses the style.
    setObjectName(QStringLiteral("tarjetaTrabajo"));
    setStyleSheet(
        QStringLiteral("QFrame#tarjetaTrabajo { background: %1; border: 1px solid %2;"
                       " border-radius: 18px; }")
            .arg(QColor::fromRgba(Escena::color::contenedor).name(),
                 QColor::fromRgba(fallido ? Escena::color::error : Escena::color::contornoVariante)
                     .name()));
    auto* fila = new QHBoxLayout(this);
    fila->setContentsMargins(16, 14, 12, 14);
    fila->setSpacing(16);
    fila->addWidget(new Cuadro(fallido, this), 0, Qt::AlignVCenter);

    auto* columna = new QVBoxLayout;
    columna->setSpacing(4);
    columna->addStretch();
    QFont negrita = Escena::estilo(Escena::RolTexto::tituloMedio).fuente;
    negrita.setWeight(QFont::Bold);
    columna->addWidget(
        new TextoCortado(t.titulo, negrita, QColor::fromRgba(Escena::color::sobreSuperficie)));
    columna->addWidget(new TextoCortado(
        linea(t), Escena::estilo(Escena::RolTexto::cuerpoMedio).fuente,
        QColor::fromRgba(fallido ? Escena::color::error : Escena::color::sobreVariante)));
    if (!fallido) {
        auto* barra = new QProgressBar(this);
        // A thousand steps let the bar move more finely than the whole percentages in the text:
        // 0.4237 sets it to 424.
        barra->setRange(0, 1000);
        // Clamped first because QProgressBar ignores a value outside its range and would not move
        // to the nearest end.
        barra->setValue(
            static_cast<int>(std::lround(std::clamp(t.progreso.value_or(0), 0.0, 1.0) * 1000)));
        barra->setFixedHeight(5);
        barra->setStyleSheet(
            QStringLiteral("QProgressBar { max-height: 5px; border-radius: 2px; }"));
        columna->addSpacing(4);
        columna->addWidget(barra);
    }
    columna->addStretch();
    fila->addLayout(columna, 1);

    if (fallido) {
        botonCerrar_ = new QToolButton(this);
        botonCerrar_->setIcon(
            iconos::icono(iconos::Forma::cruz, 20, QColor::fromRgba(Escena::color::sobreVariante)));
        botonCerrar_->setIconSize(QSize(20, 20));
        // The callback lives in the connection, not in a member, and goes away with the button.
        connect(botonCerrar_, &QToolButton::clicked, this, [alCerrar = std::move(alCerrar)] {
            vigilar("trabajo: cerrar", [&] {
                if (alCerrar) alCerrar();
            });
        });
        fila->addWidget(botonCerrar_, 0, Qt::AlignVCenter);
    }
}

// A running job's press goes to the base class, which leaves it for the parent widget.
void TarjetaTrabajo::mousePressEvent(QMouseEvent* e) {
    // Accepting the press makes the card receive the release.
    if (error_ && e->button() == Qt::LeftButton)
        e->accept();
    else
        QFrame::mousePressEvent(e);
}

// Repeats the test for an error made on the press, which also guards the dereference of `error_`.
// A release outside the card opens nothing.
void TarjetaTrabajo::mouseReleaseEvent(QMouseEvent* e) {
    if (error_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        vigilar("trabajo: ver error", [&] { verError(this, titulo_, *error_); });
        return;
    }
    QFrame::mouseReleaseEvent(e);
}

// Builds the content without a parent and then hands it to the dialog. It is static and takes
// copies of nothing from a card, so it can be opened over any widget.
DialogoEscena* TarjetaTrabajo::verError(QWidget* sobre, const QString& titulo,
                                        const QString& error) {
    auto* contenido = new QWidget;
    auto* capa = new QVBoxLayout(contenido);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    formulario::titulo(capa, titulo);
    auto* texto = new TextoError(error);
    texto->setObjectName(QStringLiteral("errorCompleto"));
    texto->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }")
                             .arg(QColor::fromRgba(Escena::color::error).name()));
    // Longer output than a third of the window scrolls.
    if (sobre && sobre->window()) texto->setMaximumHeight(sobre->window()->height() / 3);
    capa->addWidget(texto);
    auto* cerrar = new QPushButton(l10n::tr().cerrar());
    cerrar->setObjectName(QStringLiteral("cerrarError"));
    formulario::botones(capa, nullptr, cerrar);
    // The dialog does not exist yet when this is connected, so it is looked up from the content at
    // the moment of the click. Using the content as context ends the connection when the content
    // is destroyed.
    QObject::connect(cerrar, &QPushButton::clicked, contenido, [contenido] {
        if (DialogoEscena* d = DialogoEscena::de(contenido)) d->cerrar();
    });
    DialogoEscena* d = DialogoEscena::abrir(sobre, contenido, {});
    d->ponerAnchoContenido(kAnchoError);
    return d;
}
