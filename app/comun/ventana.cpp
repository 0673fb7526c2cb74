#include "comun/ventana.h"

#include <QApplication>
#include <QWidget>

namespace Ventana {

namespace {
bool gCompleta = false;
std::optional<QRect> gMarco;  // the frame saved when entering full screen
}  // namespace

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
