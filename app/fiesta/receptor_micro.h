// The phone-microphone receiver: a phone app on the home network finds this
// computer by a UDP datagram, opens one WebSocket with the four-digit code
// the settings screen shows, and sends 16-bit mono PCM at 48000 Hz, which
// goes to the engine's external-microphone input. Event-loop thread.
//
// Codes: as for the TV server, ten wrong codes renew the code and start a
// pause in which every attempt is refused unchecked and uncounted (30 s,
// doubled at every renewal up to 15 min, back to the start once a phone is
// accepted).
#pragma once

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <memory>
#include <set>

#include "comun/codigo_emparejado.h"
#include "comun/servidor_http.h"
#include "entorno.h"
#include "nucleo/motor_nucleo.h"

class RespondedorDescubrimiento;
class QWebSocket;

struct OpcionesMicro {
    quint16 puerto = 8771;                // TCP, the only one tried
    quint16 puertoDescubrimiento = 8772;  // UDP
    QHostAddress escucha = QHostAddress::AnyIPv4;
    LimitesServidor limites;
    // A phone that does not answer a close is dropped after this.
    std::chrono::milliseconds esperaCierre{2000};
    std::chrono::milliseconds pausaInicial{30'000};
    std::chrono::milliseconds pausaMaxima{15 * 60'000};
    // Qt's own default lets a peer make it buffer gigabytes of one message.
    qint64 maxMensaje = 1 << 20;
    QString nombreEquipo;  // empty: the system's host name
};

class ReceptorMicro : public ReceptorRemoto {
    Q_OBJECT
  public:
    static constexpr int tasa = 48000;
    static constexpr qsizetype maxAudio = 19200;  // 9600 samples, 200 ms

    explicit ReceptorMicro(MotorNucleo& nucleo, OpcionesMicro opciones = {},
                           QObject* padre = nullptr);
    ~ReceptorMicro() override;

    QFuture<void> abrir() override;
    // Closes the phone (bounded wait), switches the external microphone off,
    // closes discovery and the server. Never fails.
    QFuture<void> cerrar() override;
    bool conectado() const override { return movil_ != nullptr; }
    bool escuchando() const override { return http_ != nullptr; }
    QString codigo() const override { return codigo_.codigo(); }
    std::optional<QString> nombreMovil() const override { return nombreMovil_; }

    int fallos() const { return codigo_.fallos(); }
    quint16 puerto() const { return http_ ? http_->puerto() : 0; }
    quint16 puertoDescubrimiento() const;

  private:
    void atender(std::shared_ptr<IntercambioHttp> intercambio);
    void aceptar();
    void alTerminarMovil(QWebSocket* movil);
    void despedir(QWebSocket* movil, int codigo, const QString& motivo,
                  std::function<void()> luego = {});
    QByteArray respuestaDescubrimiento() const;

    MotorNucleo& nucleo_;
    OpcionesMicro opciones_;
    CodigoEmparejado codigo_;
    std::unique_ptr<ServidorHttp> http_;
    std::unique_ptr<RespondedorDescubrimiento> udp_;
    QWebSocketServer ws_;
    QPointer<QWebSocket> movil_;
    std::optional<QString> nombreMovil_;
    std::set<QWebSocket*> saliendo_;  // closed, waiting for their end
};
