/*
 * Shows a party singer's result as a card in an in-window dialog that closes by its button or
 * after a time. `abrir` takes a scale from the window's height, builds the card and hands it to
 * DialogoEscena. The first show starts the clock; the button and the timeout both lead to
 * `cerrar`, which closes the dialog around the card, and the dialog's handler then runs the
 * caller's `alCerrar`.
 */
#include "pantallas/cantar/resultado_fiesta.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "comun/dialogo_escena.h"
#include "comun/escena.h"
#include "l10n/idioma.h"

namespace {

// A value that is not finite shows as "0 %", since it cannot be rounded; 0.5 shows as "50 %".
QString porcentaje(double fraccion) {
    const double v = std::isfinite(fraccion) ? fraccion * 100 : 0;
    return QString::number(std::lround(v)) + QStringLiteral(" %");
}

}  // namespace

// A height of 540 or less gives 1, 1080 gives 2, and from 1404 on it stays at 2.6.
double ResultadoFiesta::escalaPara(int alto) {
    return std::clamp(alto / 540.0, 1.0, 2.6);
}

ResultadoFiesta::ResultadoFiesta(const QString& nombre, const Resultado& resultado, int puesto,
                                 bool puntuado, double escala, int cierreMs, QWidget* padre)
    : QWidget(padre) {
    const auto& t = l10n::tr();
    // Wide enough for the details line on one line at every scale (the
    // in-window dialog's panel is at most 560 wide).
    setMinimumWidth(std::min(520, static_cast<int>(400 * escala)));
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(8, 8, 8, 8);
    capa->setSpacing(static_cast<int>(6 * escala));
    // The singer's name was typed on a guest's phone: plain text everywhere.
    const auto linea = [&](const QString& texto, qreal tamano, bool negrita,
                           std::optional<QRgb> color = std::nullopt) {
        auto* l = new QLabel(texto);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        QFont f = l->font();
        f.setPointSizeF(tamano * escala);
        f.setBold(negrita);
        l->setFont(f);
        if (color) l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(*color).name()));
        capa->addWidget(l);
        return l;
    };
    titulo_ = puntuado ? t.bravo(nombre) : t.proximaVezCanta(nombre);
    linea(titulo_, 20, true);
    if (puntuado) {
        lineas_ << QString::number(resultado.total);
        linea(lineas_.back(), 44, true, Escena::color::primario);
        if (puesto == 1) lineas_ << t.primerPuestoNoche();
        if (puesto >= 2) lineas_ << t.puestoNoche(puesto);
        // A place of 0 or less adds no line. Without this test back() would be the total, shown a
        // second time.
        if (puesto >= 1) linea(lineas_.back(), 14, false);
        capa->addSpacing(static_cast<int>(12 * escala));
        lineas_ << t.afinacionRitmoNotasLargas(porcentaje(resultado.afinacion),
                                               porcentaje(resultado.ritmo),
                                               porcentaje(resultado.notasLargas));
        linea(lineas_.back(), 12, false, Escena::color::sobreVariante);
    } else {
        lineas_ << t.noHeOidoNingunaFrase();
        linea(lineas_.back(), 14, false);
    }
    // A single & in a button's text marks a shortcut key; doubled, it shows as a plain &.
    seguir_ = new QPushButton(t.seguir().replace(QLatin1Char('&'), QStringLiteral("&&")));
    QFont fb = seguir_->font();
    fb.setPointSizeF(fb.pointSizeF() * escala);
    seguir_->setFont(fb);
    capa->addSpacing(static_cast<int>(12 * escala));
    capa->addWidget(seguir_, 0, Qt::AlignHCenter);
    connect(seguir_, &QPushButton::clicked, this, [this] { cerrar(); });

    // A child of the card: it goes (and can no longer fire) with the card.
    reloj_ = new QTimer(this);
    reloj_->setSingleShot(true);
    // Only the interval is set here; the countdown begins in `showEvent`, so time before the card
    // is seen does not count.
    reloj_->setInterval(cierreMs);
    connect(reloj_, &QTimer::timeout, this, [this] {
        if (isVisible()) cerrar();
    });
}

bool ResultadoFiesta::relojActivo() const {
    return reloj_->isActive();
}

void ResultadoFiesta::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Showing the card again does not restart the countdown.
    if (!mostrado_) {
        mostrado_ = true;
        reloj_->start();
    }
}

void ResultadoFiesta::cerrar() {
    // Stopped first, so the timeout cannot ask for a second close.
    reloj_->stop();
    if (auto* d = DialogoEscena::de(this)) d->cerrar();
}

DialogoEscena* ResultadoFiesta::abrir(QWidget* sobre, const QString& nombre,
                                      const Resultado& resultado, int puesto, bool puntuado,
                                      std::function<void()> alCerrar, int cierreMs) {
    // Without a window the height of 540 gives scale 1.
    const int alto = sobre && sobre->window() ? sobre->window()->height() : 540;
    auto* tarjeta =
        new ResultadoFiesta(nombre, resultado, puesto, puntuado, escalaPara(alto), cierreMs);
    return DialogoEscena::abrir(
        sobre, tarjeta,
        [alCerrar = std::move(alCerrar)](std::optional<QVariant>) {
            if (alCerrar) alCerrar();
        },
        /*cerrarFuera=*/false);
}
