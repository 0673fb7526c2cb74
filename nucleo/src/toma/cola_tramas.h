// The engine's frame queue: pitch frames waiting for vn_leer_tramas, at
// most 4000 (40 s at 100 frames per second). Guarded by its own lock, the
// frame-queue lock; when the reference lock is also needed it is taken
// first (Trabajador).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vn {

// One queued frame: the content of VnTrama.
struct TramaCola {
    double tiempo = 0.0;  // song time, or seconds since listening began
    float midi = 0.0f;
    float rms = 0.0f;
    bool sonora = false;
    int32_t nota = -1;  // index among the scorer's kept notes, -1 none
    bool afinada = false;
    float cents = 0.0f;
};

class ColaTramas {
  public:
    static constexpr size_t kMaximo = 4000;
    static constexpr size_t kRecorte = 1000;

    ColaTramas() { cola_.reserve(4096); }

    // Worker thread, with the lock held (see bloqueo()). When more than 3999
    // frames wait, the oldest 1000 go first.
    void encolar(const TramaCola& t);
    // Worker thread, with the lock held.
    void vaciar() { cola_.clear(); }
    std::mutex& bloqueo() { return cerrojo_; }

    // Control thread: removes the oldest min(capacidad, waiting) frames into
    // `destino`; returns how many.
    int32_t leer(TramaCola* destino, int32_t capacidad);

    size_t tamano();  // any thread; takes the lock

  private:
    std::mutex cerrojo_;
    std::vector<TramaCola> cola_;
};

}  // namespace vn
