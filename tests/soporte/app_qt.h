// One QApplication for a GUI test executable, made on first use (the
// offscreen platform is set by the test registration).
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <functional>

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

// Runs the event loop until `condicion` holds or `ms` pass; answers whether
// it held. (Qt's QTRY_ macros report through QTest, which GoogleTest does
// not hear.) The default bound is for a loaded machine; a passing test never
// waits it out.
inline bool esperar(const std::function<bool()>& condicion, int ms = 20000) {
    QDeadlineTimer plazo(ms);
    while (!condicion()) {
        if (plazo.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

// Where tests leave screenshots for people to look at.
QString carpetaArtefactos();

}  // namespace velisto::prueba
