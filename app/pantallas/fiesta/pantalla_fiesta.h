// The party screen, usually on a television: the invitation with the QR code
// of the guest page, the queue with the next singer, the countdown between
// turns and the ranking of the night. It owns the party (ModeloFiesta) from
// its opening to its closing; each turn's singing screen is pushed from here.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "comun/pantalla.h"
#include "pantallas/fiesta/modelo_fiesta.h"

class BarraSuperior;
class BotonEscena;
class QFrame;
class VistaQr;
class QLabel;
class QStackedWidget;
class QToolButton;
class QPushButton;
class TurnoCantar;

class PantallaFiesta : public Pantalla {
    Q_OBJECT
  public:
    struct Opciones {
        OpcionesModeloFiesta modelo;
        // The library's songs. Empty: the environment's (`Entorno::canciones`).
        std::function<std::vector<Cancion>()> canciones;
        // The singing screen of a turn. Empty: `PantallaCantar`.
        std::function<Pantalla*(const Cancion&, TurnoCantar*)> cantar;
    };

    PantallaFiesta();
    explicit PantallaFiesta(Opciones opciones, QWidget* padre = nullptr);
    ~PantallaFiesta() override;

    void retraducir() override;

    ModeloFiesta& modelo() { return *modelo_; }
    BarraSuperior* barra() const { return barra_; }
    QToolButton* botonMando() const { return mando_; }
    // What the current build shows (tests).
    bool amplio() const { return amplio_; }
    int ladoQr() const { return ladoQr_; }
    double escalaTexto() const { return escala_; }
    QWidget* cuerpoActual() const;

    // The flows of the screen.
    void completa();
    void apuntarAMano();
    void abrirMando();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void alActivar(bool activa);
    void redibujar();
    void construirFiesta();
    void hacerFiesta();
    QWidget* hacerBloqueQr();
    QWidget* hacerBloqueCola();
    void llenarFiesta();
    QFont fuente(int rol, bool negrita = false) const;
    bool enPila() const;
    void cantarTurno(const Cancion& cancion, Fiesta& fiesta, const Fiesta::Turnop& turno,
                     std::function<void()> alCerrar);

    Opciones opciones_;
    std::unique_ptr<ModeloFiesta> modelo_;
    BarraSuperior* barra_ = nullptr;
    QToolButton* mando_ = nullptr;
    QToolButton* apuntar_ = nullptr;
    QPushButton* completa_ = nullptr;
    QStackedWidget* cuerpo_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* espera_ = nullptr;
    QWidget* fiesta_ = nullptr;
    bool abierta_ = false;
    bool amplio_ = false;
    int ladoQr_ = 0;
    double escala_ = 1;
    double escalaHecha_ = 1;

    // The party layout's widgets, made by `hacerFiesta`.
    static constexpr int kFilasCola = 8;
    static constexpr int kFilasRanking = 5;
    struct FilaCola {
        QFrame* marco = nullptr;
        QLabel* titulo = nullptr;
        QLabel* nombre = nullptr;
        QLabel* votos = nullptr;
        QToolButton* quitar = nullptr;
        int id = 0;
    };
    struct FilaRanking {
        QWidget* fila = nullptr;
        QLabel* linea = nullptr;
        QLabel* titulo = nullptr;
    };
    QLabel* pide_ = nullptr;
    QLabel* escanea_ = nullptr;
    VistaQr* qr_ = nullptr;
    QLabel* direccion_ = nullptr;
    QLabel* wifi_ = nullptr;
    QFrame* tarjeta_ = nullptr;
    QLabel* preparate_ = nullptr;
    QLabel* empieza_ = nullptr;
    QPushButton* esperar_ = nullptr;
    QPushButton* ya_ = nullptr;
    BotonEscena* empezar_ = nullptr;
    QLabel* cabecera_ = nullptr;
    QLabel* nadie_ = nullptr;
    std::array<FilaCola, kFilasCola> filas_{};
    QLabel* mas_ = nullptr;
    QWidget* espacioRanking_ = nullptr;
    QLabel* cabeceraRanking_ = nullptr;
    std::array<FilaRanking, kFilasRanking> ranking_{};
};
