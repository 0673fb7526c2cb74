/*
 * Finds the main window by its object name, switches its full-screen state and runs the questions
 * asked before it closes. The flag, the saved frame and the guards are file-level variables
 * without a lock. A close works on its own copy of the guards, passed from answer to answer until
 * it is empty or one refuses.
 */
#include "comun/ventana.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace Ventana {

namespace {
bool gCompleta = false;
std::optional<QRect> gMarco;  // the frame saved when entering full screen

struct Guarda {
    QPointer<QObject> dueno;
    GuardaCierre preguntar;
};
std::vector<Guarda> gGuardas;  // in the order they were registered

// Asks the last of `resto` and, when it lets the window go, the ones before.
void preguntar(std::vector<Guarda> resto, std::function<void(bool)> decidir) {
    while (!resto.empty() && !resto.back().dueno) resto.pop_back();
    if (resto.empty()) {
        decidir(true);
        return;
    }
    // Out of the list before it is asked, since it may answer at once and start the next question
    // inside this call.
    Guarda g = std::move(resto.back());
    resto.pop_back();
    g.preguntar([resto = std::move(resto), decidir = std::move(decidir)](bool cerrar) mutable {
        if (cerrar)
            preguntar(std::move(resto), std::move(decidir));
        else
            decidir(false);
    });
}
}  // namespace

void guardarAlCerrar(QObject* dueno, GuardaCierre guarda) {
    // Guards of dead owners are dropped here, so the list does not grow with closed screens.
    gGuardas.erase(
        std::remove_if(gGuardas.begin(), gGuardas.end(), [](const Guarda& g) { return !g.dueno; }),
        gGuardas.end());
    if (dueno && guarda) gGuardas.push_back({dueno, std::move(guarda)});
}

void pedirCierre(std::function<void(bool)> decidir) {
    preguntar(gGuardas, std::move(decidir));
}

QWidget* principal() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(kNombre)) return w;
    return nullptr;
}

void titulo(const QString& texto) {
    if (QWidget* w = principal()) w->setWindowTitle(texto);
}

bool completa() {
    return gCompleta;
}

bool pantallaCompleta(bool activa) {
    if (activa == gCompleta) return gCompleta;
    QWidget* w = principal();
    if (!w) return gCompleta;
    if (activa) {
        // Read before the switch, while geometry() still gives the windowed frame.
        gMarco = w->geometry();
        w->showFullScreen();
        gCompleta = true;
        return true;
    }
    w->showNormal();
    w->setGeometry(gMarco.value_or(kMarcoDefecto));
    gCompleta = false;
    return false;
}

}  // namespace Ventana
