#include "motor/adelanto.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

namespace vn {

namespace {

// How often the thread of its own looks at the ring. Far shorter than a
// chunk, so the ring is topped up long before the callback reaches its end.
constexpr auto kVistazo = std::chrono::milliseconds(1);
// The longest the callback waits for the chunk that the thread of its own is
// making.
constexpr auto kEsperaMax = std::chrono::milliseconds(50);

}  // namespace

Adelanto::Adelanto(int32_t tasa, Compartido& compartido, AlmacenPistas& almacen,
                   GananciasPistas& ganancias, int32_t trozos)
    : tasa_(tasa),
      c_(compartido),
      almacen_(almacen),
      ganancias_(ganancias),
      anillo_(static_cast<size_t>(std::max(trozos, 2)), 1),
      estirador_(tasa, kTrozoMax) {
    for (auto& b : buf_pista_) b.assign(2 * kLecturaMax, 0);
}

Adelanto::~Adelanto() {
    detener();
}

bool Adelanto::arrancar(int32_t trozo) {
    if (hilo_.joinable()) return true;
    trozo = std::clamp(trozo, 1, kTrozoMax);
    parar_.store(false);
    try {
        hilo_ = std::thread([this, trozo] { bucle(trozo); });
    } catch (const std::system_error&) {
        return false;
    }
    en_hilo_.store(true, std::memory_order_release);
    return true;
}

void Adelanto::detener() {
    if (!hilo_.joinable()) return;
    parar_.store(true);
    hilo_.join();
    en_hilo_.store(false, std::memory_order_release);
}

void Adelanto::bucle(int32_t trozo) {
    while (!parar_.load()) {
        if (!hacer(trozo)) std::this_thread::sleep_for(kVistazo);
    }
}

bool Adelanto::hacer(int32_t n) {
    bool hecho = false;
    intentar(n, hecho);
    return hecho;
}

bool Adelanto::intentar(int32_t n, bool& hecho) {
    if (ocupado_.exchange(true, std::memory_order_acquire)) return false;
    atender();
    hecho = n > 0 && producir(n);
    ocupado_.store(false, std::memory_order_release);
    return true;
}

bool Adelanto::hacer_en_retorno(int32_t n) {
    if (!en_hilo()) return hacer(n);
    // Right after a seek the thread of its own primes the stage: the
    // callback plays silence meanwhile rather than take that on.
    if (n > 0 && !en_curso_) return false;
    // The thread of its own may be making a chunk at this moment, most
    // likely the one missing: whichever comes first, that chunk or the
    // chance to make one here, serves. Waiting costs the callback no more
    // than making the chunk itself would, and a late block is a glitch the
    // device plays over, where a block of silence would be a stall that
    // ends the take; only a thread stuck for far longer than any chunk
    // takes gives way to a stall.
    const auto limite = std::chrono::steady_clock::now() + kEsperaMax;
    while (true) {
        if (n > 0 && listas() >= n) return false;
        bool hecho = false;
        if (intentar(n, hecho)) {
            if (hecho) en_retorno_.fetch_add(1, std::memory_order_relaxed);
            return hecho;
        }
        if (n == 0 || std::chrono::steady_clock::now() >= limite) return false;
        std::this_thread::yield();
    }
}

// ---------------------------------------------------------------------------
// Device thread

void Adelanto::pedir_busqueda(int64_t destino) {
    destino_.store(destino);
    generacion_pedida_.fetch_add(1);
    en_curso_ = false;
    descartar_viejos();
}

void Adelanto::descartar_viejos() {
    const uint32_t g = generacion_pedida_.load(std::memory_order_relaxed);
    while (anillo_.disponibles() > 0 && anillo_.ver(0)->generacion != g) {
        anillo_.confirmar_lectura(1);
        leido_ = 0;
    }
}

int64_t Adelanto::listas() const {
    const uint32_t g = generacion_pedida_.load(std::memory_order_relaxed);
    const size_t k = anillo_.disponibles();
    int64_t total = 0;
    for (size_t i = 0; i < k; ++i) {
        const Trozo& t = *anillo_.ver(i);
        if (t.generacion != g) break;
        total += t.tramas - (i == 0 ? leido_ : 0);
    }
    return total;
}

int64_t Adelanto::posicion_en(const Trozo& t, int32_t desplazamiento) {
    if (desplazamiento <= 0 || t.tramas <= 0) return t.posicion;
    if (desplazamiento >= t.tramas) return t.posicion_fin;
    return t.posicion + std::llround(static_cast<double>(t.posicion_fin - t.posicion) *
                                     desplazamiento / t.tramas);
}

Adelanto::Lectura Adelanto::leer(int32_t n, float* izq, float* der) {
    Lectura l;
    n = std::clamp(n, 0, kTrozoMax);
    descartar_viejos();
    if (n == 0 || listas() < n) return l;
    l.lista = true;
    en_curso_ = true;
    {
        const Trozo& primero = *anillo_.ver(0);
        l.inicio = posicion_en(primero, leido_);
        l.tono = primero.tono;
        l.tempo = primero.tempo;
    }
    for (int32_t hecho = 0; hecho < n;) {
        const Trozo& t = *anillo_.ver(0);
        // A chunk's discontinuity belongs to its first frame.
        if (leido_ == 0) l.corte = l.corte || t.corte;
        l.tocado = l.tocado || t.tocado;
        l.largo = t.largo;
        const int32_t m = std::min(n - hecho, t.tramas - leido_);
        std::memcpy(izq + hecho, t.izq + leido_, sizeof(float) * static_cast<size_t>(m));
        std::memcpy(der + hecho, t.der + leido_, sizeof(float) * static_cast<size_t>(m));
        hecho += m;
        leido_ += m;
        l.fin = posicion_en(t, leido_);
        if (leido_ >= t.tramas) {
            anillo_.confirmar_lectura(1);
            leido_ = 0;
        }
    }
    return l;
}

// ---------------------------------------------------------------------------
// Chunk maker

void Adelanto::atender() {
    // A seek moves the song: the stage forgets its stream and primes again.
    // The callback has marked the discontinuity when it took the request.
    const uint32_t g = generacion_pedida_.load();
    if (g != generacion_) {
        const int64_t destino = destino_.load();
        generacion_ = g;
        pos_fuente_ = destino;
        almacen_.buscar(destino);
        estirador_.reiniciar();
    }
    // Switching the formant voice primes the stage again.
    const bool formantes = c_.formantes.load();
    if (formantes != estirador_.formantes()) {
        estirador_.fijar_formantes(formantes);
        corte_pendiente_ = true;
    }
    // Key and tempo; a NaN stored by mistake compares unequal and so counts
    // as a change (the stage clamps it).
    const float tono = c_.tono.load();
    const float tempo = c_.tempo.load();
    if (!(tono == tono_aplicado_) || !(tempo == tempo_aplicado_)) {
        tono_aplicado_ = tono;
        tempo_aplicado_ = tempo;
        estirador_.configurar(tono, tempo);
        corte_pendiente_ = true;
    }
}

void Adelanto::alimentar(float* izq, float* der, float* voz_izq, float* voz_der, int32_t m) {
    while (m > 0) {
        const int32_t c = std::min(m, kLecturaMax);
        const int64_t r = almacen_.disponibles(pos_fuente_);
        const int16_t* fuentes[3] = {nullptr, nullptr, nullptr};
        for (int p = 0; p < 3; ++p) {
            if (!almacen_.lista(p)) continue;
            int16_t* b = buf_pista_[static_cast<size_t>(p)].data();
            if (r < c) {
                std::memset(b, 0, sizeof(int16_t) * 2 * static_cast<size_t>(c));
            } else {
                // A stem replaced mid-read comes back as silence.
                almacen_.leer(p, pos_fuente_, c, b);
            }
            fuentes[p] = b;
        }
        ganancias_.mezclar(fuentes, c, izq, der, voz_izq, voz_der);
        pos_fuente_ += c;
        izq += c;
        der += c;
        if (voz_izq) voz_izq += c;
        if (voz_der) voz_der += c;
        m -= c;
    }
}

bool Adelanto::producir(int32_t n) {
    n = std::clamp(n, 1, kTrozoMax);
    Trozo* t = nullptr;
    if (anillo_.adquirir_escritura(t, 1) == 0) return false;
    const int64_t largo = almacen_.duracion();
    if (largo >= 1) {
        // The decoder is behind: no chunk now; should the ring run dry
        // meanwhile, the callback counts the stall.
        const int64_t necesarias =
            std::min<int64_t>(std::max<int64_t>(largo - pos_fuente_, 0), kLecturaMax);
        if (almacen_.disponibles(pos_fuente_) < necesarias) return false;
    }
    t->generacion = generacion_;
    t->tramas = n;
    t->largo = largo;
    t->corte = corte_pendiente_;
    t->tocado = largo >= 1;
    t->posicion = pos_fuente_ - estirador_.latencia();
    if (t->tocado) {
        auto fuente = [this](float* i, float* d, float* vi, float* vd, int32_t m) {
            alimentar(i, d, vi, vd, m);
        };
        estirador_.procesar(n, t->izq, t->der, Estirador::Fuente(fuente));
        almacen_.fijar_pos_lectura(pos_fuente_);
    } else {
        // Nothing loaded: silence, and the song stands still.
        std::fill_n(t->izq, n, 0.0f);
        std::fill_n(t->der, n, 0.0f);
    }
    t->posicion_fin = pos_fuente_ - estirador_.latencia();
    t->tono = estirador_.semitonos();
    t->tempo = estirador_.tempo();
    anillo_.confirmar_escritura(1);
    corte_pendiente_ = false;
    return true;
}

}  // namespace vn
