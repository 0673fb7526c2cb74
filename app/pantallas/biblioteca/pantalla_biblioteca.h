// The home screen: the library's songs and processing jobs, the search, the
// featured song, and the way to every other screen. Every rebuild reads the
// songs and the history anew; a search filters what the last one read.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "comun/pantalla.h"
#include "pantallas/biblioteca/modelo_biblioteca.h"
#include "pantallas/biblioteca/rejilla_tarjetas.h"
#include "pantallas/biblioteca/trabajos_biblioteca.h"

class BotonEscena;
class Entorno;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class TrabajosBiblioteca;

class PantallaBiblioteca : public Pantalla {
    Q_OBJECT
  public:
    // The screens of other features that the library opens. Each entry of
    // the screen appears only once its hook is set: the root fills them as
    // those screens come to exist.
    struct Destinos {
        // The singing screen for a song (a tap on a card, the featured card).
        std::function<Pantalla*(const Cancion&)> cantar;
        std::function<Pantalla*()> fiesta;
        std::function<Pantalla*()> juegos;
        std::function<Pantalla*()> miVoz;
        std::function<Pantalla*()> ajustes;
        // The lyrics editor for a song ("letra" in the card menu).
        std::function<Pantalla*(const Cancion&)> editorLetra;
        // The processing set-up screen, not in its first-start form.
        std::function<Pantalla*()> preparar;
        // Cloud mode: whether the cloud client holds a session, and the
        // account screen (answers whether the user is signed in after it).
        std::function<bool()> sesionNube;
        std::function<void(QWidget* contexto, std::function<void(bool)> conSesion)> abrirCuenta;
    };

    explicit PantallaBiblioteca(QWidget* padre = nullptr);

    void ponerDestinos(Destinos destinos);
    const Destinos& destinos() const { return destinos_; }
    // The processing jobs (not owned). Null: no job cards, and the add flow
    // ends after its dialog.
    void ponerTrabajos(TrabajosBiblioteca* trabajos);

    void retraducir() override;

    // What the current build shows (tests and the benchmark read it).
    bool amplio() const { return amplio_; }
    // Null before the first build.
    const ModeloBiblioteca* modelo() const { return modelo_.get(); }
    QLineEdit* campoBusqueda() const { return busqueda_; }
    RejillaTarjetas* rejilla() const { return rejilla_; }
    QScrollArea* desplazamiento() const { return desplazamiento_; }

    // The flows of the screen.
    void anadir();
    void importar();
    void borrar(const Cancion& cancion);
    void editarDatos(const Cancion& cancion);
    void cantar(const Cancion& cancion);
    // A song card's menu entry ("datos", "letra", "borrar").
    void menu(const QString& valor, const Cancion& cancion);
    // The language question, as the jobs' callback slot calls it.
    void preguntarIdioma(const QString& titulo, const QString& codigo,
                         std::function<void(std::optional<QString>)> respuesta);
    // A notice at the bottom of the window for 4 seconds.
    void aviso(const QString& texto);

  public Q_SLOTS:
    // Reads the songs, the jobs and the history again and rebuilds the view;
    // called on every change the environment announces (an import or a
    // delete included).
    void reconstruir();
    // One change of the search text: filters the songs of the last rebuild
    // in memory and lays out the grid again; nothing is read from disk.
    void buscar(const QString& texto);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // The environment, or std::logic_error when the screen is not placed
    // under one (a programming error).
    Entorno& entornoPresente();
    void alEncontrarEntorno(Entorno& e) override;
    void montar();
    void construirBarraLateral();
    void construirCabecera();
    void construirBarraTitulo();
    void construirCuerpo();
    // The action that pushes the screen `fabrica` makes; none without it.
    std::function<void()> abrir(const std::function<Pantalla*()>& fabrica,
                                bool reconstruirAlCerrar);
    // The entry after the divider: the account (cloud mode) or the import.
    std::function<void()> accionCuenta();
    void anadirNube();
    void elegirArchivo();
    void nuevaCancion(const QString& ruta, const QString& nombre, bool comprobarDuracion);
    void empujar(Pantalla* p, bool reconstruirAlCerrar);
    // The grid's cards for the current model and these jobs: their count,
    // their factory and their keys (see RejillaTarjetas).
    int cuentaTarjetas(const std::vector<TrabajoVista>& trabajos) const;
    RejillaTarjetas::Fabrica fabricaTarjetas(const std::vector<TrabajoVista>& trabajos);
    RejillaTarjetas::Clave claveTarjetas(const std::vector<TrabajoVista>& trabajos) const;
    void colocarFlotante();

    Destinos destinos_;
    QPointer<TrabajosBiblioteca> trabajos_;
    QString textoBusqueda_;
    bool amplio_ = true;
    bool montado_ = false;
    // Shared with the grid's tile factory, which may outlive a rebuild by
    // one event-loop turn.
    std::shared_ptr<const ModeloBiblioteca> modelo_;

    // Parts of the current layout; remade by `montar`.
    QWidget* marco_ = nullptr;
    QLineEdit* busqueda_ = nullptr;
    QScrollArea* desplazamiento_ = nullptr;
    QVBoxLayout* capaContenido_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    QWidget* barra_ = nullptr;  // the sidebar (wide) or the title bar (narrow)
    QVBoxLayout* capaBarra_ = nullptr;
    QWidget* cabecera_ = nullptr;      // wide only
    BotonEscena* flotante_ = nullptr;  // narrow only
    RejillaTarjetas* rejilla_ = nullptr;
    QWidget* destacada_ = nullptr;       // the featured card's box, when made
    std::optional<int> destacadaHecha_;  // the song it shows
    size_t trabajosVistos_ = 0;          // job cards at the last body build
};
