// Handle-less export of the stem decoders.
#include "api/frontera.h"
#include "archivos/archivo_audio.h"
#include "velisto_nucleo.h"

// Any thread; keeps no error text. Every failure, a null path included, is -1.0.
extern "C" VN_API double vn_duracion_archivo(const char* ruta) {
    return vn::proteger(-1.0, [&] {
        if (ruta == nullptr) return -1.0;
        return vn::duracion_archivo(ruta);
    });
}
