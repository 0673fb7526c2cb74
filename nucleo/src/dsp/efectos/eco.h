// Echo: a single delay line whose repeats are low-passed, so that each one is
// darker than the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vn {

class Eco {
  public:
    // Allocates the delay line: trunc(tasa * ms / 1000) samples, at least 1.
    // `ms` above 2000 acts as 2000 and a non-finite one as 0;
    // `realimentacion` is limited to 0..0.9, `mezcla` is the level of the
    // repeats. `tasa` must be positive.
    Eco(int32_t tasa, float ms, float realimentacion, float mezcla);

    // Adds the repeats to `n` samples in place. Allocates nothing; any
    // thread, one at a time.
    void procesar(float* x, size_t n);

    size_t retardo() const { return linea_.size(); }

  private:
    std::vector<float> linea_;
    float realimentacion_;
    float mezcla_;
    float paso_bajo_ = 0.0f;
    size_t indice_ = 0;
};

// The whole-signal form: nothing happens when `mezcla` is not above 0 or
// the signal is empty. Export thread.
void eco(std::vector<float>& voz, int32_t tasa, float ms, float realimentacion, float mezcla);

}  // namespace vn
