// The program itself, started as a user would start it, where the start
// must stop: without a usable home folder it says why and ends, instead of
// keeping its data under the root or a mangled sibling of the home folder.
#include <gtest/gtest.h>

#include <string>

#include "soporte/fixtures.h"

namespace {

// Runs the program with HOME set to `casa` (unset when null) and no other
// data-folder variable; answers its error output and status. Bounded: a
// program that starts its window instead is stopped and reported.
std::string arrancar(const char* casa) {
    std::string entorno = "env -u APPDATA -u LOCALAPPDATA -u XDG_DATA_HOME ";
    entorno += casa ? std::string("HOME='") + casa + "'" : std::string("-u HOME");
    return velisto::prueba::salidaDe(entorno + " QT_QPA_PLATFORM=offscreen timeout 20 '" +
                                     VELISTO_EJECUTABLE + "' 2>&1 >/dev/null; echo \"status $?\"");
}

}  // namespace

TEST(Arranque, SinCasaUtilizableSeDetieneDiciendoPorQue) {
    for (const char* casa : {static_cast<const char*>(nullptr), "", "/home/caf\xe9"}) {
        const std::string salida = arrancar(casa);
        EXPECT_NE(salida.find("velisto: HOME "), std::string::npos) << salida;
        EXPECT_NE(salida.find("status 1"), std::string::npos) << salida;
    }
}
