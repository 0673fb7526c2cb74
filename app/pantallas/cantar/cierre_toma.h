// What the singing screen does once a take has ended: outside a party it
// stores the attempt and its achievements, announces them, opens the take
// result dialog and carries out its answer; in a party turn it shows the
// result card and leaves. Also opens the result dialog for a stored take of
// the take list.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "comun/dialogo_escena.h"
#include "comun/funciones_edicion.h"
#include "pantallas/cantar/dialogo_resultado.h"
#include "pantallas/cantar/estado_cantar.h"

// UI thread. Every step after a dialog closes first asks `vivo` for the
// state: none once the screen has gone, and then nothing more happens.
class CierreToma {
  public:
    using Vivo = std::function<EstadoCantar*()>;

    using Perfil = std::function<std::optional<PerfilVoz>()>;

    // `sobre` is the screen the dialogs open over; `salir` leaves it (a pop
    // the navigation stack may refuse); `aviso` shows a transient notice;
    // `perfil` reads the voice profile of the settings.
    CierreToma(QWidget* sobre, Vivo vivo, std::function<void()> salir,
               std::function<void(const QString&)> aviso, Perfil perfil,
               const FuncionesEdicion& edicion = funcionesEdicion());

    // The end of a take, as the state hands it on.
    void alTerminar(const FinToma& fin);
    // A row of the take list: the dialog for the take at `ruta` alone,
    // without scores, over `sobre`; `alCerrar` gets the mix to play, or none.
    static DialogoEscena* abrirToma(QWidget* sobre, const EstadoCantar& estado, const QString& ruta,
                                    std::function<void(std::optional<QString>)> alCerrar,
                                    const FuncionesEdicion& edicion = funcionesEdicion());

    // The parts of the end outside a party, for the dialog: the attempt of a
    // take in which some phrase scored above 0 (none otherwise), at the
    // speed and key the take was sung at, and the best counted total before
    // it.
    struct Guardado {
        std::optional<Intento> intento;
        std::optional<int> mejorAntes;
        std::vector<Logro> logros;
        std::optional<QString> fallo;  // the history could not be saved
    };
    static Guardado guardar(EstadoCantar& estado, const FinToma& fin,
                            const std::optional<PerfilVoz>& perfil);

    // The most recently opened result dialog (tests and the screenshots).
    DialogoEscena* dialogo() const { return dialogo_; }

  private:
    static DialogoResultado::Datos datos(const EstadoCantar& estado);
    void mostrarResultado(const FinToma& fin);
    void resultadoFiesta(const FinToma& fin);

    QPointer<QWidget> sobre_;
    Vivo vivo_;
    std::function<void()> salir_;
    std::function<void(const QString&)> aviso_;
    Perfil perfil_;
    const FuncionesEdicion& edicion_;
    QPointer<DialogoEscena> dialogo_;
};
