#include "motor/adelanto.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

#include "motor/tiempo_real.h"

namespace vn {

namespace {

// The longest the callback waits for the chunk that the thread of its own
// is making. That thread never blocks while it makes one, so the wait lasts
// one chunk's work unless the machine keeps the thread from running at all
// (no real time and every core busy); only then does the block give way to
// a stall.
constexpr auto kEsperaMax = std::chrono::milliseconds(500);
// When the stems were not decoded yet the thread of its own looks again
// after this long (the decoder's own step is a few milliseconds).
constexpr auto kReintentoPistas = std::chrono::milliseconds(2);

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
    ganancias_siguiente_ = ganancias_.previas();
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
    sitio_.liberar();
    hilo_.join();
    en_hilo_.store(false, std::memory_order_release);
}

void Adelanto::bucle(int32_t trozo) {
    pedir_tiempo_real(id_hilo(), kPrioridadAdelanto, "la canción adelantada");
    const auto periodo = std::chrono::nanoseconds(1'000'000'000LL * trozo / tasa_);
    while (true) {
        // Posts are counted, and several may come for one pass (a chunk
        // played, a seek, a change): what they ask for is looked at below,
        // so those already in are taken back first and the wait is for the
        // next one. The stop is read after that, as it is posted after it is
        // set.
        sitio_.vaciar();
        if (parar_.load()) break;
        bool hecho = false, sin_pistas = false;
        const bool tuvo = intentar(trozo, hecho, &sin_pistas);
        // A callback waiting for this chunk (or for the chance to make one).
        if (tuvo) hecho_.liberar();
        if (hecho) continue;
        if (!tuvo) {
            // The callback is making a chunk itself: it plays one soon.
            sitio_.esperar_por(periodo);
        } else if (sin_pistas) {
            sitio_.esperar_por(kReintentoPistas);
        } else {
            // The ring is full: a played chunk, a seek or a change wakes it.
            sitio_.esperar();
        }
    }
}

bool Adelanto::hacer(int32_t n) {
    bool hecho = false;
    intentar(n, hecho);
    return hecho;
}

bool Adelanto::intentar(int32_t n, bool& hecho, bool* sin_pistas) {
    if (ocupado_.exchange(true, std::memory_order_acquire)) return false;
    atender();
    hecho = n > 0 && producir(n);
    // Read while the chunk maker's state is still this thread's.
    if (sin_pistas) *sin_pistas = sin_pistas_;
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
    // ends the take.
    const auto limite = std::chrono::steady_clock::now() + kEsperaMax;
    // The thread of its own posts after each pass it makes, waited for or
    // not: those already in are taken back, so that each wait below sleeps
    // until the thread's next pass instead of returning at once on an old
    // post and turning into a spin.
    hecho_.vaciar();
    if (n > 0 && espera_etapa_) {
        // The stage primes again after a change of its settings, on the
        // thread of its own only: the library makes its tables for a new
        // key there, not on the callback. The stems are at hand, so the
        // wait is the prime's work.
        while (listas() < n) {
            if (!hecho_.esperar_hasta(limite)) break;
        }
        return false;
    }
    while (true) {
        if (n > 0 && listas() >= n) return false;
        bool hecho = false;
        if (intentar(n, hecho)) {
            if (hecho) en_retorno_.fetch_add(1, std::memory_order_relaxed);
            return hecho;
        }
        if (n == 0 || !hecho_.esperar_hasta(limite)) return false;
    }
}

// ---------------------------------------------------------------------------
// Device thread

void Adelanto::pedir(int64_t destino, bool rebobinar, const std::array<float, kPistas>& ganancias) {
    destino = std::max<int64_t>(destino, 0);
    // The store is to keep the target on (a rewind's target it keeps
    // already), before the maker can serve the request.
    if (!rebobinar) pos_sonada_.store(destino);
    for (int p = 0; p < kPistas; ++p) ganancias_peticion_[p].store(ganancias[p]);
    peticion_.store(destino * 2 + (rebobinar ? 1 : 0));
    generacion_pedida_.fetch_add(1);
    ultimo_destino_ = destino;
    ultimo_rebobinar_ = rebobinar;
    siguiente_ = destino;
    descartar_viejos();
    sitio_.liberar();
}

void Adelanto::pedir_busqueda(int64_t destino) {
    en_curso_ = false;
    espera_etapa_ = false;
    std::array<float, kPistas> g{};
    for (int p = 0; p < kPistas; ++p) g[p] = ganancias_.ganancia(p);
    pedir(destino, false, g);
}

void Adelanto::vigilar_cambios() {
    const uint32_t etapa = c_.serie_etapa.load();
    const uint32_t mezcla = c_.serie_mezcla.load();
    descartar_viejos();
    const uint32_t g = generacion_pedida_.load(std::memory_order_relaxed);
    bool viejo_etapa = false, viejo_mezcla = false;
    const size_t k = anillo_.disponibles();
    for (size_t i = 0; i < k; ++i) {
        const Trozo& t = *anillo_.ver(i);
        if (t.generacion != g) break;
        viejo_etapa = viejo_etapa || t.serie_etapa != etapa;
        viejo_mezcla = viejo_mezcla || (t.directo && t.serie_mezcla != mezcla);
    }
    if (!viejo_etapa && !viejo_mezcla) return;
    rebobinados_.fetch_add(1, std::memory_order_relaxed);
    // A change of the stage's settings primes it again.
    if (viejo_etapa) espera_etapa_ = true;
    // Made again from the frame about to be played, where the store still
    // holds it; a request not yet served (a seek) is asked for again, so
    // that it is served at the new settings.
    if (generacion_atendida_.load() == g) {
        pedir(siguiente_, true, ganancias_siguiente_);
    } else {
        pedir(ultimo_destino_, ultimo_rebobinar_, ganancias_siguiente_);
    }
}

void Adelanto::descartar_viejos() {
    const uint32_t g = generacion_pedida_.load(std::memory_order_relaxed);
    bool tirado = false;
    while (anillo_.disponibles() > 0 && anillo_.ver(0)->generacion != g) {
        anillo_.confirmar_lectura(1);
        leido_ = 0;
        tirado = true;
    }
    if (tirado) sitio_.liberar();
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
    espera_etapa_ = false;
    {
        const Trozo& primero = *anillo_.ver(0);
        l.inicio = posicion_en(primero, leido_);
        l.tono = primero.tono;
        l.tempo = primero.tempo;
        serie_leida_ = primero.serie_etapa;
    }
    for (int32_t hecho = 0; hecho < n;) {
        const Trozo& t = *anillo_.ver(0);
        if (leido_ == 0) {
            // A chunk's discontinuity belongs to its first frame: the maker
            // marks a change it applied; a chunk whose stage settings differ
            // from those of the chunk played before it follows a change too
            // (the maker may have applied it first to a chunk that was made
            // again).
            l.corte = l.corte || t.corte;
            if (con_sonado_ && (!(t.tono == tono_sonado_) || !(t.tempo == tempo_sonado_) ||
                                t.formantes != formantes_sonados_))
                l.corte = true;
            con_sonado_ = true;
            tono_sonado_ = t.tono;
            tempo_sonado_ = t.tempo;
            formantes_sonados_ = t.formantes;
        }
        l.tocado = l.tocado || t.tocado;
        l.largo = t.largo;
        const int32_t m = std::min(n - hecho, t.tramas - leido_);
        std::memcpy(izq + hecho, t.izq + leido_, sizeof(float) * static_cast<size_t>(m));
        std::memcpy(der + hecho, t.der + leido_, sizeof(float) * static_cast<size_t>(m));
        hecho += m;
        leido_ += m;
        l.fin = posicion_en(t, leido_);
        // The gains the mix stands at after this frame, for a mix made
        // again from here.
        const float f = static_cast<float>(leido_) / static_cast<float>(t.tramas);
        for (int p = 0; p < kPistas; ++p)
            ganancias_siguiente_[p] =
                t.ganancia_ini[p] + (t.ganancia_fin[p] - t.ganancia_ini[p]) * f;
        if (leido_ >= t.tramas) {
            anillo_.confirmar_lectura(1);
            leido_ = 0;
            sitio_.liberar();
        }
    }
    siguiente_ = l.fin;
    pos_sonada_.store(std::max<int64_t>(0, l.fin));
    return l;
}

// ---------------------------------------------------------------------------
// Chunk maker

void Adelanto::atender() {
    const uint32_t g = generacion_pedida_.load();
    if (g != generacion_) {
        const int64_t peticion = peticion_.load();
        const int64_t destino = peticion / 2;
        generacion_ = g;
        pos_fuente_ = destino;
        if (peticion % 2 == 1) {
            // Made again from a frame the store still holds: the stems stay
            // where they are, and the mix's ramp starts where it was heard.
            std::array<float, kPistas> ganancias{};
            for (int p = 0; p < kPistas; ++p) ganancias[p] = ganancias_peticion_[p].load();
            ganancias_.fijar_previas(ganancias);
        } else {
            // A seek moves the song: the stems are sent there. The callback
            // has marked the discontinuity when it took the request.
            almacen_.buscar(destino);
        }
        // The stage forgets its stream and primes again (bypassed at
        // neutral settings).
        estirador_.reiniciar();
        generacion_atendida_.store(g);
    }
    // The change counts before the values they stand for: the control
    // thread stores a value, then counts it.
    serie_etapa_ = c_.serie_etapa.load();
    serie_mezcla_ = c_.serie_mezcla.load();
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

void Adelanto::publicar_lectura() {
    // The store keeps every frame from the one about to be played on, so
    // that a change can make the song again from there.
    almacen_.fijar_pos_lectura(std::max<int64_t>(0, std::min(pos_fuente_, pos_sonada_.load())));
}

bool Adelanto::producir(int32_t n) {
    n = std::clamp(n, 1, kTrozoMax);
    sin_pistas_ = false;
    publicar_lectura();
    Trozo* t = nullptr;
    if (anillo_.adquirir_escritura(t, 1) == 0) return false;
    const int64_t largo = almacen_.duracion();
    if (largo >= 1) {
        // The decoder is behind: no chunk now; should the ring run dry
        // meanwhile, the callback counts the stall.
        const int64_t necesarias =
            std::min<int64_t>(std::max<int64_t>(largo - pos_fuente_, 0), kLecturaMax);
        if (almacen_.disponibles(pos_fuente_) < necesarias) {
            sin_pistas_ = true;
            return false;
        }
    }
    t->generacion = generacion_;
    t->tramas = n;
    t->largo = largo;
    t->corte = corte_pendiente_;
    t->tocado = largo >= 1;
    t->serie_etapa = serie_etapa_;
    t->serie_mezcla = serie_mezcla_;
    t->posicion = pos_fuente_ - estirador_.latencia();
    t->ganancia_ini = ganancias_.previas();
    if (t->tocado) {
        auto fuente = [this](float* i, float* d, float* vi, float* vd, int32_t m) {
            alimentar(i, d, vi, vd, m);
        };
        estirador_.procesar(n, t->izq, t->der, Estirador::Fuente(fuente));
    } else {
        // Nothing loaded: silence, and the song stands still.
        std::fill_n(t->izq, n, 0.0f);
        std::fill_n(t->der, n, 0.0f);
    }
    publicar_lectura();
    t->ganancia_fin = ganancias_.previas();
    t->directo = !estirador_.cebado();
    t->posicion_fin = pos_fuente_ - estirador_.latencia();
    t->tono = estirador_.semitonos();
    t->tempo = estirador_.tempo();
    t->formantes = estirador_.formantes();
    anillo_.confirmar_escritura(1);
    corte_pendiente_ = false;
    return true;
}

}  // namespace vn
