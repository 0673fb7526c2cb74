// The quiz games screen: set-up, one question per turn with its stretch of
// the song played through the engine, the answer, and the final ranking.
// One game at a time for 1 to 6 players at the same computer.
#pragma once

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "comun/pantalla.h"
#include "juegos/aleatorio.h"
#include "juegos/cronometro.h"
#include "juegos/ficha_juego.h"
#include "juegos/marcador.h"
#include "juegos/pregunta_cancion.h"
#include "juegos/pregunta_letra.h"
#include "nucleo/motor_nucleo.h"
#include "paquete/cancion.h"

class Entorno;
class QLabel;
class QTimer;
class QVBoxLayout;

class PantallaJuegos : public Pantalla {
    Q_OBJECT
  public:
    enum class Juego { cancion, letra };
    enum class Fase { preparar, pregunta, respuesta, fin };

    static constexpr int kMaxJugadores = 6;
    static constexpr int kLargoNombre = 20;
    static constexpr int kPeriodoMs = 50;

    explicit PantallaJuegos(QWidget* padre = nullptr);
    ~PantallaJuegos() override;

    // What the snippets play through: by default the environment's engine
    // (made on first use). Tests hand a scripted one.
    using FuenteMotor = std::function<MotorNucleo&()>;
    void fijarMotor(FuenteMotor fuente) { fuenteMotor_ = std::move(fuente); }
    void fijarCronometro(std::unique_ptr<Cronometro> c) { reloj_ = std::move(c); }
    void fijarSemilla(unsigned semilla) { aleatorio_.seed(semilla); }

    Juego juego() const { return juego_; }
    Fase fase() const { return fase_; }
    const QStringList& nombres() const { return nombres_; }
    int preguntas() const { return preguntas_; }
    const std::optional<Marcador>& marcador() const { return marcador_; }
    const std::optional<PreguntaCancion>& preguntaCancion() const { return preguntaCancion_; }
    const std::optional<PreguntaLetra>& preguntaLetra() const { return preguntaLetra_; }
    const std::optional<QString>& cargada() const { return cargada_; }
    // Null before the set-up view was first shown.
    const std::vector<FichaJuego>* fichas() const { return fichas_ ? &*fichas_ : nullptr; }
    bool tocando() const;

    // The flows of the screen.
    void elegirJuego(Juego juego);
    void empezar();
    void siguiente();
    void tocarPregunta();
    void tocar(const QString& id, bool conVoz, double desde, double hasta);
    void responder(int opcion);
    void cambiarJuego();

    void retraducir() override;

  public Q_SLOTS:
    // Called by the environment's scope on every announcement.
    void reconstruir();

  private:
    void alEncontrarEntorno(Entorno& e) override;
    // Set once the screen has found its environment; never searched for
    // again (the shut-down path runs from the destructor).
    Entorno* entorno_ = nullptr;
    MotorNucleo& motor();
    void cargarCanciones();
    void tic();
    void parar();
    QString tituloJuego() const;
    int jugadorDeLaPregunta() const;

    void vistaPreparar();
    void vistaPregunta();
    void vistaFinal();

    FuenteMotor fuenteMotor_;

    // Songs by id in library order, and their cards; read once.
    std::optional<std::vector<Cancion>> canciones_;
    std::optional<std::vector<FichaJuego>> fichas_;

    Juego juego_ = Juego::cancion;
    Fase fase_ = Fase::preparar;
    QStringList nombres_;
    int preguntas_ = 5;
    std::optional<Marcador> marcador_;
    std::optional<PreguntaCancion> preguntaCancion_;
    std::optional<PreguntaLetra> preguntaLetra_;
    QSet<QString> usadas_;
    std::optional<int> elegida_;
    int ultimosPuntos_ = 0;
    std::unique_ptr<Cronometro> reloj_;
    QPointer<QTimer> temporizador_;
    double hasta_ = 0;
    std::optional<QString> cargada_;
    Aleatorio aleatorio_;

    QLabel* titulo_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    QVBoxLayout* capa_ = nullptr;
};
