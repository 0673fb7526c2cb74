// The application's own main window: its title and full-screen state. The
// window is found among this process's top-level windows by its object name,
// so other instances' windows are never touched.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QObject;
class QWidget;

namespace Ventana {

// Object name that marks the main window.
inline constexpr const char* kNombre = "ventanaVelisto";

// The main window, or null when there is none.
QWidget* principal();

// Sets the main window's title; does nothing when there is no window.
void titulo(const QString& texto);

// Switches full screen on or off and answers the resulting state.
bool pantallaCompleta(bool activa);

// Whether the main window is in full screen as far as this module knows.
bool completa();

// A question asked before the main window closes, for work the close would
// lose (unsaved lyrics). It answers through `decidir`, at once or after a
// dialog; false keeps the window open.
using GuardaCierre = std::function<void(std::function<void(bool)> decidir)>;

// Asks `guarda` before every close of the main window while `dueno` lives.
void guardarAlCerrar(QObject* dueno, GuardaCierre guarda);

// Asks every live guard, the newest first, one after the other; `decidir`
// gets true once all of them let the window close, false from the first
// that does not (the rest are not asked). UI thread.
void pedirCierre(std::function<void(bool)> decidir);

// The frame restored when leaving full screen without one saved.
inline constexpr QRect kMarcoDefecto{100, 100, 1280, 720};

}  // namespace Ventana
