/*
 * Binds a shared UDP port and answers datagrams whose whole text equals the question, building the
 * reply anew for each match. Nothing is answered before abrir succeeds.
 */
#include "comun/respondedor_descubrimiento.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QVariant>

RespondedorDescubrimiento::RespondedorDescubrimiento(QString pregunta,
                                                     std::function<QByteArray()> respuesta)
    : pregunta_(std::move(pregunta)), respuesta_(std::move(respuesta)) {}

bool RespondedorDescubrimiento::abrir(const QHostAddress& escucha, quint16 puerto) {
    if (!udp_.bind(escucha, puerto,
                   QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return false;
    udp_.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    // udp_ is the context object because this class is no QObject; the connection ends with the
    // socket.
    QObject::connect(&udp_, &QUdpSocket::readyRead, &udp_, [this] { responder(); });
    return true;
}

void RespondedorDescubrimiento::responder() {
    // Drains the queue, since one readyRead can stand for several datagrams.
    while (udp_.hasPendingDatagrams()) {
        const QNetworkDatagram d = udp_.receiveDatagram(2048);
        if (QString::fromUtf8(d.data()) != pregunta_) continue;
        udp_.writeDatagram(respuesta_(), d.senderAddress(), static_cast<quint16>(d.senderPort()));
    }
}
