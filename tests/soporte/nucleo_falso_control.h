// The test side of the fake core: its control functions, taken from the very
// library instance that the binding opened (the same file, so the loader
// hands out the same one), and the calls it logged.
#pragma once

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "soporte/nucleo_falso.h"

namespace velisto::prueba {

class NucleoFalso {
  public:
    // The fake at `ruta` (the test's VELISTO_NUCLEO_FALSO).
    static NucleoFalso& en(const char* ruta) {
        static NucleoFalso f(ruta);
        return f;
    }
    bool abierto() const { return guion_ && registro_; }

    // Forgets the log and every earlier instruction, then applies `texto`.
    void guion(const std::string& texto) const { guion_(texto.c_str()); }

    // The logged calls whose line starts with `prefijo`, oldest first.
    std::vector<std::string> llamadas(const std::string& prefijo = "") const {
        std::istringstream in(registro_());
        std::vector<std::string> r;
        for (std::string l; std::getline(in, l);) {
            if (l.rfind(prefijo, 0) == 0) r.push_back(l);
        }
        return r;
    }

  private:
    explicit NucleoFalso(const char* ruta) {
        void* lib = dlopen(ruta, RTLD_NOW);
        if (!lib) return;
        guion_ = reinterpret_cast<FalsoGuion>(dlsym(lib, "falso_guion"));
        registro_ = reinterpret_cast<FalsoRegistro>(dlsym(lib, "falso_registro"));
    }
    FalsoGuion guion_ = nullptr;
    FalsoRegistro registro_ = nullptr;
};

}  // namespace velisto::prueba
