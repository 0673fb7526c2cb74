// What a take export renders besides the voice: the stems, their gains and
// the output format.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vn {

struct ParamsExportar {
    // UTF-8 paths of the stems: 0 accompaniment, 1 lead vocal, 2 backing
    // vocals; an empty path means no such stem.
    std::array<std::string, 3> rutas;
    std::array<float, 3> ganancias = {1.0f, 0.0f, 0.0f};
    float ganancia_voz = 1.0f;  // the treated voice in the mix
    bool solo_voz = false;      // the voice alone, no stem opened
    int32_t bits = 16;          // 32: float WAV; anything else: 16-bit PCM
    // Render the lead-vocal stem mono with formant preservation instead of
    // with the accompaniment, as the engine's voice path does.
    bool voz_aparte = true;
};

}  // namespace vn
