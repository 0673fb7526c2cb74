/*
 * Shows one of three views, for no server, signed out or signed in, and lets a caller open the
 * screen and learn the outcome. `reconstruir` discards the current view and builds the one that
 * fits the cloud client's present state; the first show, a change of language and the
 * environment's `cambiado` signal all lead to it. Until the first show has stored the environment
 * it does nothing. Signing out ends the cloud session first, then the provider's, and then calls
 * the environment's `avisar`.
 */
#include "pantallas/cuenta/pantalla_cuenta.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "comun/barra_superior.h"
#include "comun/boton_escena.h"
#include "comun/escena.h"
#include "comun/futuro.h"
#include "comun/iconos.h"
#include "comun/navegador.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "pantallas/cuenta/entrar_google.h"

namespace {

constexpr int kMargen = 16;

// Plain text format keeps Qt from reading markup in a translated text.
QLabel* texto(const QString& t, Escena::RolTexto rol, QWidget* padre) {
    auto* l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Escena::estilo(rol).fuente);
    l->setText(t);
    return l;
}

}  // namespace

PantallaCuenta::PantallaCuenta(QWidget* padre) : Pantalla(padre) {
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    barra_ = new BarraSuperior(this);
    capa->addWidget(barra_);
    auto* desplazamiento = new QScrollArea(this);
    desplazamiento->setWidgetResizable(true);
    desplazamiento->setFrameShape(QFrame::NoFrame);
    capa->addWidget(desplazamiento, 1);
    auto* lienzo = new QWidget;
    desplazamiento->setWidget(lienzo);
    capa_ = new QVBoxLayout(lienzo);
    capa_->setContentsMargins(kMargen, kMargen, kMargen, kMargen);
    capa_->setSpacing(kMargen);
    // The stretch stays last in the layout and holds the view, inserted at index 0, against the
    // top.
    capa_->addStretch(1);
    // The environment is still null here, so this sets only the title.
    retraducir();
}

void PantallaCuenta::showEvent(QShowEvent* e) {
    Pantalla::showEvent(e);
    // Later shows keep the view as it is. If no environment was found, the next show tries again.
    if (entorno_) return;
    entorno_ = entorno();
    if (entorno_) reconstruir();
}

void PantallaCuenta::alEncontrarEntorno(Entorno& e) {
    // Rebuilds on every announcement (a sign-in or sign-out elsewhere).
    connect(&e, &Entorno::cambiado, this,
            [this] { vigilar("cuenta.reconstruir", [&] { reconstruir(); }); });
}

void PantallaCuenta::retraducir() {
    barra_->titulo()->setText(l10n::tr().tuCuenta());
    if (entorno_) reconstruir();
}

void PantallaCuenta::reconstruir() {
    if (!entorno_) return;
    const auto& t = l10n::tr();
    // Deleting the old view takes its children with it and removes it from the layout; on the
    // first build it is null, which `delete` accepts.
    delete vista_;
    vista_ = new QWidget(capa_->parentWidget());
    auto* v = new QVBoxLayout(vista_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(kMargen);
    Nube& nube = entorno_->nube();
    // The server is checked before the session, so without one neither sign-in nor sign-out is
    // offered.
    if (nube.servidor().isEmpty()) {
        auto* l = texto(t.estaVersionNoTieneServidor(), Escena::RolTexto::cuerpoGrande, vista_);
        l->setObjectName(QStringLiteral("sinServidor"));
        v->addWidget(l);
    } else if (!nube.sesion()) {
        auto* l = texto(t.entraParaAnadirCanciones(), Escena::RolTexto::tituloGrande, vista_);
        l->setObjectName(QStringLiteral("entraParaAnadir"));
        v->addWidget(l);
        auto* entrar = new BotonEscena(
            iconos::icono(iconos::Forma::cuenta, 20),
            EntrarGoogle::configurado ? t.entrarGoogle() : t.entrarGoogleSinConfigurar(), false,
            vista_);
        entrar->setObjectName(QStringLiteral("entrar"));
        // No provider, no action.
        entrar->setEnabled(EntrarGoogle::configurado);
        if (!entrar->isEnabled()) {
            // The scene's button paints no disabled state of its own.
            auto* tenue = new QGraphicsOpacityEffect(entrar);
            // The button takes ownership of the effect, which goes away with it at the next
            // rebuild.
            tenue->setOpacity(0.38);
            entrar->setGraphicsEffect(tenue);
        }
        v->addWidget(entrar, 0, Qt::AlignLeft);
    } else {
        auto* salir = new QPushButton(vista_);
        salir->setObjectName(QStringLiteral("salir"));
        salir->setProperty("variante", QStringLiteral("texto"));
        salir->setText(t.salirCuenta());
        // `this->` is needed because the local button `salir` hides the method of the same name.
        connect(salir, &QPushButton::clicked, this,
                [this] { vigilar("cuenta: salir", [&] { this->salir(); }); });
        v->addWidget(salir, 0, Qt::AlignLeft);
    }
    capa_->insertWidget(0, vista_);
}

void PantallaCuenta::salir() {
    entorno_->nube().salir();
    QPointer<PantallaCuenta> yo(this);
    Entorno* entorno = entorno_;
    // The callback works on the environment and not on this screen, which may be closed before the
    // provider's sign-out finishes.
    futuro::alTerminar(EntrarGoogle::salir(), entorno, [entorno](QFuture<void>) {
        vigilar("cuenta: avisar", [&] { entorno->avisar(); });
    });
}

// Without a screen or navigator around `contexto`, `conSesion` is called with false before this
// returns; otherwise it waits for the account screen to close.
void abrirCuenta(QWidget* contexto, std::function<void(bool)> conSesion) {
    Pantalla* llamante = Pantalla::de(contexto);
    Navegador* nav = llamante ? llamante->navegador() : nullptr;
    if (!nav) return conSesion(false);
    Entorno* entorno = &EntornoScope::de(contexto);
    QPointer<Pantalla> quien(llamante);
    nav->empujar(new PantallaCuenta, [quien, entorno, conSesion](const QVariant&) {
        // The guarded pointer turns null if the calling screen is destroyed meanwhile. The session
        // is read at closing time, so a sign-in or sign-out made in between counts.
        const bool visible = quien && quien->activa();
        conSesion(visible && entorno->nube().sesion().has_value());
    });
}
