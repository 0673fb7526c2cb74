// One step card of the processing set-up screen: a leading mark by phase,
// the title and description, a progress bar while downloading, the status
// line, and the step's action button.
#pragma once

#include <QWidget>
#include <optional>

class Girador;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The phase of one step.
enum class Fase { comprobando, falta, descargando, listo, error };

class TarjetaPaso : public QWidget {
    Q_OBJECT
  public:
    TarjetaPaso(int numero, QWidget* padre = nullptr);

    void ponerTextos(const QString& titulo, const QString& descripcion);
    // `conAccion`: the step offers its action; `actualizar`: an update is on
    // offer (the button then shows in the ready phase).
    void ponerEstado(Fase fase, std::optional<double> avance, const QString& texto, bool conAccion,
                     bool actualizar);

    Fase fase() const { return fase_; }
    QPushButton* boton() const { return boton_; }
    QProgressBar* barra() const { return barra_; }
    QLabel* estado() const { return estado_; }

  Q_SIGNALS:
    void accion();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    class Marca;
    int numero_;
    Fase fase_ = Fase::comprobando;
    QStackedWidget* marca_;
    Marca* dibujo_;
    Girador* girador_;
    QLabel* titulo_;
    QLabel* descripcion_;
    QProgressBar* barra_;
    QLabel* estado_;
    QPushButton* boton_;
};
