// Helpers of the benchmarks that load the application's servers over
// loopback: a thread of the servers' own with its event loop, and a plain
// blocking client (POSIX sockets, so nothing of Qt's client side is in what
// is measured). Header only, like soporte_bancos.h.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QThread>
#include <ctime>
#include <string>
#include <utility>

namespace velisto::banco {

// A thread running its own event loop, with an object living on it that
// server objects can be made from. Ends the loop and joins the thread when
// it goes; what was made on it must be deleted there first (en()).
class HiloServidor {
  public:
    HiloServidor() {
        hilo_.start();
        contexto_ = new QObject;
        contexto_->moveToThread(&hilo_);
    }
    ~HiloServidor() {
        contexto_->deleteLater();
        hilo_.quit();
        hilo_.wait();
    }
    HiloServidor(const HiloServidor&) = delete;
    HiloServidor& operator=(const HiloServidor&) = delete;

    // Runs `f` on the thread and waits for it.
    template <class F>
    void en(F&& f) {
        QMetaObject::invokeMethod(contexto_, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

  private:
    QThread hilo_;
    QObject* contexto_ = nullptr;
};

// The calling thread's CPU time in milliseconds (run on a server's thread
// with HiloServidor::en, it is what its event loop spent).
inline double cpuHiloMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A socket connected to 127.0.0.1:`puerto` with Nagle's delay off, so a
// request goes out at once; -1 when the connection is refused. `origen`
// (host order, another loopback address such as 127.0.0.2) is the address
// it connects from, as one of many phones would; 0 leaves it to the system.
inline int conectarBucle(quint16 puerto, quint32 origen = 0) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (origen != 0) {
        sockaddr_in o{};
        o.sin_family = AF_INET;
        o.sin_addr.s_addr = htonl(origen);
        if (::bind(s, reinterpret_cast<sockaddr*>(&o), sizeof o) != 0) {
            ::close(s);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(puerto);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    const int uno = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
    return s;
}

// Sends one request and reads its whole answer (the head, then as many body
// bytes as its Content-Length says) into `buffer`; the body's size, -1 when
// the connection fails first.
inline long pedirBucle(int s, const std::string& peticion, std::string& buffer) {
    if (::send(s, peticion.data(), peticion.size(), 0) != static_cast<ssize_t>(peticion.size()))
        return -1;
    buffer.clear();
    char trozo[65536];
    size_t fin = std::string::npos;
    long largo = -1;
    while (true) {
        if (fin == std::string::npos) {
            fin = buffer.find("\r\n\r\n");
            if (fin != std::string::npos) {
                const size_t cl = buffer.find("Content-Length: ");
                largo = std::stol(buffer.substr(cl + 16));
            }
        }
        if (fin != std::string::npos && buffer.size() >= fin + 4 + largo) return largo;
        const ssize_t n = ::recv(s, trozo, sizeof trozo, 0);
        if (n <= 0) return -1;
        buffer.append(trozo, n);
    }
}

}  // namespace velisto::banco
