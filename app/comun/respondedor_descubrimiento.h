// How phones and TVs on the home network find one of our servers: a UDP
// socket that answers every datagram holding exactly the server's question
// with the server's answer, sent back to the asker. The port is shared with
// other programs, and multicast goes one hop at most.
//
// UI thread (the thread that opens it).
#pragma once

#include <QByteArray>
#include <QString>
#include <QUdpSocket>
#include <functional>

class QHostAddress;

class RespondedorDescubrimiento {
  public:
    // `respuesta` makes the answer when a question comes in.
    RespondedorDescubrimiento(QString pregunta, std::function<QByteArray()> respuesta);
    RespondedorDescubrimiento(const RespondedorDescubrimiento&) = delete;
    RespondedorDescubrimiento& operator=(const RespondedorDescubrimiento&) = delete;

    // Binds `puerto` (0: any free one) on `escucha`; false when it cannot,
    // with the reason in textoError().
    bool abrir(const QHostAddress& escucha, quint16 puerto);
    quint16 puerto() const { return udp_.localPort(); }
    QString textoError() const { return udp_.errorString(); }

  private:
    void responder();

    const QString pregunta_;
    const std::function<QByteArray()> respuesta_;
    QUdpSocket udp_;
};
