// The singing screen's lyrics translation: whether the translation and
// pronunciation switches are offered, the translation in use, the two
// switches and the busy mark while a request runs, and the extra lines the
// lyrics view shows under the current line. The request belongs to the
// cloud client, not to the screen: closed mid-request, the result is still
// cached.
//
// UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "nube/traduccion.h"
#include "paquete/cancion.h"

class Nube;

class TraduccionCantar : public QObject {
    Q_OBJECT
  public:
    // `nube`: the environment's cloud client (asked only for a request);
    // `nubeActiva`: cloud mode.
    TraduccionCantar(Cancion cancion, bool nubeActiva, std::function<Nube&()> nube,
                     QObject* padre = nullptr);

    // Called after every change the screen must show.
    std::function<void()> alCambiar;
    // A notice for 4 seconds (plain text).
    std::function<void(const QString&)> aviso;

    // Whether the switches are offered; fixed at the first call.
    bool puedeTraducir(const Letra& letra);
    // The first build of the lyrics view: a valid cache becomes the
    // translation in use. Later calls do nothing.
    void iniciar(const Letra& letra);
    // A switch was toggled by the user.
    void cambiar(bool esPronunciacion, bool encendido, const Letra& letra);
    // Pronunciation, then translation, of line `indice` as the switches say.
    QStringList extraLinea(int indice) const;

    bool verTraduccion() const { return verTraduccion_; }
    bool verPronunciacion() const { return verPronunciacion_; }
    bool traduciendo() const { return traduciendo_; }
    const std::optional<Traduccion>& trad() const { return trad_; }

  private:
    void avisar();

    Cancion cancion_;
    bool nubeActiva_;
    std::function<Nube&()> nube_;
    std::optional<bool> puedeTraducir_;
    bool iniciada_ = false;
    std::optional<Traduccion> trad_;
    bool verTraduccion_ = false;
    bool verPronunciacion_ = false;
    bool traduciendo_ = false;
};
