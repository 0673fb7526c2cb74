#include "pistas/almacen_pistas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "archivos/decodificador.h"

namespace vn {

namespace {

constexpr std::chrono::milliseconds kDormirMax{100};

}  // namespace

namespace {

// The core's one rule for float to 16-bit: × 32767, rounded half away from
// zero, clamped to -32768..32767. NaN becomes 0.
inline int16_t a_16(float x) {
    if (!(x == x)) return 0;
    const float v = std::clamp(x * 32767.0f, -32768.0f, 32767.0f);
    return static_cast<int16_t>(std::lround(v));
}

}  // namespace

AlmacenPistas::AlmacenPistas(int32_t tasa, double segundos)
    : tasa_(tasa),
      capacidad_(std::max<int64_t>(static_cast<int64_t>(tasa * segundos), 2 * kBloque)) {
    for (auto& anillo : anillos_) anillo.assign(static_cast<size_t>(2 * capacidad_), 0);
    bloque_.assign(static_cast<size_t>(2 * kBloque), 0.0f);
    for (auto& l : lista_) l.store(false);
    for (auto& l : leyendo_) l.store(0);
    hilo_ = std::thread([this] { bucle(); });
}

AlmacenPistas::~AlmacenPistas() {
    parar_.store(true);
    despertar_.liberar();
    if (hilo_.joinable()) hilo_.join();
    for (int s = kPistas - 1; s >= 0; --s) ranuras_[s].decodificador.reset();
}

bool AlmacenPistas::cargar(int pista, const std::string& ruta, std::string& error) {
    if (pista < 0 || pista >= kPistas) return false;
    // Opening and measuring can take a while; the lock is not held for it.
    std::unique_ptr<Decodificador> nuevo = Decodificador::abrir(ruta, tasa_);
    if (!nuevo) {
        error = "no se puede leer la pista: " + ruta;
        return false;
    }
    const int64_t tramas = nuevo->tramas();
    if (tramas <= 0) {
        error = "no se conoce la duración de la pista: " + ruta;
        return false;
    }
    std::unique_ptr<Decodificador> viejo;
    {
        std::unique_lock<std::mutex> cerrojo = tomar_cerrojo();
        lista_[pista].store(false);
        Ranura& r = ranuras_[pista];
        viejo = std::move(r.decodificador);
        r.decodificador = std::move(nuevo);
        r.tramas = tramas;
        r.pendiente = true;
        recalcular_duracion();
    }
    despertar_.liberar();
    return true;  // the old decoder is destroyed here, outside the lock
}

void AlmacenPistas::cerrar(int pista) {
    if (pista < 0 || pista >= kPistas) return;
    std::unique_ptr<Decodificador> viejo;
    {
        std::unique_lock<std::mutex> cerrojo = tomar_cerrojo();
        lista_[pista].store(false);
        Ranura& r = ranuras_[pista];
        r.pendiente = false;
        viejo = std::move(r.decodificador);
        r.tramas = 0;
        recalcular_duracion();
    }
    despertar_.liberar();
}

std::unique_lock<std::mutex> AlmacenPistas::tomar_cerrojo() {
    esperando_cerrojo_.fetch_add(1);
    std::unique_lock<std::mutex> cerrojo(cerrojo_);
    esperando_cerrojo_.fetch_sub(1);
    return cerrojo;
}

void AlmacenPistas::recalcular_duracion() {
    int64_t mayor = 0;
    for (const Ranura& r : ranuras_) {
        if (r.decodificador) mayor = std::max(mayor, r.tramas);
    }
    duracion_.store(mayor, std::memory_order_release);
}

void AlmacenPistas::buscar(int64_t trama) {
    trama = std::max<int64_t>(trama, 0);
    pos_lectura_.store(trama);
    destino_busqueda_.store(trama);
    // Counted last: the decoder thread that sees the new count finds the
    // target and the read position that belong to it.
    busquedas_pedidas_.fetch_add(1);
    avisada_ = trama;
    despertar_.liberar();
}

int64_t AlmacenPistas::disponibles(int64_t posicion) const {
    if (busquedas_atendidas_.load(std::memory_order_acquire) != busquedas_pedidas_.load()) return 0;
    return std::max<int64_t>(0, pos_escritura_.load(std::memory_order_acquire) - posicion);
}

bool AlmacenPistas::lista(int pista) const {
    if (pista < 0 || pista >= kPistas) return false;
    return lista_[pista].load();
}

bool AlmacenPistas::leer(int pista, int64_t posicion, int64_t tramas, int16_t* destino) const {
    if (tramas <= 0) return true;
    if (pista < 0 || pista >= kPistas) {
        std::memset(destino, 0, static_cast<size_t>(2 * tramas) * sizeof(int16_t));
        return false;
    }
    // Announce the read before looking at the flag; a reload clears the flag
    // before it looks at the count (both sequentially consistent), so either
    // this read sees the flag cleared or the reload waits for it to finish.
    leyendo_[pista].fetch_add(1);
    bool leido = false;
    if (lista_[pista].load()) {
        const int16_t* anillo = anillos_[pista].data();
        const int64_t indice = posicion % capacidad_;
        const int64_t primero = std::min(tramas, capacidad_ - indice);
        std::memcpy(destino, anillo + 2 * indice, static_cast<size_t>(2 * primero) * 2);
        if (primero < tramas) {
            std::memcpy(destino + 2 * primero, anillo,
                        static_cast<size_t>(2 * (tramas - primero)) * 2);
        }
        leido = true;
    }
    leyendo_[pista].fetch_sub(1, std::memory_order_release);
    if (!leido) std::memset(destino, 0, static_cast<size_t>(2 * tramas) * sizeof(int16_t));
    return leido;
}

void AlmacenPistas::decodificar(int pista, int64_t desde, int64_t tramas) {
    Decodificador& d = *ranuras_[pista].decodificador;
    const int64_t hechas = std::max<int64_t>(d.leer(bloque_.data(), tramas), 0);
    // Past the end of the file (or after a read error) the stem is silent.
    std::fill(bloque_.begin() + 2 * hechas, bloque_.begin() + 2 * tramas, 0.0f);
    int16_t* anillo = anillos_[pista].data();
    for (int64_t i = 0; i < tramas; ++i) {
        const int64_t k = (desde + i) % capacidad_;
        anillo[2 * k] = a_16(bloque_[2 * i]);
        anillo[2 * k + 1] = a_16(bloque_[2 * i + 1]);
    }
}

bool AlmacenPistas::pasada() {
    std::lock_guard<std::mutex> cerrojo(cerrojo_);
    bool cambio = false;

    // Seek service: requests are counted, so several before this pass are
    // served once, at the last target.
    const int32_t pedidas = busquedas_pedidas_.load();
    if (pedidas != busquedas_vistas_) {
        const int64_t destino = std::max<int64_t>(0, destino_busqueda_.load());
        for (Ranura& r : ranuras_) {
            if (r.decodificador) r.decodificador->buscar(destino);
        }
        pos_escritura_.store(destino, std::memory_order_release);
        busquedas_vistas_ = pedidas;
        busquedas_atendidas_.store(pedidas, std::memory_order_release);
        cambio = true;
    }
    const int64_t lectura = pos_lectura_.load(std::memory_order_acquire);
    const int64_t escritura = pos_escritura_.load(std::memory_order_relaxed);

    // Catch-up of newly loaded stems: the frames the other stems already
    // hold for the consumer are decoded into this one too, so that it joins
    // in step with them.
    for (int s = 0; s < kPistas; ++s) {
        Ranura& r = ranuras_[s];
        if (!r.pendiente || !r.decodificador) continue;
        r.pendiente = false;
        // The consumer may still be inside leer() of this stem, having seen
        // the flag set before the reload cleared it; it is only a copy.
        while (leyendo_[s].load(std::memory_order_acquire) != 0) std::this_thread::yield();
        const int64_t inicio = std::max<int64_t>(0, std::min(escritura, lectura));
        r.decodificador->buscar(inicio);
        for (int64_t p = inicio; p < escritura; p += kBloque) {
            decodificar(s, p, std::min(kBloque, escritura - p));
        }
        lista_[s].store(true);
        cambio = true;
    }

    // Room check: the block would overwrite frames the consumer may still read.
    if (lectura + capacidad_ - escritura < kBloque) return cambio;

    for (int s = 0; s < kPistas; ++s) {
        if (ranuras_[s].decodificador) decodificar(s, escritura, kBloque);
    }
    // Published only once the frames are in the rings.
    pos_escritura_.store(escritura + kBloque, std::memory_order_release);
    return true;
}

void AlmacenPistas::bucle() {
    while (!parar_.load()) {
        // Full rings: asleep until the consumer frees room (or a request
        // comes); the bound only guards against a post missed.
        if (!pasada()) despertar_.esperar_por(kDormirMax);
        while (esperando_cerrojo_.load() > 0 && !parar_.load()) std::this_thread::yield();
    }
}

}  // namespace vn
