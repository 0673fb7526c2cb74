/*
 * A bounded queue over a vector: encolar relies on the lock its caller holds, while leer and
 * tamano lock that same non-recursive mutex themselves.
 */
#include "toma/cola_tramas.h"

#include <algorithm>

namespace vn {

void ColaTramas::encolar(const TramaCola& t) {
    // Dropping 1000 at once leaves 3001 after the push, so the front erase recurs at most every
    // 1000 pushes.
    if (cola_.size() > kMaximo - 1) {
        cola_.erase(cola_.begin(), cola_.begin() + static_cast<ptrdiff_t>(kRecorte));
    }
    cola_.push_back(t);
}

int32_t ColaTramas::leer(TramaCola* destino, int32_t capacidad) {
    if (destino == nullptr || capacidad <= 0) return 0;
    std::lock_guard<std::mutex> l(cerrojo_);
    const size_t k = std::min(static_cast<size_t>(capacidad), cola_.size());
    std::copy_n(cola_.begin(), k, destino);
    cola_.erase(cola_.begin(), cola_.begin() + static_cast<ptrdiff_t>(k));
    return static_cast<int32_t>(k);
}

size_t ColaTramas::tamano() {
    std::lock_guard<std::mutex> l(cerrojo_);
    return cola_.size();
}

}  // namespace vn
