/*
 * Asks for two singers' names and hands them back cleaned. A click on listo_ passes both fields
 * through confirmar and closes the DialogoEscena with the pair, while cancelar_ closes it with no
 * value. elegirModo sits on top of abrir and joins the answer to the mode that was asked for, so
 * its caller gets both in one call.
 */
#include "pantallas/cantar/dialogo_nombres.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "comun/dialogo_escena.h"
#include "comun/formulario.h"
#include "l10n/idioma.h"

DialogoNombres::DialogoNombres(const Nombres& nombres, Modo modo) {
    setFixedWidth(400);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    const auto& t = l10n::tr();
    const bool duo = modo == Modo::duo;
    formulario::titulo(capa, duo ? t.duo() : t.duelo());
    formulario::parrafo(capa, duo ? t.osTurnaisLineasLetraMismo() : t.osTurnaisLineasMismoMicro());
    capa->addSpacing(16);  // the first field's label does not touch the explanation
    a_ = formulario::campo(capa, t.primeraVoz(), nombres[0]);
    b_ = formulario::campo(capa, t.segundaVoz(), nombres[1]);
    cancelar_ = formulario::botonTexto(t.cancelar());
    listo_ = new QPushButton(t.listo());
    formulario::botones(capa, cancelar_, listo_);
    connect(cancelar_, &QPushButton::clicked, this, [this] {
        if (auto* d = DialogoEscena::de(this)) d->cerrar();
    });
    connect(listo_, &QPushButton::clicked, this, [this] {
        // The pair fits in a QVariant because the header declares Nombres as a metatype.
        if (auto* d = DialogoEscena::de(this))
            d->cerrar(QVariant::fromValue(confirmar(a_->text(), b_->text())));
    });
}

DialogoNombres::Nombres DialogoNombres::confirmar(const QString& a, const QString& b) {
    const auto& t = l10n::tr();
    Nombres n{a.trimmed(), b.trimmed()};
    if (n[0].isEmpty()) n[0] = t.cantante1();
    if (n[1].isEmpty()) n[1] = t.cantante2();
    // Compared after trimming and defaults, so " Ana" and "Ana " become "Ana" and "Ana (2)". Names
    // that differ only in case are left alone.
    if (n[1] == n[0]) n[1] += QStringLiteral(" (2)");
    return n;
}

DialogoEscena* DialogoNombres::abrir(QWidget* sobre, const Nombres& nombres, Modo modo,
                                     std::function<void(std::optional<Nombres>)> alCerrar) {
    return DialogoEscena::abrir(sobre, new DialogoNombres(nombres, modo),
                                DialogoEscena::respuesta(std::move(alCerrar)));
}

void DialogoNombres::elegirModo(QWidget* sobre, Modo modo, const Nombres& nombres,
                                std::function<void(Modo, Nombres)> aplicar) {
    if (modo == Modo::solo) {
        aplicar(Modo::solo, nombres);
        return;
    }
    // The answer comes through a callback after this function has returned, so the closure owns
    // the mode and aplicar, and holds the caller's widget only through a QPointer, which reads
    // null once the widget is destroyed.
    QPointer<QWidget> guarda(sobre);
    abrir(sobre, nombres, modo,
          [guarda, modo, aplicar = std::move(aplicar)](std::optional<Nombres> respuesta) {
              // The screen may have closed while the dialog was open.
              if (!respuesta || !guarda) return;
              aplicar(modo, *respuesta);
          });
}
