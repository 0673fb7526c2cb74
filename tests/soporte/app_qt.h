// One QApplication for a GUI test executable, made on first use (the
// offscreen platform is set by the test registration).
#pragma once

#include <QApplication>

namespace velisto::prueba {

inline QApplication& appQt() {
    static int argc = 1;
    static char nombre[] = "velisto-pruebas";
    static char* argv[] = {nombre, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Where tests leave screenshots for people to look at.
QString carpetaArtefactos();

}  // namespace velisto::prueba
