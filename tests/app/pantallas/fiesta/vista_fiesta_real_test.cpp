// A party turn on the real core's null device: the party screen pushes the
// real singing screen for a guest's turn and a synthetic singer (the demo's
// voice stem, decoded by opusdec and sox) is fed through the external input in step
// with the song. The turn starts by itself and scores; the host's pause and
// resume keep it going, and the ranking's one entry is the two takes' sum.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "comun/navegador.h"
#include "nucleo/nucleo.h"
#include "pantallas/cantar/estado_cantar.h"
#include "pantallas/cantar/pantalla_cantar.h"
#include "pantallas/cantar/resultado_fiesta.h"
#include "pantallas/cantar/vista_fiesta.h"
#include "pantallas/fiesta/pantalla_fiesta.h"
#include "soporte/ajustes_ventana.h"

using namespace velisto::prueba;

namespace {

constexpr int kTasa = 48000;

// Writes the singer's 16-bit samples for the song's present position into
// the external input, 200 ms ahead, while the song plays: the position the
// screen last saw is behind the engine's, and a busy machine can hold this
// timer back for longer than 60 ms, which ran the input dry. Under the
// 300 ms past which the engine drops what waits in it.
class Cantante {
  public:
    Cantante(MotorNucleo& motor, QByteArray muestras)
        : motor_(motor), muestras_(std::move(muestras)) {
        QObject::connect(&reloj_, &QTimer::timeout, [this] { paso(); });
    }
    void empezar(const EstadoCantar* e) {
        estado_ = e;
        reloj_.start(10);
    }
    void parar() { reloj_.stop(); }

  private:
    void paso() {
        if (!estado_ || !estado_->sonando) return;
        const qint64 ahora = static_cast<qint64>(estado_->pos * kTasa);
        // After a pause or a jump, start again from where the song is.
        if (escrito_ < ahora - kTasa / 10 || escrito_ > ahora + kTasa / 2) escrito_ = ahora;
        const qint64 hasta = std::min<qint64>(ahora + kTasa / 5, muestras_.size() / 2);
        if (hasta <= escrito_) return;
        motor_.escribirMicroExterno(
            QByteArrayView(muestras_.constData() + escrito_ * 2, (hasta - escrito_) * 2));
        escrito_ = hasta;
    }

    MotorNucleo& motor_;
    QByteArray muestras_;
    const EstadoCantar* estado_ = nullptr;
    qint64 escrito_ = 0;
    QTimer reloj_;
};

TEST(VistaFiestaReal, PausaYSeguirDejanUnaEntradaConLaSumaDeLasTomas) {
    VentanaPrueba v("vista_fiesta_real");
    const std::string script = std::string(VELISTO_FUENTES) + "/scripts/hacer_paquete.py";
    const std::string paquete = fixture("cantar/demo_cantar.velisto",
                                        "python3 '" + script + "' {} --id demo --titulo Demo");
    ASSERT_FALSE(paquete.empty());
    const Cancion cancion = v.entorno->biblioteca().importar(QString::fromStdString(paquete));
    const QString crudo = v.base + "/cantante.raw";
    const std::string wav = (v.base + "/cantante.wav").toStdString();
    ASSERT_EQ(ejecutar("opusdec --quiet --rate 48000 --force-wav '" +
                       cancion.ruta("voz.opus").toStdString() + "' '" + wav + "'"),
              0);
    ASSERT_EQ(ejecutar("sox '" + wav + "' -r 48000 -c 1 -b 16 -e signed-integer '" +
                       crudo.toStdString() + "' remix -"),
              0);
    QFile f(crudo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Nucleo& nucleo = v.entorno->nucleo();
    nucleo.microExterno(true);
    Cantante cantante(nucleo, f.readAll());

    PantallaFiesta::Opciones o;
    o.modelo.fiesta.puertos = {0};
    o.modelo.fiesta.buscarIp = [] {
        return QtFuture::makeReadyFuture(std::optional<QString>("192.168.77.1"));
    };
    auto* fp = v.empujar(new PantallaFiesta(o));
    ASSERT_TRUE(esperarHasta([&] { return fp->modelo().abierta(); }));
    Fiesta& fiesta = fp->modelo().fiesta();
    fiesta.apuntar(cancion.id(), QStringLiteral("Ana"), QStringLiteral("cli-ana"));
    QTest::keyClick(fp, Qt::Key_Return);
    auto* p = qobject_cast<PantallaCantar*>(v.nav->cima());
    ASSERT_TRUE(p);
    // The turn's take starts by itself once the song is loaded.
    ASSERT_TRUE(esperarHasta([&] { return p->estado() && p->estado()->tomaActiva; }, 10000));
    EstadoCantar& e = *p->estado();
    cantante.empezar(&e);
    // Past the end of the first phrase (1.0 to 3.7 s).
    ASSERT_TRUE(esperarHasta([&] { return e.pos > 4.3; }, 10000));

    fiesta.ordenar(Orden::pausa);
    ASSERT_TRUE(esperarHasta(
        [&] { return e.turnoPausado && !e.tomaActiva && e.tomasTurno.size() == 1u; }, 5000));
    // A frame shows the pause.
    EXPECT_TRUE(esperarHasta([&] { return p->vistaFiesta()->pausa()->isVisible(); }));
    EXPECT_TRUE(fiesta.ranking().empty()) << "the host's pause ended the turn";
    const int primera = e.tomasTurno[0].total;
    EXPECT_GT(primera, 0) << "the synthetic singer scored nothing";
    EXPECT_EQ(p->vistaFiesta()->puntos()->text(), QString::number(primera));

    fiesta.ordenar(Orden::seguir);
    ASSERT_TRUE(esperarHasta([&] { return e.tomaActiva; }, 5000));
    // Past the end of the second phrase (4.7 to 7.4 s); the song's end
    // may end the turn first.
    auto tarjeta = [&] { return v.scope->findChild<ResultadoFiesta*>(); };
    ASSERT_TRUE(esperarHasta([&] { return e.pos > 7.9 || tarjeta(); }, 10000));
    if (!tarjeta()) QTest::keyClick(p->vistaFiesta(), Qt::Key_Escape);
    ASSERT_TRUE(
        esperarHasta([&] { return v.scope->findChild<ResultadoFiesta*>() != nullptr; }, 5000));
    cantante.parar();
    ASSERT_EQ(e.tomasTurno.size(), 2u);
    ASSERT_EQ(fiesta.ranking().size(), 1u);
    EXPECT_EQ(fiesta.ranking()[0].total, std::min(10000, primera + e.tomasTurno[1].total));
    EXPECT_GT(e.tomasTurno[1].total, 0);
    v.scope->findChild<ResultadoFiesta*>()->botonSeguir()->click();
    ASSERT_TRUE(esperarHasta([&] { return v.nav->cima() == fp; }, 5000));
    nucleo.microExterno(false);
}

}  // namespace
