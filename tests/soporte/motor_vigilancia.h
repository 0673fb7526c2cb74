// Counts heap allocations and mutex locks made by one thread while it is
// watched. It replaces malloc, calloc, realloc, the aligned allocators and
// pthread_mutex_lock/trylock of the whole test program (operator new and
// std::mutex end in them), forwarding to glibc's own entry points. Include
// it in exactly one test file; it cannot be combined with a sanitizer's own
// allocator (VIGILANCIA_DISPONIBLE is 0 then).
#pragma once

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIGILANCIA_DISPONIBLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VIGILANCIA_DISPONIBLE 0
#endif
#endif
#ifndef VIGILANCIA_DISPONIBLE
#define VIGILANCIA_DISPONIBLE 1
#endif

namespace velisto::prueba {

struct Vigilancia {
    static inline thread_local bool activa = false;
    static inline thread_local int64_t reservas = 0;
    static inline thread_local int64_t cerrojos = 0;
};

// Watches the calling thread for the lifetime of the object.
class Vigilar {
  public:
    Vigilar() {
        Vigilancia::reservas = 0;
        Vigilancia::cerrojos = 0;
        Vigilancia::activa = true;
    }
    ~Vigilar() { Vigilancia::activa = false; }
    int64_t reservas() const { return Vigilancia::reservas; }
    int64_t cerrojos() const { return Vigilancia::cerrojos; }
};

}  // namespace velisto::prueba

#if VIGILANCIA_DISPONIBLE
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

#define VN_CONTAR(campo) \
    if (velisto::prueba::Vigilancia::activa) ++velisto::prueba::Vigilancia::campo

void* malloc(size_t n) {
    VN_CONTAR(reservas);
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    VN_CONTAR(reservas);
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    VN_CONTAR(reservas);
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t a, size_t n) {
    VN_CONTAR(reservas);
    return __libc_memalign(a, n);
}
void* memalign(size_t a, size_t n) {
    VN_CONTAR(reservas);
    return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
    VN_CONTAR(reservas);
    *p = __libc_memalign(a, n);
    return *p ? 0 : 12;  // ENOMEM
}
// glibc's own entry points, looked up once at start-up (before any thread
// is watched, since the look-up itself may allocate).
using FuncionCerrojo = int (*)(pthread_mutex_t*);
static FuncionCerrojo vn_cerrojo_real(const char* nombre) {
    return reinterpret_cast<FuncionCerrojo>(dlsym(RTLD_NEXT, nombre));
}
static FuncionCerrojo vn_lock_real = vn_cerrojo_real("pthread_mutex_lock");
static FuncionCerrojo vn_trylock_real = vn_cerrojo_real("pthread_mutex_trylock");

int pthread_mutex_lock(pthread_mutex_t* m) {
    VN_CONTAR(cerrojos);
    if (!vn_lock_real) vn_lock_real = vn_cerrojo_real("pthread_mutex_lock");
    return vn_lock_real(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    VN_CONTAR(cerrojos);
    if (!vn_trylock_real) vn_trylock_real = vn_cerrojo_real("pthread_mutex_trylock");
    return vn_trylock_real(m);
}
#undef VN_CONTAR
}
#endif
