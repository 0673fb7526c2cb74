// A counting semaphore that a real-time thread may post and wait on: the
// system's own (a futex underneath), which takes no lock in user space and
// does not spin before it sleeps. std::counting_semaphore's timed wait spins
// and yields first; a thread that must never spin waits here instead.
//
// Any thread; liberar is async-signal-safe.
#pragma once

#include <semaphore.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace vn {

class Semaforo {
  public:
    Semaforo() { sem_init(&s_, 0, 0); }
    ~Semaforo() { sem_destroy(&s_); }
    Semaforo(const Semaforo&) = delete;
    Semaforo& operator=(const Semaforo&) = delete;

    void liberar() { sem_post(&s_); }

    // Takes back every post not waited for yet. A waiter that checks its
    // condition after this and then waits sleeps until the next post, not
    // through a backlog of old ones.
    void vaciar() {
        while (sem_trywait(&s_) == 0) {
        }
    }

    // Blocks until posted.
    void esperar() {
        while (sem_wait(&s_) != 0 && errno == EINTR) {
        }
    }

    // Blocks until posted or until `plazo` passes; true when posted.
    bool esperar_hasta(std::chrono::steady_clock::time_point plazo) {
        // steady_clock is CLOCK_MONOTONIC on Linux.
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(plazo.time_since_epoch()).count();
        timespec t{};
        t.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        t.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        while (true) {
            if (sem_clockwait(&s_, CLOCK_MONOTONIC, &t) == 0) return true;
            if (errno != EINTR) return false;
        }
    }

    bool esperar_por(std::chrono::nanoseconds tiempo) {
        return esperar_hasta(std::chrono::steady_clock::now() + tiempo);
    }

  private:
    sem_t s_;
};

}  // namespace vn
