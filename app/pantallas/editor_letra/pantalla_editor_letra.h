// The lyrics editor: the song plays while its lines are shifted, pinned to
// the sounding moment and rewritten; the result is saved into the song folder.
#pragma once

#include <QIcon>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "comun/pantalla.h"
#include "pantallas/editor_letra/edicion_letra.h"
#include "paquete/cancion.h"

class Entorno;
class FilaLinea;
class Nucleo;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class Ticker;

class PantallaEditorLetra : public Pantalla {
    Q_OBJECT
  public:
    // The correction dialog's field, in pixels, while the window has room.
    static constexpr int kAnchoCampo = 520;

    // Pushed by the library screen's song menu. The environment is found
    // through the scope above the navigation stack once the screen is on it;
    // the song is loaded into the engine after the first frame.
    explicit PantallaEditorLetra(Cancion cancion, QWidget* padre = nullptr);
    ~PantallaEditorLetra() override;

    // While there are unsaved changes: the leave question. Closing the
    // window asks it too.
    void pedirSalida(std::function<void(bool)> decidir) override;
    void retraducir() override;

    const EdicionLetra& edicion() const { return edicion_; }
    double posicion() const { return pos_; }
    bool sonando() const { return sonando_; }
    // The load error shown in place of the list, if any.
    std::optional<QString> error() const;

    // The row controls, as the rows call them.
    void desde(int linea);
    void mover(int linea, double delta);
    void empezarAqui(int linea);
    void editar(int linea);
    // Saves now (the save button): on failure the edits stay unsaved and the
    // failure is shown as a notice.
    void guardar();

  public Q_SLOTS:
    void reconstruir();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    // The title bar's text, cut with an ellipsis to the width it has.
    void ponerTitulo();
    void alActivar(bool activa);
    void alEncontrarEntorno(Entorno& e) override;
    Nucleo* nucleo();  // none when no engine can be made
    void cargar();
    void cuadro();
    void alternar();
    // The save's steps in order; throws on the first failure.
    void guardarOLanzar();
    void construirFilas();
    void actualizarFila(int i);
    void actualizarResaltes();

    Cancion cancion_;
    EdicionLetra edicion_;
    QPointer<Entorno> entorno_;
    Ticker* ticker_ = nullptr;
    bool iniciada_ = false;
    bool sinMotor_ = false;  // the engine could not be made: the ticker stops reading
    double pos_ = 0;
    bool sonando_ = false;
    std::function<QString()> error_;

    QLabel* titulo_ = nullptr;
    QString tituloCompleto_;
    QToolButton* reproducir_ = nullptr;
    QIcon iconoReproducir_;
    QIcon iconoPausa_;
    QLabel* posicion_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QStackedWidget* cuerpo_ = nullptr;
    QLabel* errorTexto_ = nullptr;
    QLabel* pista_ = nullptr;
    QScrollArea* lista_ = nullptr;
    std::vector<FilaLinea*> filas_;
};
