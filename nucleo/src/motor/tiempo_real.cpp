/*
 * Raises a thread, named by its kernel id, to a real-time policy and reports whether it runs that
 * way. The attempts form a chain that stops at the first success: already real time, direct
 * scheduler call, then the system bus. Bus calls block, so the whole chain belongs off the audio
 * path. AscensoDiferido runs the same chain on a helper thread that sleeps until anunciar or the
 * destructor posts its semaphore.
 */
#include "motor/tiempo_real.h"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#ifndef SCHED_RESET_ON_FORK
#define SCHED_RESET_ON_FORK 0x40000000
#endif

namespace vn {

namespace {

constexpr const char* kServicio = "org.freedesktop.RealtimeKit1";
constexpr const char* kRuta = "/org/freedesktop/RealtimeKit1";
// How long a helper waits for the thread it was made for to announce itself.
constexpr auto kEsperaAnuncio = std::chrono::seconds(10);
// The bus's answer: RealtimeKit answers at once or not at all.
constexpr int kPlazoBusMs = 2000;

bool fijar_fifo(int64_t tid, int32_t prioridad) {
    sched_param p{};
    p.sched_priority = prioridad;
    // Affects that one thread, not the process; a refusal returns false so that the caller can try
    // the bus.
    return sched_setscheduler(static_cast<pid_t>(tid), SCHED_FIFO | SCHED_RESET_ON_FORK, &p) == 0;
}

// One property of RealtimeKit's object, read through the standard
// properties interface; false when the bus or the property is missing.
bool propiedad(DBusConnection* bus, const char* nombre, int64_t& valor) {
    DBusMessage* m =
        dbus_message_new_method_call(kServicio, kRuta, "org.freedesktop.DBus.Properties", "Get");
    if (m == nullptr) return false;
    // libdbus takes the address of each argument, hence a local pointer; the interface shares the
    // service's name.
    const char* interfaz = kServicio;
    bool bien = dbus_message_append_args(m, DBUS_TYPE_STRING, &interfaz, DBUS_TYPE_STRING, &nombre,
                                         DBUS_TYPE_INVALID);
    DBusError e;
    dbus_error_init(&e);
    DBusMessage* r =
        bien ? dbus_connection_send_with_reply_and_block(bus, m, kPlazoBusMs, &e) : nullptr;
    dbus_message_unref(m);
    dbus_error_free(&e);
    if (r == nullptr) return false;
    bien = false;
    DBusMessageIter it, var;
    // Get wraps its value in a variant, so the number sits one level down. Either integer width is
    // widened to 64 bits; another type leaves `valor` untouched and gives false.
    if (dbus_message_iter_init(r, &it) &&
        dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &var);
        const int tipo = dbus_message_iter_get_arg_type(&var);
        if (tipo == DBUS_TYPE_INT32) {
            dbus_int32_t v = 0;
            dbus_message_iter_get_basic(&var, &v);
            valor = v;
            bien = true;
        } else if (tipo == DBUS_TYPE_INT64) {
            dbus_int64_t v = 0;
            dbus_message_iter_get_basic(&var, &v);
            valor = v;
            bien = true;
        }
    }
    dbus_message_unref(r);
    return bien;
}

// RealtimeKit: the process's RLIMIT_RTTIME within what it allows (it
// refuses a process without one), then the thread itself.
bool por_realtimekit(int64_t tid, int32_t prioridad) {
    DBusError e;
    dbus_error_init(&e);
    // A private connection of our own, closed again here: the shared one
    // would stay open for the life of the process.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &e);
    // Freeing also reinitialises `e`, which lets the later call reuse it.
    dbus_error_free(&e);
    if (bus == nullptr) return false;
    // Bus connections default to ending the process when the bus drops; that must not take the
    // audio down.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    bool bien = false;
    int64_t maxima = 0, rttime = 0;
    if (propiedad(bus, "MaxRealtimePriority", maxima) && maxima > 0 &&
        propiedad(bus, "RTTimeUSecMax", rttime) && rttime > 0) {
        rlimit l{};
        bool limite = getrlimit(RLIMIT_RTTIME, &l) == 0;
        // Only ever lowers the limit: with 200000 µs allowed, a hard limit of 500000 becomes
        // 200000 and one of 100000 stays. It binds the whole process, and an unprivileged one
        // cannot raise it again.
        if (limite && (l.rlim_max == RLIM_INFINITY || l.rlim_max > static_cast<rlim_t>(rttime))) {
            l.rlim_cur = l.rlim_max = static_cast<rlim_t>(rttime);
            limite = setrlimit(RLIMIT_RTTIME, &l) == 0;
        }
        DBusMessage* m =
            limite ? dbus_message_new_method_call(kServicio, kRuta, kServicio, "MakeThreadRealtime")
                   : nullptr;
        if (m != nullptr) {
            dbus_uint64_t hilo = static_cast<dbus_uint64_t>(tid);
            // Capped at the service's ceiling: asking 4 with a maximum of 20 sends 4, with a
            // maximum of 3 sends 3.
            dbus_uint32_t prio = static_cast<dbus_uint32_t>(std::min<int64_t>(prioridad, maxima));
            if (dbus_message_append_args(m, DBUS_TYPE_UINT64, &hilo, DBUS_TYPE_UINT32, &prio,
                                         DBUS_TYPE_INVALID)) {
                DBusMessage* r = dbus_connection_send_with_reply_and_block(bus, m, kPlazoBusMs, &e);
                dbus_error_free(&e);
                if (r != nullptr) {
                    bien = dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
                    dbus_message_unref(r);
                }
            }
            dbus_message_unref(m);
        }
    }
    // A private connection must be closed before its last reference goes.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return bien;
}

std::atomic<bool> aviso_dado{false};

}  // namespace

int64_t id_hilo() {
    return static_cast<int64_t>(syscall(SYS_gettid));
}

bool en_tiempo_real(int64_t tid) {
    const int p = sched_getscheduler(static_cast<pid_t>(tid));
    // The kernel reports the reset flag within the policy: 0x40000001 masks to 1, SCHED_FIFO. A
    // failed query gives -1, hence false.
    return p >= 0 &&
           ((p & ~SCHED_RESET_ON_FORK) == SCHED_FIFO || (p & ~SCHED_RESET_ON_FORK) == SCHED_RR);
}

bool pedir_tiempo_real(int64_t tid, int32_t prioridad, const char* quien) {
    // Zero would mean the calling thread to the scheduler, raising the wrong one.
    if (tid <= 0) return false;
    // A thread already in real time keeps its current priority.
    if (en_tiempo_real(tid)) return true;
    if (fijar_fifo(tid, prioridad) || por_realtimekit(tid, prioridad)) return true;
    // The exchange lets a single caller print even when two fail together.
    if (!aviso_dado.exchange(true)) {
        std::fprintf(stderr,
                     "velisto: sin tiempo real para %s (ni SCHED_FIFO ni RealtimeKit); "
                     "sigue con prioridad normal\n",
                     quien);
    }
    return false;
}

// `quien` is kept as a pointer, so its text must outlive this object.
AscensoDiferido::AscensoDiferido(int32_t prioridad, const char* quien)
    : prioridad_(prioridad), quien_(quien) {
    hilo_ = std::thread([this] {
        // An announcement arriving after the wait has run out raises nothing.
        if (!senal_.esperar_por(kEsperaAnuncio) || salir_.load()) return;
        pedir_tiempo_real(tid_.load(std::memory_order_acquire), prioridad_, quien_);
    });
}

AscensoDiferido::~AscensoDiferido() {
    // Set before the post, so the woken helper sees it and skips the request.
    salir_.store(true);
    // Claims the announcement: if anunciar came first, its own post wakes the helper. The join can
    // still last as long as a bus request in progress.
    if (!anunciado_.exchange(true)) senal_.liberar();
    if (hilo_.joinable()) hilo_.join();
}

}  // namespace vn
