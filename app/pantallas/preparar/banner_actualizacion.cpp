/*
 * Shows the pending update, if there is one, and routes its two buttons. After construction a zero
 * timer calls conectar, which finds the environment and subscribes to its changes; each change
 * then runs reconstruir, which reads the pending news again and shows or hides the banner. The
 * click handlers ask the environment afresh too, so they act on what is pending at that moment.
 */
#include "pantallas/preparar/banner_actualizacion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "comun/escena.h"
#include "comun/formulario.h"
#include "comun/iconos.h"
#include "comun/registro.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/preparar/actualizar.h"
#include "preparar/componentes.h"

BannerActualizacion::BannerActualizacion(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("bannerActualizacion"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 10, 12, 10);
    h->setSpacing(12);
    icono_ = new QLabel(this);
    icono_->setPixmap(
        iconos::icono(iconos::Forma::importar, 22, QColor::fromRgba(Escena::color::primario))
            .pixmap(22, 22));
    texto_ = new QLabel(this);
    texto_->setTextFormat(Qt::PlainText);
    texto_->setWordWrap(true);
    ahoraNo_ = formulario::botonTexto(QString());
    ahoraNo_->setObjectName(QStringLiteral("ahoraNo"));
    principal_ = new QPushButton(this);
    principal_->setObjectName(QStringLiteral("principal"));
    h->addWidget(icono_);
    h->addWidget(texto_, 1);
    h->addWidget(ahoraNo_);
    h->addWidget(principal_);
    // Stays hidden until reconstruir finds something to announce.
    setVisible(false);
    // Hidden widgets get no show event: find the environment once the
    // banner has been placed.
    QTimer::singleShot(0, this, [this] { conectar(); });
    connect(ahoraNo_, &QPushButton::clicked, this, [this] {
        vigilar("banner.ahoraNo", [&] {
            // Null until conectar has succeeded, so a click before that does nothing.
            if (!entorno_) return;
            const auto a = entorno_->avisos();
            if (!a) return;
            // The prefix keeps both kinds of update apart in the single setting: skipping
            // processing build 1.4 stores \"procesado-1.4\", which does not match an application
            // version 1.4. Without an application entry the manifest is read directly, so avisos()
            // must supply one of the two.
            entorno_->ajustes().omitida =
                a->app ? a->app->version : QStringLiteral("procesado-") + a->manifiesto->version;
            entorno_->guardarAjustes();
        });
    });
    connect(principal_, &QPushButton::clicked, this, [this] {
        vigilar("banner.actualizar", [&] {
            if (!entorno_) return;
            const auto a = entorno_->avisos();
            if (!a) return;
            if (a->app)
                actualizarApp(this, *a->app);
            else
                actualizarProcesado(this);
        });
    });
}

void BannerActualizacion::conectar() {
    // Makes repeated calls harmless: a second one would otherwise connect the signal twice and
    // rebuild twice per change.
    if (entorno_) return;
    try {
        entorno_ = &EntornoScope::de(this);
    } catch (const std::logic_error&) {
        // entorno_ is still null here, so a later call can try again.
        return;  // not (yet) below the environment's scope
    }
    connect(entorno_, &Entorno::cambiado, this,
            [this] { vigilar("banner", [&] { reconstruir(); }); });
    // The signal reports only later changes; news already pending has to be picked up now.
    reconstruir();
}

void BannerActualizacion::reconstruir() {
    if (!entorno_) return;
    const auto a = entorno_->avisos();
    if (!a) {
        setVisible(false);
        return;
    }
    const auto& t = l10n::tr();
    // Button texts need a doubled ampersand to show one. The label needs none of this, as it is
    // set to plain text.
    auto escapar = [](QString s) { return s.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    // The application first; the processing build once that is skipped or installed.
    if (a->app) {
        texto_->setText(t.hayVersionNuevaVelisto(a->app->version));
        principal_->setText(escapar(t.verNovedades()));
    } else {
        texto_->setText(t.hayVersionNuevaProgramaProcesado(gb(a->manifiesto->bytesDescarga())));
        principal_->setText(escapar(t.actualizar()));
    }
    ahoraNo_->setText(escapar(t.ahoraNo()));
    setVisible(true);
}

void BannerActualizacion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Escena::color::fondoBanner));
    // The background is drawn 2 pixels short at the top and at the bottom, so a banner 50 high has
    // a box of 46.
    p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 12, 12);
}
