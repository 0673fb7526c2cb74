/*
 * Shows the installed version, runs the manual update check and offers a button for each pending
 * update. The display is rebuilt whole from three sources: the check flag, the last message and
 * the environment's pending news. Any change to them must therefore be followed by reconstruir().
 * The environment is looked up after construction and may be absent, so each use tests the pointer
 * first. A check runs asynchronously and its completion handler clears the flag, sets the message
 * and rebuilds.
 */
#include "pantallas/preparar/seccion_version.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "comun/escena.h"
#include "comun/funciones_edicion.h"
#include "comun/futuro.h"
#include "comun/iconos.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/preparar/actualizar.h"
#include "pantallas/preparar/girador.h"

namespace {

// A button reads a single ampersand as a shortcut mark and hides it, so "A & B" has to be passed
// as "A && B" to show as written.
QString escapar(QString s) {
    return s.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

SeccionVersion::SeccionVersion(QWidget* padre) : QWidget(padre) {
    setObjectName(QStringLiteral("seccionVersion"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(8);
    linea_ = new QLabel(this);
    linea_->setTextFormat(Qt::PlainText);
    linea_->setText(funcionesEdicion().nombreApp() + QLatin1Char(' ') + QLatin1String(kVersionApp));
    v->addWidget(linea_);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(8);
    buscar_ = new QPushButton(this);
    buscar_->setObjectName(QStringLiteral("buscarActualizaciones"));
    buscar_->setProperty("variante", QStringLiteral("contorno"));
    buscar_->setIcon(iconos::icono(iconos::Forma::repetir, 16));
    girador_ = new Girador(16, buscar_);
    girador_->move(14, 0);
    girador_->hide();
    app_ = new QPushButton(this);
    app_->setObjectName(QStringLiteral("actualizarApp"));
    procesado_ = new QPushButton(this);
    procesado_->setObjectName(QStringLiteral("actualizarProcesado"));
    fila->addWidget(buscar_);
    fila->addWidget(app_);
    fila->addWidget(procesado_);
    fila->addStretch(1);
    v->addLayout(fila);
    textoMensaje_ = new QLabel(this);
    textoMensaje_->setTextFormat(Qt::PlainText);
    textoMensaje_->setWordWrap(true);
    v->addWidget(textoMensaje_);
    connect(buscar_, &QPushButton::clicked, this,
            [this] { vigilar("version.buscar", [&] { comprobar(); }); });
    // The news is read at the click, not when the button was shown, because it may have changed
    // since. The leading :: picks the free function; without it the member getter of the same name
    // would be found.
    connect(app_, &QPushButton::clicked, this, [this] {
        vigilar("version.app", [&] {
            if (entorno_ && entorno_->novedades() && entorno_->novedades()->app)
                ::actualizarApp(this, *entorno_->novedades()->app);
        });
    });
    connect(procesado_, &QPushButton::clicked, this,
            [this] { vigilar("version.procesado", [&] { ::actualizarProcesado(this); }); });
    // The look-up waits for the event loop, once the code creating this widget has finished. The
    // rebuild below runs first, without an environment, so the texts are set and both update
    // buttons start hidden.
    QTimer::singleShot(0, this, [this] { conectar(); });
    reconstruir();
}

// Can be called repeatedly: once the environment is found, later calls return at once and the
// signal is connected only once. A failed look-up leaves the pointer null, so the next call tries
// again.
void SeccionVersion::conectar() {
    if (entorno_) return;
    try {
        entorno_ = &EntornoScope::de(this);
    } catch (const std::logic_error&) {
        return;
    }
    connect(entorno_, &Entorno::cambiado, this,
            [this] { vigilar("version", [&] { reconstruir(); }); });
    reconstruir();
}

void SeccionVersion::reconstruir() {
    const auto& t = l10n::tr();
    buscar_->setText(escapar(t.buscarActualizaciones()));
    buscar_->setEnabled(!buscando_);
    // While checking the spinner takes the icon's place.
    buscar_->setIcon(buscando_ ? QIcon() : iconos::icono(iconos::Forma::repetir, 16));
    // Centres the 16 px spinner in the button's current height: a height of 36 gives y = 10. The
    // spinner is in no layout, so its position is refreshed only by this rebuild.
    girador_->move(14, (buscar_->height() - 16) / 2);
    girador_->setVisible(buscando_);
    const auto& n = entorno_ ? entorno_->novedades() : std::optional<Novedades>();
    app_->setVisible(n && n->app);
    if (n && n->app) app_->setText(escapar(t.actualizar2(n->app->version)));
    procesado_->setVisible(n && n->manifiesto);
    procesado_->setText(escapar(t.actualizarProcesado()));
    textoMensaje_->setVisible(mensaje_.has_value());
    textoMensaje_->setText(mensaje_.value_or(QString()));
}

// Tries the look-up again in case the deferred one failed. A call made while a check is running is
// ignored, so two checks from this section never overlap.
void SeccionVersion::comprobar() {
    conectar();
    if (!entorno_ || buscando_) return;
    buscando_ = true;
    mensaje_.reset();
    reconstruir();
    futuro::alTerminar(entorno_->comprobarActualizaciones(true), this,
                       [this](QFuture<std::optional<Novedades>> f) {
                           // Cleared before the outcome is examined, so that both the failure and
                           // the success path rebuild with the button enabled again.
                           buscando_ = false;
                           // The failure is taken out before result() is called, since result()
                           // would rethrow it here. An exception of an unknown type leaves the
                           // message empty, as it was reset when the check began.
                           if (auto fallo = futuro::falloDe(f)) {
                               try {
                                   std::rethrow_exception(fallo);
                               } catch (const ErrorVelisto& e) {
                                   mensaje_ = e.mensaje();
                               } catch (const std::exception& e) {
                                   mensaje_ = QString::fromUtf8(e.what());
                               } catch (...) {
                               }
                               reconstruir();
                               return;
                           }
                           const auto n = f.result();
                           // News that carries neither an application nor a manifest counts as up
                           // to date. When something is pending no message is set, and the update
                           // buttons tell the user instead.
                           if (!n || (!n->app && !n->manifiesto))
                               mensaje_ = l10n::tr().tienesUltimaVersion();
                           vigilar("version.omitida", [&] {
                               // Every pending version shows in the banner again.
                               entorno_->ajustes().omitida.reset();
                               entorno_->guardarAjustes();
                           });
                           reconstruir();
                       });
}
