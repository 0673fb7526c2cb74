/*
 * Tells whether the processing program is there and offers a button that only emits
 * abrirPreparacion. retraducir sets the fixed texts, while the status line is written by mostrar
 * alone, so a change of language needs both calls.
 */
#include "pantallas/ajustes/seccion_procesado.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/idioma.h"
#include "pantallas/ajustes/piezas_ajustes.h"
#include "preparar/componentes.h"

SeccionProcesado::SeccionProcesado(QWidget* padre) : QWidget(padre) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    titulo_ = piezasAjustes::encabezado(this);
    estado_ = piezasAjustes::nota(this);
    estado_->setObjectName(QStringLiteral("estadoProcesado"));
    programa_ = new QPushButton(this);
    programa_->setObjectName(QStringLiteral("programaModelos"));
    programa_->setProperty("variante", QStringLiteral("contorno"));
    // Stays hidden until ponerEntrada(true).
    programa_->setVisible(false);
    connect(programa_, &QPushButton::clicked, this, [this] { Q_EMIT abrirPreparacion(); });
    v->addWidget(titulo_);
    v->addWidget(estado_);
    v->addWidget(programa_, 0, Qt::AlignLeft);
}

void SeccionProcesado::retraducir() {
    const auto& t = l10n::tr();
    titulo_->setText(t.procesado());
    programa_->setText(t.programaModelos());
}

void SeccionProcesado::mostrar(const Componentes& c) {
    const auto& t = l10n::tr();
    // The folder decides whether the program counts as installed; the version only refines the
    // text. A program with a folder but no known version gets the plain installed message and is
    // not reported as missing.
    if (!c.carpetaProcesado())
        estado_->setText(t.faltaDescargarProgramaProcesado());
    else if (const auto version = c.versionInstalada())
        estado_->setText(t.programaProcesadoInstaladoVersion(*version));
    else
        estado_->setText(t.programaProcesadoInstalado());
}

void SeccionProcesado::ponerEntrada(bool visible) {
    programa_->setVisible(visible);
}
