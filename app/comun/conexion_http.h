// One TCP connection of the HTTP server layer: parses its requests, hands
// each to the owner and writes the answers. Internal to the layer; the owner
// sees only IntercambioHttp. Event-loop thread.
#pragma once

#include <http_parser.h>

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include "comun/servidor_http.h"

class ConexionHttp : public QObject {
    Q_OBJECT
  public:
    // `origen`: the peer's address, kept for the server's count of each
    // address (the socket forgets it once disconnected or handed over).
    ConexionHttp(QTcpSocket* socket, QHostAddress origen, ServidorHttp& servidor);
    ~ConexionHttp() override;

    // Drops the connection now: the socket is aborted and the object goes
    // with the next turn of the event loop.
    void soltar();

    void leerCuerpo(qsizetype maximo,
                    std::function<void(IntercambioHttp::Cuerpo, QByteArray)> listo);
    void responder(RespuestaServidor respuesta);
    bool entregarWebSocket(QWebSocketServer& servidor);
    const QHostAddress& origen() const { return origen_; }
    // Bytes read from the peer and not yet taken.
    qint64 sinLeer() const { return socket_ ? socket_->bytesAvailable() : 0; }

  private:
    // cabecera: waiting for (the rest of) a head; dueno: the owner has the
    // request; cuerpo: reading the body the owner asked for; escribiendo: an
    // answer is going out; fin: closing or handed over.
    enum class Fase { cabecera, dueno, cuerpo, escribiendo, fin };

    void alLeer();
    void leerCabecera();
    void leerMasCuerpo();
    void consumirCabecera();
    // The most a connection holds unread, and taking bytes out of it.
    qint64 tope() const;
    void tomar(qint64 bytes);
    void escribir(const RespuestaServidor& respuesta, bool cerrar);
    void escribirMas();
    void terminarPeticion();
    void siguientePeticion();
    void fallar(int estado);
    void reiniciarParser();

    static int alUrl(http_parser* p, const char* d, size_t n);
    static int alCampo(http_parser* p, const char* d, size_t n);
    static int alValor(http_parser* p, const char* d, size_t n);
    static int alCabeceraCompleta(http_parser* p);
    static int alCuerpo(http_parser* p, const char* d, size_t n);
    static int alMensajeCompleto(http_parser* p);
    static const http_parser_settings ajustes_;

    QTcpSocket* socket_;
    QHostAddress origen_;
    ServidorHttp& servidor_;
    http_parser parser_{};
    Fase fase_ = Fase::cabecera;

    // The request being parsed or handled.
    PeticionServidor peticion_;
    QByteArray campo_, valor_;
    bool enValor_ = false;
    int campos_ = 0;
    int longitudes_ = 0;      // Content-Length headers seen
    int transferencias_ = 0;  // Transfer-Encoding headers seen
    bool excesoCampos_ = false;
    bool cabeceraLista_ = false;
    qsizetype largoCabecera_ = 0;  // head bytes still in the socket (upgrade requests)
    bool cabeceraConsumida_ = false;
    bool mensajeCompleto_ = false;
    bool respondido_ = false;

    // Body reading for the owner.
    qsizetype maxCuerpo_ = 0;
    QByteArray cuerpo_;
    bool excedido_ = false;
    std::function<void(IntercambioHttp::Cuerpo, QByteArray)> alCuerpo_;

    // The answer going out: its head, then its body, in slices.
    QByteArray cabezaSalida_, cuerpoSalida_;
    qsizetype enviado_ = 0;
    bool cerrarAlFinal_ = false;
    bool enEscritura_ = false;
    std::function<void(bool)> alTerminar_;

    QTimer plazo_;        // the head must be complete in time
    QTimer inactividad_;  // no request in progress
};
