// The processing set-up screen: step 1, the processing program (download,
// retry or update, through the components' one installation), and step 2,
// the AI models, which the running service downloads by itself. Pushed in
// its first-start form by the root and in its ordinary form by the library,
// the settings and the update notice. Leaving stops nothing but the models
// poll; reopening attaches to the installation under way.
//
// The service, the jobs and the pending updates are reached through the
// environment's `ServiciosPreparar`. UI thread.
#pragma once

#include <QPointer>
#include <QTimer>
#include <exception>
#include <functional>
#include <optional>

#include "comun/archivo_json.h"
#include "comun/pantalla.h"
#include "pantallas/preparar/tarjeta_paso.h"

class BarraSuperior;
class BotonEscena;
class Entorno;
class QLabel;
class QPushButton;
struct AvanceInstalacion;

class PantallaPreparar : public Pantalla {
    Q_OBJECT
  public:
    explicit PantallaPreparar(bool primeraVez, QWidget* padre = nullptr);
    ~PantallaPreparar() override;

    bool primeraVez() const { return primeraVez_; }
    void retraducir() override;
    // The first-start form marks the set-up as done however it is left.
    void pedirSalida(std::function<void(bool)> decidir) override;

    // What the screen shows (tests read it).
    Fase fasePrograma() const { return fasePrograma_; }
    Fase faseModelos() const { return faseModelos_; }
    const QString& textoPrograma() const { return textoPrograma_; }
    const QString& textoModelos() const { return textoModelos_; }
    std::optional<double> avancePrograma() const { return avancePrograma_; }
    std::optional<double> avanceModelos() const { return avanceModelos_; }
    bool actualizar() const { return actualizar_; }
    bool sondeando() const { return sondeo_.isActive(); }
    TarjetaPaso* tarjetaPrograma() const { return programa_; }
    TarjetaPaso* tarjetaModelos() const { return modelos_; }
    QLabel* avisoGpu() const { return avisoGpu_; }
    // "Later" / "Continue in the background"; hidden once both are ready.
    QPushButton* botonTexto() const { return botonTexto_; }
    BotonEscena* botonEmpezar() const { return empezar_; }

    // The step actions (the cards' buttons run them).
    void descargarPrograma();
    void descargarModelos();
    // Leaves the screen (the row's buttons).
    void salir();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    Entorno& entorno();
    void comprobar();
    void comprobarModelos(std::function<void()> despues = {});
    void mostrarPrograma(const AvanceInstalacion& a);
    void mostrarModelos(const Json& estado);
    void sondear();
    void marcarPreparado();
    void fallaPrograma(std::exception_ptr e);
    void fallaModelos(std::exception_ptr e);
    // Applies the state to the widgets; nothing once closed.
    void pintar();

    bool primeraVez_;
    bool abierta_ = false;
    bool cerrada_ = false;
    Fase fasePrograma_ = Fase::comprobando;
    Fase faseModelos_ = Fase::comprobando;
    std::optional<double> avancePrograma_;
    std::optional<double> avanceModelos_;
    QString textoPrograma_;
    QString textoModelos_;
    std::optional<QString> gpu_;
    bool gpuConsultada_ = false;
    bool actualizar_ = false;
    QTimer sondeo_;
    bool tickEnCurso_ = false;
    QPointer<Entorno> entorno_;

    BarraSuperior* barra_;
    QLabel* explicacion_;
    TarjetaPaso* programa_;
    TarjetaPaso* modelos_;
    QLabel* avisoGpu_;
    QPushButton* botonTexto_;
    BotonEscena* empezar_;
};
