#include "pantallas/biblioteca/tarjeta_trabajo.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "comun/escena.h"
#include "comun/iconos.h"
#include "comun/registro_fallos.h"
#include "comun/texto_cortado.h"

namespace {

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
        fondo.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fondo);
        p.drawRoundedRect(rect(), 14, 14);
        iconos::icono(fallido_ ? iconos::Forma::error : iconos::Forma::ecualizador, 28, c)
            .paint(&p, rect().adjusted(18, 18, -18, -18));
    }

  private:
    bool fallido_;
};

}  // namespace

QString TarjetaTrabajo::linea(const TrabajoVista& t) {
    if (t.error) return *t.error;
    const long long pct = std::llround(t.progreso.value_or(0) * 100);
    return t.texto + QStringLiteral(" · ") + QString::number(pct) + QStringLiteral(" %");
}

TarjetaTrabajo::TarjetaTrabajo(const TrabajoVista& t, std::function<void()> alCerrar,
                               QWidget* padre)
    : QFrame(padre) {
    const bool fallido = t.error.has_value();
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
        barra->setRange(0, 1000);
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
        connect(botonCerrar_, &QToolButton::clicked, this, [alCerrar = std::move(alCerrar)] {
            vigilar("trabajo: cerrar", [&] {
                if (alCerrar) alCerrar();
            });
        });
        fila->addWidget(botonCerrar_, 0, Qt::AlignVCenter);
    }
}
