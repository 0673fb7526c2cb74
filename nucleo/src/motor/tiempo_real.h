// Real-time scheduling for the engine's two time-critical threads: the
// device callback's thread and the thread that makes the song ahead of it.
// On a machine whose other work keeps every core busy, a thread at normal
// priority waits its turn behind that work for tens or hundreds of
// milliseconds; a real-time one runs as soon as it wakes.
//
// The request, in order: SCHED_FIFO at the given (modest) priority, which
// root or a process with RLIMIT_RTPRIO may set; else RealtimeKit on the
// system bus, which grants a desktop user's process real time for a thread
// once RLIMIT_RTTIME is set (what sound-server clients do). Both keep the
// thread's children at normal priority (SCHED_RESET_ON_FORK). When neither
// works the thread carries on at normal priority and one line says so on
// stderr, once per process. The kernel's real-time throttling stays as the
// system has it.
//
// None of this runs on a real-time path: a request may allocate, wait for
// the bus and log. The threads that are granted real time never spin; they
// block on their device, a semaphore or a condition between periods.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "comun/semaforo.h"

namespace vn {

// Priorities: below any sound server's own threads (PulseAudio asks for 5
// by default, PipeWire for up to 88 or RealtimeKit's ceiling, 20), the
// callback above the chunk maker so that it is never held up by it.
constexpr int32_t kPrioridadRetorno = 4;
constexpr int32_t kPrioridadAdelanto = 3;

// Any thread: the kernel's id of the calling thread.
int64_t id_hilo();

// Any thread (not a real-time path). Whether thread `tid` of this process
// runs under a real-time policy.
bool en_tiempo_real(int64_t tid);

// Any thread (not a real-time path). Asks real-time scheduling at
// `prioridad` for thread `tid` of this process, as described above; `quien`
// names the thread in the one line logged when it is refused. True when the
// thread runs in real time afterwards (also when it already did).
bool pedir_tiempo_real(int64_t tid, int32_t prioridad, const char* quien);

// For a thread that can only be named from inside, such as a device
// library's callback thread: the callback announces itself once (real-time
// safe: it stores its id and posts a semaphore), and a helper thread of
// our own makes the request for it, then ends.
//
// Control thread: the constructor starts the helper and the destructor
// joins it (unblocking it when no announcement came).
class AscensoDiferido {
  public:
    AscensoDiferido(int32_t prioridad, const char* quien);
    ~AscensoDiferido();
    AscensoDiferido(const AscensoDiferido&) = delete;
    AscensoDiferido& operator=(const AscensoDiferido&) = delete;

    // The thread to raise, real time: no lock, no allocation. Only the first
    // call counts.
    void anunciar() {
        if (anunciado_.exchange(true, std::memory_order_acq_rel)) return;
        tid_.store(id_hilo(), std::memory_order_release);
        senal_.liberar();
    }

  private:
    const int32_t prioridad_;
    const char* const quien_;
    std::atomic<bool> anunciado_{false};
    std::atomic<int64_t> tid_{0};
    std::atomic<bool> salir_{false};
    Semaforo senal_;
    std::thread hilo_;
};

}  // namespace vn
