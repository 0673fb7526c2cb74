// Per-sample control curves of the pitch effects, built from values given
// at the pitch tracker's frames (one every 10 ms). The curves are walked one
// sample at a time instead of being stored: a take of several minutes would
// otherwise hold one full-length float curve per effect and per harmony.
#pragma once

#include <cstddef>
#include <vector>

namespace vn {

struct PuntoCurva {
    double posicion;  // sample position (may be fractional), ascending
    float valor;
};

// Linear between consecutive points, holding the first point's value before
// it and the last point's after it; zero without points.
class CurvaLineal {
  public:
    explicit CurvaLineal(const std::vector<PuntoCurva>& puntos) : puntos_(puntos) {}
    // The value at the next sample (0, 1, 2, ...).
    float siguiente();

  private:
    const std::vector<PuntoCurva>& puntos_;
    size_t k_ = 0;
    size_t i_ = 0;
};

// Each point's value holds from its position to the next point's; before
// the first point, the first value; `sin_puntos` everywhere without points.
class CurvaEscalonada {
  public:
    CurvaEscalonada(const std::vector<PuntoCurva>& puntos, float sin_puntos)
        : puntos_(puntos), sin_puntos_(sin_puntos) {}
    float siguiente();
    // The value at sample 0, without advancing.
    float primera() const { return puntos_.empty() ? sin_puntos_ : puntos_.front().valor; }

  private:
    const std::vector<PuntoCurva>& puntos_;
    float sin_puntos_;
    size_t k_ = 0;
    size_t i_ = 0;
};

// One-pole smoothing, y = y·a + x·(1 − a), with y starting at `inicio`.
class Suavizado {
  public:
    Suavizado(float a, float inicio) : a_(a), b_(1.0f - a), y_(inicio) {}
    float operator()(float x) { return y_ = y_ * a_ + x * b_; }

  private:
    float a_, b_, y_;
};

}  // namespace vn
