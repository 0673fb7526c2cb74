// The take result dialog: how a take went (points, medal and record notes or
// the duet and duel outcome, detail bars, heat map, registers) and what can
// be done with its recording (effects, listen, save, a 30-second clip). An
// in-window dialog: no nested event loop runs while it is open.
#pragma once

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "comun/funciones_edicion.h"
#include "nucleo/efectos.h"
#include "nucleo/resultado.h"
#include "paquete/cancion.h"
#include "paquete/melodia.h"
#include "practica/intento.h"

class ControlesEfectos;
class DialogoEscena;
class MapaCalor;
class QLabel;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QVBoxLayout;

class DialogoResultado : public QWidget {
    Q_OBJECT
  public:
    // What the dialog answers: a file to play alone, or a phrase to practise.
    struct Accion {
        std::optional<QString> ruta;
        std::optional<int> frase;
    };

    // The opener's inputs; the dialog changes none of them.
    struct Datos {
        // Restricted to the sung stretch; none from the take list.
        std::optional<Resultado> resultado;
        // The attempt just stored; none when nothing scored, and from the
        // take list.
        std::optional<Intento> intento;
        // The best counted attempt's total before this one.
        std::optional<int> mejorAntes;
        // The take's WAV; none when it was not recorded.
        std::optional<QString> toma;
        Cancion cancion;
        std::vector<NotaRef> notas;
        std::vector<FraseRef> frases;  // a phrase's index is its number
        std::function<QString(int)> textoFrase;
        double vozOriginal = 1;  // gain of the song's lead voice in the mix
    };

    // Opens the dialog over the window of `sobre`. `alCerrar` gets the
    // answer, or none when it was closed without one.
    static DialogoEscena* abrir(QWidget* sobre, Datos datos,
                                std::function<void(std::optional<Accion>)> alCerrar,
                                const FuncionesEdicion& edicion = funcionesEdicion());

    DialogoResultado(Datos datos, const FuncionesEdicion& edicion, QWidget* padre = nullptr);

    // The line of notes under the total, joined by " · " (empty when none
    // applies): medal, speed note, record.
    static QStringList notas(const Intento& intento, std::optional<int> mejorAntes);
    // One register line; none when it counted no frame.
    static std::optional<QString> lineaRegistro(const QString& nombre, const Registro& registro);
    // Cuts the best 30 seconds of singing out of `mezcla` (the mix of the
    // take at `toma`, `duracion` seconds long, none when unknown) into the
    // take's clip file and answers its path. A cut of no frames fails with
    // wavIncompleto and leaves no clip. Throws ErrorVelisto.
    static QString cortarClip(const QString& mezcla, const QString& toma,
                              const std::vector<ResultadoFrase>& frases,
                              std::optional<double> duracion);
    // Phrases may be tapped for practice: the edition allows it and the
    // attempt is a solo one or there is none.
    static bool practicaPermitida(const std::optional<Intento>& intento,
                                  const FuncionesEdicion& edicion);

    // --- The state and its parts, as the dialog shows them ---
    const Efectos& efectos() const { return efectos_; }
    bool ocupado() const { return ocupado_; }
    const std::optional<QString>& error() const { return error_; }
    // `tuPuntuacion` with a result, else the take's name as the take list
    // shows it (empty without a take).
    QString titulo() const;
    // The header's main line (total, empate, gana or the duet's total) and
    // its notes line; empty when not shown.
    QString cabecera() const;
    QString lineaNotas() const;
    QStringList registros() const;
    MapaCalor* mapa() const { return mapa_; }
    ControlesEfectos* controles() const { return controles_; }
    QPushButton* botonCerrar() const { return cerrar_; }
    QPushButton* botonClip() const { return clip_; }
    QPushButton* botonGuardar() const { return guardar_; }
    QPushButton* botonEscuchar() const { return escuchar_; }

    // The buttons' actions.
    void escuchar();
    void guardar();
    void clip();

  private:
    using Hecho = std::function<void(std::optional<QString> salida)>;
    // Renders the mix into `salida`; `luego` gets the path, or none on
    // failure. `luego` runs also when the dialog has gone meanwhile.
    void mezclar(const QString& salida, Hecho luego);
    void construir();
    void cabeceraDe(QVBoxLayout* capa);
    // The scrolling body's height after a row showed or hid.
    void ajustarAlto();
    void ponerOcupado(bool ocupado);
    void ponerError(std::optional<QString> texto);
    void cerrarCon(std::optional<Accion> accion);
    // Asks where to save `archivo` and copies it there; a failure shows
    // noPudoMezclar, or noPudoHacerClip for a clip, with its reason.
    static void entregar(QPointer<DialogoResultado> dialogo, const QString& archivo,
                         const QString& nombreSugerido, bool esClip);

    Datos datos_;
    const FuncionesEdicion& edicion_;
    Efectos efectos_;
    bool ocupado_ = false;
    std::optional<QString> error_;

    QString cabecera_;
    QString lineaNotas_;
    QStringList registros_;
    MapaCalor* mapa_ = nullptr;
    ControlesEfectos* controles_ = nullptr;
    QScrollArea* desplazable_ = nullptr;
    QProgressBar* progreso_ = nullptr;
    QLabel* textoError_ = nullptr;
    QPushButton* cerrar_ = nullptr;
    QPushButton* clip_ = nullptr;
    QPushButton* guardar_ = nullptr;
    QPushButton* escuchar_ = nullptr;
};

Q_DECLARE_METATYPE(DialogoResultado::Accion)
