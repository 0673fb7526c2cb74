// A raw HTTP/1.1 client for the servers' tests: bytes written as given,
// answers parsed by hand, all on the test's own event loop (the server under
// test runs on the same thread, so nothing here blocks).
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTest>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velisto::prueba {

// Sends hand-written request bytes over a local socket and cuts the replies back into status,
// headers and body. Received bytes gather in one buffer that outlives each read: leer and cerrada
// append to it, and separar takes one whole answer off its front, leaving the rest for the next
// leer. Waiting is done by polling in girar while Qt events keep running. A connection must be
// made with conectar before enviar and leer are of use.
struct RespuestaCruda {
    int estado = 0;
    std::vector<std::pair<QByteArray, QByteArray>> cabeceras;  // names in lower case
    QByteArray cuerpo;
    QByteArray bruta;  // head and body as received

    std::optional<QByteArray> cabecera(const QByteArray& nombre) const {
        // The first match wins when a header is repeated; `nombre` may come in any case, since the
        // stored names are already lower case.
        for (const auto& [n, v] : cabeceras)
            if (n == nombre.toLower()) return v;
        return std::nullopt;
    }
    bool cierra() const { return cabecera("connection").value_or("") == "close"; }
};

class ClienteCrudo {
  public:
    bool conectar(quint16 puerto, int ms = 5000) {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), puerto);
        return girar([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, ms);
    }
    void enviar(const QByteArray& bytes) { socket_.write(bytes); }

    // The next answer, or none when none came whole within `ms`.
    std::optional<RespuestaCruda> leer(int ms = 5000) {
        std::optional<RespuestaCruda> r;
        girar(
            [&] {
                // An answer may arrive in pieces, so the bytes are kept across polls, and after a
                // timeout a later call can still complete it.
                buffer_ += socket_.readAll();
                r = separar();
                return r.has_value();
            },
            ms);
        return r;
    }

    // The server closed the connection (within `ms`).
    bool cerrada(int ms = 5000) {
        return girar(
            [&] {
                // Draining here keeps whatever arrived before the close readable through
                // pendiente().
                buffer_ += socket_.readAll();
                return socket_.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
    }
    const QByteArray& pendiente() const { return buffer_; }
    QTcpSocket& socket() { return socket_; }

    template <class F>
    static bool girar(F&& condicion, int ms) {
        QDeadlineTimer plazo(ms);
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with `ms` at 0.
        while (!condicion()) {
            if (plazo.hasExpired()) return false;
            QTest::qWait(2);
        }
        return true;
    }

  private:
    std::optional<RespuestaCruda> separar() {
        const qsizetype fin = buffer_.indexOf("\r\n\r\n");
        if (fin < 0) return std::nullopt;
        RespuestaCruda r;
        const QList<QByteArray> lineas = buffer_.left(fin).split('\n');
        const QList<QByteArray> primera = lineas[0].trimmed().split(' ');
        if (primera.size() < 2) return std::nullopt;
        r.estado = primera[1].toInt();
        // Without a Content-Length the body counts as empty, and any bytes after the head stay in
        // the buffer.
        qsizetype largo = 0;
        for (qsizetype i = 1; i < lineas.size(); ++i) {
            const qsizetype dos = lineas[i].indexOf(':');
            if (dos < 0) continue;
            r.cabeceras.emplace_back(lineas[i].left(dos).trimmed().toLower(),
                                     lineas[i].mid(dos + 1).trimmed());
            if (r.cabeceras.back().first == "content-length")
                largo = r.cabeceras.back().second.toLongLong();
        }
        // With the head "HTTP/1.1 200 OK\r\nContent-Length: 2", `fin` is 34, the body starts at 38
        // and 40 bytes are needed; until then the buffer stays untouched.
        if (buffer_.size() < fin + 4 + largo) return std::nullopt;
        r.cuerpo = buffer_.mid(fin + 4, largo);
        r.bruta = buffer_.left(fin + 4 + largo);
        buffer_.remove(0, fin + 4 + largo);
        return r;
    }

    QTcpSocket socket_;
    QByteArray buffer_;
};

// One request on its own connection.
inline std::optional<RespuestaCruda> pedirCrudo(quint16 puerto, const QByteArray& bytes) {
    ClienteCrudo c;
    if (!c.conectar(puerto)) return std::nullopt;
    c.enviar(bytes);
    return c.leer();
}

inline QByteArray peticion(const QByteArray& metodo, const QByteArray& ruta,
                           const QByteArray& cuerpo = {},
                           const QByteArray& tipo = "application/json") {
    QByteArray r = metodo + ' ' + ruta + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A POST with no body still states Content-Length: 0, while a GET without one sends neither
    // header.
    if (!cuerpo.isEmpty() || metodo == "POST")
        r += "Content-Type: " + tipo + "\r\nContent-Length: " + QByteArray::number(cuerpo.size()) +
             "\r\n";
    return r + "\r\n" + cuerpo;
}

}  // namespace velisto::prueba
