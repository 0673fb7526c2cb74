// Lock-free ring for exactly one producer thread and one consumer thread.
//
// Both ends keep a 64-bit monotonic count of frames (written, read). The
// difference of the two is the fill level, so the whole capacity is usable
// (no slot is sacrificed to tell full from empty) and the counts never wrap
// in practice (2^64 frames is millions of years at any audio rate). Each end
// publishes its own count with release order and reads the other's with
// acquire order, which makes the frames written before a publication visible
// to the other end after it sees the new count.
//
// A frame is `canales` consecutive values of T. Storage is allocated once in
// the constructor; no operation allocates, locks or blocks, so both ends may
// be called from the audio thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace vn {

template <class T>
class AnilloSpsc {
    static_assert(std::is_trivially_copyable_v<T>, "frames are copied with memcpy");

  public:
    // Any thread, before the ring is shared. `tramas` ≥ 1, `canales` ≥ 1.
    // Throws std::bad_alloc when the storage cannot be had.
    AnilloSpsc(std::size_t tramas, int canales = 1)
        : capacidad_(std::max<std::size_t>(tramas, 1)),
          canales_(static_cast<std::size_t>(std::max(canales, 1))),
          datos_(new T[capacidad_ * canales_]()) {}

    AnilloSpsc(const AnilloSpsc&) = delete;
    AnilloSpsc& operator=(const AnilloSpsc&) = delete;

    std::size_t capacidad() const { return capacidad_; }
    int canales() const { return static_cast<int>(canales_); }

    // ---- producer thread ----

    // Frames that can be written now.
    std::size_t espacio() const {
        const std::uint64_t e = escritas_.load(std::memory_order_relaxed);
        const std::uint64_t l = leidas_.load(std::memory_order_acquire);
        return capacidad_ - static_cast<std::size_t>(e - l);
    }

    // Points `zona` at the largest contiguous free run, at most `maximo`
    // frames, and returns its length (0 when full). Write the frames there,
    // then publish them with confirmar_escritura.
    std::size_t adquirir_escritura(T*& zona, std::size_t maximo) {
        const std::uint64_t e = escritas_.load(std::memory_order_relaxed);
        const std::size_t indice = static_cast<std::size_t>(e % capacidad_);
        const std::size_t n = std::min({maximo, espacio(), capacidad_ - indice});
        zona = datos_.get() + indice * canales_;
        return n;
    }

    // Publishes `tramas` frames written into the last acquired zone.
    void confirmar_escritura(std::size_t tramas) {
        const std::uint64_t e = escritas_.load(std::memory_order_relaxed);
        escritas_.store(e + tramas, std::memory_order_release);
    }

    // Copies as many of `tramas` frames as fit (in up to two pieces where the
    // storage wraps) and returns how many were taken.
    std::size_t escribir(const T* origen, std::size_t tramas) {
        std::size_t hechas = 0;
        while (hechas < tramas) {
            T* zona = nullptr;
            const std::size_t n = adquirir_escritura(zona, tramas - hechas);
            if (n == 0) break;
            std::memcpy(zona, origen + hechas * canales_, n * canales_ * sizeof(T));
            confirmar_escritura(n);
            hechas += n;
        }
        return hechas;
    }

    // ---- consumer thread ----

    // Frames waiting to be read.
    std::size_t disponibles() const {
        const std::uint64_t l = leidas_.load(std::memory_order_relaxed);
        const std::uint64_t e = escritas_.load(std::memory_order_acquire);
        return static_cast<std::size_t>(e - l);
    }

    // Points `zona` at the largest contiguous run of waiting frames, at most
    // `maximo`, and returns its length (0 when empty). Release the frames
    // with confirmar_lectura once they have been used.
    std::size_t adquirir_lectura(const T*& zona, std::size_t maximo) {
        const std::uint64_t l = leidas_.load(std::memory_order_relaxed);
        const std::size_t indice = static_cast<std::size_t>(l % capacidad_);
        const std::size_t n = std::min({maximo, disponibles(), capacidad_ - indice});
        zona = datos_.get() + indice * canales_;
        return n;
    }

    // Points at the i-th waiting frame (i < disponibles()) without reading
    // it; the frame stays valid until it is released.
    const T* ver(std::size_t i) const {
        const std::uint64_t l = leidas_.load(std::memory_order_relaxed);
        return datos_.get() + static_cast<std::size_t>((l + i) % capacidad_) * canales_;
    }

    // Hands `tramas` read frames back to the producer.
    void confirmar_lectura(std::size_t tramas) {
        const std::uint64_t l = leidas_.load(std::memory_order_relaxed);
        leidas_.store(l + tramas, std::memory_order_release);
    }

    // Copies up to `tramas` waiting frames out, oldest first; returns how many.
    std::size_t leer(T* destino, std::size_t tramas) {
        std::size_t hechas = 0;
        while (hechas < tramas) {
            const T* zona = nullptr;
            const std::size_t n = adquirir_lectura(zona, tramas - hechas);
            if (n == 0) break;
            std::memcpy(destino + hechas * canales_, zona, n * canales_ * sizeof(T));
            confirmar_lectura(n);
            hechas += n;
        }
        return hechas;
    }

    // Drops up to `tramas` of the oldest waiting frames; returns how many.
    std::size_t saltar(std::size_t tramas) {
        const std::size_t n = std::min(tramas, disponibles());
        confirmar_lectura(n);
        return n;
    }

    // Drops everything that is waiting now (frames the producer publishes
    // meanwhile stay).
    void vaciar() {
        const std::uint64_t e = escritas_.load(std::memory_order_acquire);
        leidas_.store(e, std::memory_order_release);
    }

  private:
    const std::size_t capacidad_;  // frames
    const std::size_t canales_;    // values per frame
    std::unique_ptr<T[]> datos_;
    // On separate cache lines so the two ends do not bounce one line.
    alignas(64) std::atomic<std::uint64_t> escritas_{0};  // producer's count
    alignas(64) std::atomic<std::uint64_t> leidas_{0};    // consumer's count
};

}  // namespace vn
