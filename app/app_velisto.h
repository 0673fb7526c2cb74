// The root view: the one main window. It holds the environment's scope with
// the navigation stack, applies the theme and the interface language, follows
// language changes, shows the environment's notices for the user once the
// window is up, and answers the window's close request once unsaved work
// was asked about and then only once the environment has closed.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class Entorno;
class Navegador;
class Pantalla;
class QTranslator;

class AppVelisto : public QMainWindow {
    Q_OBJECT
  public:
    // Makes the first screen; the root calls it once, when it is built.
    using Inicio = std::function<Pantalla*(Entorno&)>;

    AppVelisto(Entorno& entorno, Inicio inicio, QWidget* padre = nullptr);
    ~AppVelisto() override;

    Navegador& navegador() const { return *navegador_; }
    // The interface language last applied (none: the system's).
    const std::optional<QString>& idioma() const { return idioma_; }

  Q_SIGNALS:
    // After the first frame has been drawn.
    void primerCuadro();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    void cambioIdioma();
    void aplicarIdioma();
    // The shut-down proper, once nothing holds the close back.
    void cerrarEntorno();
    // The environment's waiting notices, in one notice over whatever screen
    // is shown; after the notice already shown, if any.
    void mostrarAvisos();

    Entorno& entorno_;
    Navegador* navegador_;
    std::optional<QString> idioma_;
    std::unique_ptr<QTranslator> traductorQt_;
    bool preguntando_ = false;  // the close guards' questions are open
    bool cerrando_ = false;
    bool pintado_ = false;
    bool listo_ = false;  // the first frame is drawn: notices can be seen
    bool tras_ = false;   // waiting for the notice shown to go
};
