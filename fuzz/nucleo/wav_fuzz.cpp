// The core's WAV reader over arbitrary bytes: any input either reads or is
// refused, never read past its end, never an endless loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "archivos/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
    vn::SenalWav senal;
    std::string error;
    if (!vn::leer_wav_bytes(datos, n, senal, &error) && error.empty())
        std::abort();  // a refusal always says why
    return 0;
}
