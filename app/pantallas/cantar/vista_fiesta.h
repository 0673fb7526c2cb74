// The singing screen's body in a party turn: a large display read from
// across the room with who sings, the pitch guide, big lyrics, the song's
// progress, who comes next and the QR code of the guests' page. No title
// bar, no controls panel; Space pauses and resumes, Escape ends the turn.
//
// Every widget is made once; `actualizar` (each rebuild of the state) feeds
// them the state's and the party's present values. UI thread only.
#pragma once

#include <QWidget>
#include <functional>

class EstadoCantar;
class GuiaTono;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QPushButton;
class ChipConmutable;
class VistaLetra;
class VistaQr;

class VistaFiesta : public QWidget {
    Q_OBJECT
  public:
    // `estado` holds the turn and outlives the view; `salir` leaves the
    // screen without a score.
    VistaFiesta(EstadoCantar& estado, std::function<void()> salir, QWidget* padre = nullptr);

    void actualizar();

    // Space: pauses or resumes the turn on this screen as the host's orders
    // do, sending no order; outside a take, plays or pauses.
    void playPausa();
    // Escape: ends the running take (its end scores the turn); a paused turn
    // ends on its kept takes; a song that failed to open leaves at once.
    void terminarTurno();

    // The lyrics' text scale for a window `alto` pixels high: alto / 540
    // within 1.0..2.6.
    static double escalaLetra(int alto);
    // The points shown: the kept takes' totals plus the running take's,
    // at most 10000.
    static int puntosTurno(const EstadoCantar& estado);

    // What the tests read.
    GuiaTono* guia() const { return guia_; }
    VistaLetra* letra() const { return letra_; }
    QLabel* nombre() const { return nombre_; }
    QLabel* tono() const { return tono_; }
    QLabel* puntos() const { return puntos_; }
    QLabel* pausa() const { return pausa_; }
    QLabel* error() const { return error_; }
    ChipConmutable* salvavidas() const { return salvavidas_; }
    QLabel* titulo() const { return titulo_; }
    QLabel* proximo() const { return proximo_; }
    QLabel* pideTuya() const { return pideTuya_; }
    VistaQr* qr() const { return qr_; }
    QToolButton* botonPlay() const { return play_; }
    QPushButton* botonTerminar() const { return terminar_; }
    QProgressBar* progreso() const { return progreso_; }
    double escala() const { return escala_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void cortar(QLabel* etiqueta, const QString& texto);

    EstadoCantar& estado_;
    std::function<void()> salir_;
    QStackedWidget* pila_;
    QLabel* error_;
    QWidget* cuerpo_;
    GuiaTono* guia_;
    QLabel* nombre_;
    QLabel* tono_;
    QLabel* puntos_;
    QLabel* pausa_;
    ChipConmutable* salvavidas_;
    VistaLetra* letra_;
    QProgressBar* progreso_;
    QLabel* titulo_;
    QLabel* proximo_;
    QToolButton* play_;
    QPushButton* terminar_;
    QLabel* pideTuya_;
    VistaQr* qr_;
    double escala_ = 1;
    bool notasPuestas_ = false;
    bool letraPuesta_ = false;
    std::size_t lineasPuestas_ = 0;
};
