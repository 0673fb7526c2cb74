#include "toma/trabajador.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "archivos/wav.h"

namespace vn {

namespace {

constexpr float kUmbralNivel = 0.003f;  // level gate of every pitch tracker
constexpr auto kCiclo = std::chrono::nanoseconds(4'000'000);
constexpr auto kCicloEnReposo = std::chrono::milliseconds(40);

// The samples as the take's 16-bit recording holds them (the core's one
// 16-bit rule, then scaled by 1/32768), so the live tracker hears exactly
// what an offline scoring of the WAV file will read.
float a16(float x) {
    return static_cast<float>(a_pcm16(x)) * (1.0f / 32768.0f);
}

}  // namespace

Trabajador::Trabajador(int32_t tasa, Compartido& compartido, Calibrador& calibrador)
    : tasa_(tasa), c_(compartido), calibrador_(calibrador), etapa_(tasa) {
    // 4 s before each trim, plus a pending calibration's window and a
    // cycle's drain on top: sized once so the cycle rarely allocates.
    voz_.reserve(static_cast<size_t>(10) * tasa_);
    conversion_.reserve(static_cast<size_t>(4) * tasa_);
    tramas_nuevas_.reserve(512);
}

Trabajador::~Trabajador() {
    detener();
}

void Trabajador::arrancar(AnilloSpsc<float>* anillo) {
    if (hilo_.joinable()) return;
    anillo_ = anillo;
    salir_.store(false);
    hilo_ = std::thread([this] { bucle(); });
}

void Trabajador::detener() {
    salir_.store(true);
    despertar_.liberar();
    if (hilo_.joinable()) hilo_.join();
}

void Trabajador::bucle() {
    while (true) {
        ciclo();
        if (salir_.load()) break;
        if (ocupado()) {
            std::this_thread::sleep_for(kCiclo);
        } else {
            // The take ring holds 4 s, so a long rest loses nothing; a
            // take armed, listening or a calibration asked for ends it.
            despertar_.esperar_por(kCicloEnReposo);
        }
        if (salir_.load()) break;
    }
}

bool Trabajador::ocupado() const {
    return c_.toma_activa.load() || c_.armar_toma.load() != 0 || c_.tomas.load() != tomas_vistas_ ||
           c_.escucha.load() || calibrador_.pendiente();
}

// ---- control thread --------------------------------------------------------

void Trabajador::referencia(std::vector<NotaRef> notas, std::vector<FraseRef> frases) {
    std::lock_guard<std::mutex> l(m_referencia_);
    ref_notas_ = std::move(notas);
    ref_frases_ = std::move(frases);
}

void Trabajador::toma_iniciar(int32_t dificultad, const std::string& ruta) {
    {
        std::lock_guard<std::mutex> l(m_referencia_);
        dificultad_ = dificultad;
        ruta_wav_ = ruta;
    }
    c_.parar_toma.store(false);
    c_.armar_toma.store(1);
    despertar();
}

void Trabajador::toma_parar() {
    c_.armar_toma.store(0);
    c_.parar_toma.store(true);
}

bool Trabajador::resultado(ResultadoToma& r) {
    std::lock_guard<std::mutex> l(m_referencia_);
    if (!puntuador_) return false;
    r = puntuador_->resultado();
    return true;
}

void Trabajador::tomar_error(std::string& error, uint64_t& orden) {
    if (!hay_error_.load()) return;
    std::lock_guard<std::mutex> l(m_error_);
    if (orden_pendiente_ > orden) {
        error = error_pendiente_;
        orden = orden_pendiente_;
    }
    hay_error_.store(false);
}

// ---- worker thread ---------------------------------------------------------

void Trabajador::fallo(const std::string& texto) {
    std::lock_guard<std::mutex> l(m_error_);
    error_pendiente_ = texto;
    orden_pendiente_ = c_.orden_errores.fetch_add(1) + 1;
    hay_error_.store(true);
}

void Trabajador::anotar_realineo() {
    const int64_t veces = c_.realineos.load();
    if (veces == realineos_vistos_) return;
    realineos_vistos_ = veces;
    // A shift of a few milliseconds after a stall puts the microphone back
    // where calibration measured it; the take it falls in goes on (what the
    // singer sings after it is in time again), so it is only written down.
    std::fprintf(stderr, "velisto: micro realineado (%lld veces, %+.1f ms en total)%s\n",
                 static_cast<long long>(veces),
                 static_cast<double>(c_.realineado.load()) * 1000.0 / tasa_,
                 c_.toma_activa.load() ? "; la toma sigue" : "");
}

Trabajador::Publicado Trabajador::leer_publicado() {
    // The count before the values that come with it: the callback publishes
    // them in the opposite order.
    Publicado p;
    p.tomas = c_.tomas.load();
    p.inicio_toma = c_.toma_reloj.load();
    p.corte = c_.corte_primero.exchange(-1);
    p.corte_toma_nueva = c_.corte_toma.load();
    return p;
}

void Trabajador::ciclo() {
    const Publicado publicado = leer_publicado();

    // The callback's samples into the voice buffer, which is then kept
    // short; a pending calibration gets its chance to run on them.
    drenar();
    recortar();
    calibrador_.disparar(capturadas_, voz_base_, voz_);
    if (const int64_t plazo = plazo_calibracion_ns_.load(); plazo > 0)
        calibrador_.vencer(std::chrono::steady_clock::now(), std::chrono::nanoseconds(plazo));
    anotar_realineo();

    // A stop seen here was asked after the latest vn_toma_iniciar (which
    // withdraws older ones), so when a take began in this cycle it is meant
    // for that one. It is taken also when no take runs: a stop with nothing
    // to stop is dropped.
    const bool desborde = c_.desborde.exchange(false);
    const bool parar = c_.parar_toma.exchange(false);
    const bool nueva = publicado.tomas != tomas_vistas_;
    // The running take goes before the set-up of a new one, which replaces
    // its scorer, recording and timing.
    if (c_.toma_activa.load()) seguir_toma(publicado, desborde || parar, nueva);

    escuchar();

    if (nueva) empezar_toma(publicado, parar);
}

void Trabajador::seguir_toma(const Publicado& publicado, bool cerrar, bool nueva) {
    int64_t limite = capturadas_;
    if (publicado.corte >= 0) {
        // The take ends at the first discontinuity the callback met.
        limite = std::min(limite, publicado.corte);
        cerrar = true;
    }
    if (nueva) {
        // A re-arm: this take ends where the next one begins and is
        // closed with its sidecar before the set-up replaces it.
        limite = std::min(limite, publicado.inicio_toma);
        cerrar = true;
    }
    avanzar_toma(limite);
    if (cerrar) cerrar_toma();
}

void Trabajador::empezar_toma(const Publicado& publicado, bool parar) {
    tomas_vistas_ = publicado.tomas;
    preparar_toma(publicado.inicio_toma);
    // A cut that followed the take's first block, or a stop asked already,
    // ends it at once (at that cut).
    const bool cortada =
        publicado.corte_toma_nueva >= 0 && publicado.corte_toma_nueva > publicado.inicio_toma;
    if (cortada || parar) {
        avanzar_toma(cortada ? publicado.corte_toma_nueva : capturadas_);
        cerrar_toma();
    }
}

void Trabajador::drenar() {
    if (anillo_ == nullptr) return;
    ControlEco control;
    control.eco = c_.eco.load();
    control.latencia = c_.latencia.load();
    while (true) {
        const float* zona = nullptr;
        const size_t k = anillo_->adquirir_lectura(zona, anillo_->capacidad());
        if (k == 0) break;
        control.calibrando = calibrador_.inicio() >= 0;
        etapa_.etapa_eco(zona, static_cast<int64_t>(k), capturadas_, voz_, control, c_.atenuacion);
        anillo_->confirmar_lectura(k);
    }
}

void Trabajador::recortar() {
    const int64_t tam = static_cast<int64_t>(voz_.size());
    if (tam <= 4 * static_cast<int64_t>(tasa_)) return;
    int64_t quitar = tam - 3 * static_cast<int64_t>(tasa_);
    // A pending calibration needs every sample from its start (its window,
    // 4.85 s, is longer than what the trim keeps): never trim past it.
    const int64_t s = calibrador_.inicio();
    if (s >= 0) quitar = std::min(quitar, std::max<int64_t>(0, s - voz_base_));
    if (quitar <= 0) return;
    voz_.erase(voz_.begin(), voz_.begin() + static_cast<ptrdiff_t>(quitar));
    voz_base_ += quitar;
}

void Trabajador::redondear16(const float* x, int64_t n) {
    conversion_.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) conversion_[static_cast<size_t>(i)] = a16(x[i]);
}

void Trabajador::escuchar() {
    if (!c_.escucha.load() || c_.toma_activa.load()) {
        escucha_desde_ = -1;
        return;
    }
    if (escucha_desde_ < voz_base_) {
        // (Re)start: frame times count from here.
        escucha_desde_ = capturadas_;
        detector_escucha_ = std::make_unique<DetectorTono>(tasa_, kUmbralNivel);
    }
    if (escucha_desde_ >= capturadas_) return;
    const int64_t n = capturadas_ - escucha_desde_;
    redondear16(voz_.data() + (escucha_desde_ - voz_base_), n);
    tramas_nuevas_.clear();
    detector_escucha_->analizar(conversion_.data(), static_cast<size_t>(n), tramas_nuevas_);
    escucha_desde_ = capturadas_;
    if (tramas_nuevas_.empty()) return;
    std::lock_guard<std::mutex> l(cola_.bloqueo());
    for (const TramaTono& f : tramas_nuevas_) {
        TramaCola q;
        q.tiempo = f.tiempo;
        q.midi = f.midi;
        q.rms = f.rms;
        q.sonora = f.sonora;
        cola_.encolar(q);
    }
}

void Trabajador::preparar_toma(int64_t inicio) {
    {
        std::lock_guard<std::mutex> l(m_referencia_);
        inicio_cancion_s_ = c_.toma_inicio_s.load();
        tempo_toma_ = c_.toma_tempo.load();
        transposicion_toma_ = c_.toma_transposicion.load();
        puntuado_hasta_ = inicio;
        if (voz_base_ > inicio) {
            // The take's first samples are gone already (worker stalled).
            inicio_cancion_s_ += static_cast<double>(voz_base_ - inicio) / tasa_ * tempo_toma_;
            puntuado_hasta_ = voz_base_;
        }
        puntuador_ = crear_puntuador(ref_notas_, ref_frases_, dificultad_,
                                     static_cast<float>(transposicion_toma_));
        dificultad_toma_ = dificultad_;
        ruta_toma_ = ruta_wav_;
    }
    detector_ = std::make_unique<DetectorTono>(tasa_, kUmbralNivel);
    if (!ruta_toma_.empty() && !wav_.abrir(ruta_toma_, tasa_)) {
        fallo("no se puede escribir la toma: " + ruta_toma_);
    }
    {
        std::lock_guard<std::mutex> l(cola_.bloqueo());
        cola_.vaciar();
    }
    c_.toma_activa.store(true);
}

void Trabajador::avanzar_toma(int64_t limite) {
    const int64_t b = std::min(capturadas_, limite);
    if (puntuado_hasta_ < voz_base_) puntuado_hasta_ = voz_base_;  // dropped samples are skipped
    if (puntuado_hasta_ >= b) return;
    const int64_t n = b - puntuado_hasta_;
    const float* x = voz_.data() + (puntuado_hasta_ - voz_base_);
    redondear16(x, n);
    if (wav_.abierto()) wav_.escribir(x, static_cast<size_t>(n));
    tramas_nuevas_.clear();
    detector_->analizar(conversion_.data(), static_cast<size_t>(n), tramas_nuevas_);
    puntuado_hasta_ = b;
    if (tramas_nuevas_.empty()) return;
    std::lock_guard<std::mutex> lr(m_referencia_);
    std::lock_guard<std::mutex> lt(cola_.bloqueo());
    for (const TramaTono& f : tramas_nuevas_) {
        TramaTono cancion = f;
        cancion.tiempo = f.tiempo * tempo_toma_ + inicio_cancion_s_;
        const VeredictoTrama v = puntuador_->puntuar_trama(cancion);
        TramaCola q;
        q.tiempo = cancion.tiempo;
        q.midi = f.midi;
        q.rms = f.rms;
        q.sonora = f.sonora;
        q.nota = v.nota;
        q.afinada = v.afinada;
        q.cents = v.cents;
        cola_.encolar(q);
    }
}

void Trabajador::cerrar_toma() {
    if (!c_.toma_activa.load()) return;
    if (wav_.abierto()) {
        const bool escrita = wav_.cerrar() == 0;
        if (!escrita) fallo("no se puede escribir la toma: " + ruta_toma_);
        DatosToma d;
        d.tasa = tasa_;
        d.inicio_cancion_s = inicio_cancion_s_;
        d.tempo = tempo_toma_;
        d.transposicion = transposicion_toma_;
        d.dificultad = dificultad_toma_;
        d.latencia_s = c_.latencia.load();
        if (!escribir_sidecar(ruta_toma_, d)) {
            fallo("no se puede escribir la toma: " + ruta_sidecar(ruta_toma_));
        }
    }
    c_.toma_activa.exchange(false);
}

}  // namespace vn
