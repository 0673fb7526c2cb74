#include "motor/motor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "toma/trabajador.h"

namespace vn {

namespace {

// A calibration on a device that keeps real time ends within its 4.85 s of
// clicks and the analysis; one still going after this long never will (the
// device stopped calling back), and fails.
constexpr auto kPlazoCalibracion = std::chrono::seconds(25);

int32_t tasa_valida(int32_t tasa) {
    return tasa > 0 ? tasa : 48000;
}

}  // namespace

Motor::Motor(int32_t tasa, bool nulo, std::unique_ptr<Dispositivo> dispositivo)
    : tasa_(tasa_valida(tasa)),
      sin_dispositivo_(nulo),
      dispositivo_(std::move(dispositivo)),
      almacen_(tasa_, 2.0),
      adelanto_(tasa_, c_, almacen_, ganancias_),
      calibrador_(tasa_) {
    ganancias_.reiniciar();
    // The stage starts with formants off; the engine's switch starts on and
    // the first chunk applies it (a discontinuity nobody can be taking yet).
    izquierda_.assign(kBloqueMax, 0.0f);
    derecha_.assign(kBloqueMax, 0.0f);
    trabajador_ = std::make_unique<Trabajador>(tasa_, c_, calibrador_);
}

Motor::~Motor() {
    // The worker first (it ends within one cycle), so that nothing reads
    // the take ring while the device stops calling back and the audio
    // system goes. The song's chunks stop being made only then, the
    // callback being their reader.
    if (trabajador_en_marcha_) trabajador_->detener();
    if (dispositivo_) {
        dispositivo_->cerrar();
        dispositivo_.reset();
    }
    adelanto_.detener();
    // A running take's recording is closed with the worker, without a
    // sidecar; the rings and the rest go after it.
    trabajador_.reset();
    anillo_toma_.reset();
    anillo_externo_.reset();
    anillo_derivacion_.reset();
}

bool Motor::iniciar() {
    // The take ring is the one buffer a take cannot do without.
    try {
        anillo_toma_ = std::make_unique<AnilloSpsc<float>>(static_cast<size_t>(4) * tasa_, 2);
    } catch (const std::bad_alloc&) {
        fallar("no se pudo crear el buffer del micro");
        return false;
    }
    // The external input and the tap: without them those features do nothing.
    try {
        anillo_externo_ = std::make_unique<AnilloSpsc<float>>(static_cast<size_t>(tasa_), 1);
    } catch (const std::bad_alloc&) {
    }
    try {
        anillo_derivacion_ = std::make_unique<AnilloSpsc<float>>(static_cast<size_t>(tasa_), 1);
    } catch (const std::bad_alloc&) {
    }
    bloque_externo_.assign(kBloqueMax, 0.0f);

    if (!dispositivo_) dispositivo_ = crear_dispositivo(sin_dispositivo_);
    contexto_ = dispositivo_->iniciar();
    if (!contexto_) {
        fallar("no se pudo iniciar el audio del sistema");
        return false;
    }
    // The stream: duplex, else output only.
    ConfigDispositivo config;
    config.tasa = tasa_;
    config.periodo = tasa_ / 100;
    config.retorno = &Motor::retorno;
    config.usuario = this;
    config.realineos = &c_.realineos;
    config.realineado = &c_.realineado;
    if (dispositivo_->abrir(config, true)) {
        abierto_ = duplex_ = true;
    } else if (dispositivo_->abrir(config, false)) {
        abierto_ = true;
        fallar("sin micro: solo reproducción");
    } else {
        fallar("no se pudo abrir la salida de audio");
        return false;
    }
    if (dispositivo_->tiempo_real()) trabajador_->con_plazo_calibracion(kPlazoCalibracion);
    trabajador_->arrancar(anillo_toma_.get());
    trabajador_en_marcha_ = true;
    // On a device that keeps real time the song's chunks are made ahead on
    // their own thread, one period each; should that thread not start, the
    // callback makes them itself.
    if (dispositivo_->tiempo_real()) adelanto_.arrancar(config.periodo);
    if (!dispositivo_->arrancar()) {
        fallar("no se pudo arrancar el audio");
        return false;
    }
    return true;
}

const std::string& Motor::error() {
    trabajador_->tomar_error(error_, orden_error_);
    return error_;
}

void Motor::fallar(const std::string& texto) {
    error_ = texto;
    orden_error_ = c_.orden_errores.fetch_add(1) + 1;
}

bool Motor::cargar_pista(int32_t pista, const std::string& ruta) {
    if (pista < 0 || pista > 2) return false;
    std::string texto;
    if (almacen_.cargar(pista, ruta, texto)) return true;
    // A load refused for its slot number sets no text.
    if (!texto.empty()) fallar(texto);
    return false;
}

void Motor::cerrar_pista(int32_t pista) {
    if (pista >= 0 && pista <= 2) almacen_.cerrar(pista);
}

void Motor::buscar(double segundos) {
    // Negative and NaN count as 0; a target past the end of the loaded song
    // is its end (infinity included). Without a song the cap keeps the frame
    // count from overflowing.
    if (!(segundos > 0.0)) segundos = 0.0;
    const int64_t largo = almacen_.duracion();
    segundos = std::min(segundos, largo > 0 ? static_cast<double>(largo) / tasa_ : 1.0e9);
    c_.busqueda.store(static_cast<int64_t>(segundos * tasa_));
    c_.posicion.store(segundos);
}

double Motor::duracion() const {
    return static_cast<double>(almacen_.duracion()) / tasa_;
}

void Motor::fijar_retorno(float nivel) {
    c_.retorno.store(std::isnan(nivel) ? 0.0f : std::clamp(nivel, 0.0f, 2.0f));
}

// Non-finite values would make every block "changed" (NaN compares unequal
// to itself) and so a discontinuity; they count as the neutral value. A
// change is counted after it is stored, and only when the value differs:
// the count drops the song made ahead of it.
void Motor::fijar_tono(float semitonos) {
    const float v = std::isfinite(semitonos) ? semitonos : 0.0f;
    if (c_.tono.exchange(v) != v) c_.serie_etapa.fetch_add(1);
}

void Motor::fijar_tempo(float factor) {
    const float v = std::isfinite(factor) ? factor : 1.0f;
    if (c_.tempo.exchange(v) != v) c_.serie_etapa.fetch_add(1);
}

void Motor::fijar_formantes(bool activo) {
    if (c_.formantes.exchange(activo) != activo) c_.serie_etapa.fetch_add(1);
}

void Motor::fijar_ganancia(int32_t pista, float ganancia) {
    if (pista < 0 || pista >= GananciasPistas::kPistas) return;
    const float antes = ganancias_.ganancia(pista);
    ganancias_.fijar(pista, ganancia);
    if (ganancias_.ganancia(pista) != antes) c_.serie_mezcla.fetch_add(1);
}

void Motor::fijar_latencia(double segundos) {
    c_.latencia.store(std::isfinite(segundos) && segundos > 0.0 ? segundos : 0.0);
}

bool Motor::calibrar_iniciar() {
    if (!abierto_ || !duplex_) {
        fallar("no hay micro para calibrar");
        return false;
    }
    calibrador_.solicitar();
    trabajador_->despertar();
    return true;
}

void Motor::micro_externo(bool activo) {
    c_.micro_externo.store(activo && anillo_externo_ != nullptr);
    c_.externo_cebado.store(false);
}

int32_t Motor::micro_externo_escribir(const float* muestras, int32_t cuenta) {
    if (muestras == nullptr || cuenta <= 0 || !anillo_externo_) return 0;
    return static_cast<int32_t>(anillo_externo_->escribir(muestras, static_cast<size_t>(cuenta)));
}

void Motor::derivacion(bool activo) {
    if (activo) {
        if (!anillo_derivacion_) return;
        anillo_derivacion_->vaciar();
    }
    c_.derivacion.store(activo);
}

int32_t Motor::leer_derivacion(float* muestras, int32_t cuenta) {
    if (muestras == nullptr || cuenta <= 0 || !anillo_derivacion_) return 0;
    return static_cast<int32_t>(anillo_derivacion_->leer(muestras, static_cast<size_t>(cuenta)));
}

// ---------------------------------------------------------------------------
// Device thread

void Motor::retorno(void* usuario, float* salida, const float* entrada, int32_t tramas) {
    auto* m = static_cast<Motor*>(usuario);
    int32_t hecho = 0;
    while (hecho < tramas) {
        const int32_t n = std::min(kBloqueMax, tramas - hecho);
        m->procesar_bloque(salida + 2 * static_cast<ptrdiff_t>(hecho),
                           entrada ? entrada + hecho : nullptr, n);
        hecho += n;
    }
}

void Motor::leer_externo(int32_t n) {
    AnilloSpsc<float>& anillo = *anillo_externo_;
    const int64_t s = static_cast<int64_t>(0.06 * tasa_);
    const int64_t t = static_cast<int64_t>(0.3 * tasa_);
    const int64_t a = static_cast<int64_t>(anillo.disponibles());
    if (a > t) {
        // Too far behind: keep only the newest s frames.
        anillo.saltar(static_cast<size_t>(a - s));
        c_.externo_cebado.store(true);
    } else if (!c_.externo_cebado.load() && a >= s) {
        c_.externo_cebado.store(true);
    }
    int32_t leidas = 0;
    if (c_.externo_cebado.load()) {
        leidas = static_cast<int32_t>(anillo.leer(bloque_externo_.data(), static_cast<size_t>(n)));
        if (leidas < n) {
            // Ran dry: the rest is silence and the input waits to prime again.
            c_.huecos.fetch_add(1);
            c_.externo_cebado.store(false);
        }
    }
    std::fill(bloque_externo_.begin() + leidas, bloque_externo_.begin() + n, 0.0f);
}

void Motor::escribir_toma(const float* micro, int32_t n) {
    AnilloSpsc<float>& anillo = *anillo_toma_;
    // Frames dropped earlier are owed as zeros first, so that the worker's
    // sample index keeps matching the device frame it was captured at.
    while (deuda_ > 0) {
        float* zona = nullptr;
        const size_t k = anillo.adquirir_escritura(zona, static_cast<size_t>(deuda_));
        if (k == 0) break;
        std::memset(zona, 0, k * 2 * sizeof(float));
        anillo.confirmar_escritura(k);
        deuda_ -= static_cast<int64_t>(k);
    }
    int32_t hechas = 0;
    if (deuda_ == 0) {
        while (hechas < n) {
            float* zona = nullptr;
            const size_t k = anillo.adquirir_escritura(zona, static_cast<size_t>(n - hechas));
            if (k == 0) break;
            for (size_t i = 0; i < k; ++i) {
                const size_t j = static_cast<size_t>(hechas) + i;
                zona[2 * i] = micro ? micro[j] : 0.0f;
                zona[2 * i + 1] = (izquierda_[j] + derecha_[j]) * 0.5f;
            }
            anillo.confirmar_escritura(k);
            hechas += static_cast<int32_t>(k);
        }
    }
    if (hechas < n) {
        // The worker is behind: the rest of the block is lost (and owed).
        deuda_ += n - hechas;
        c_.perdidas.fetch_add(n - hechas);
        c_.desborde.store(true);
    }
}

void Motor::derivar(const float* entrada, int32_t n) {
    // The raw device microphone, before the external input can replace it;
    // one contiguous write, and what does not fit is dropped.
    if (!entrada || !anillo_derivacion_ || !c_.derivacion.load()) return;
    float* zona = nullptr;
    const size_t k = anillo_derivacion_->adquirir_escritura(zona, static_cast<size_t>(n));
    if (k > 0) {
        std::memcpy(zona, entrada, k * sizeof(float));
        anillo_derivacion_->confirmar_escritura(k);
    }
}

const float* Motor::elegir_micro(const float* entrada, int32_t n) {
    if (!anillo_externo_ || !c_.micro_externo.load()) return entrada;
    leer_externo(n);
    return bloque_externo_.data();
}

bool Motor::atender_peticiones() {
    bool corte = false;
    // A seek moves the song at once: what was made ahead of it is dropped.
    const int64_t busqueda = c_.busqueda.exchange(-1);
    if (busqueda >= 0) {
        adelanto_.pedir_busqueda(busqueda);
        corte = true;
    }
    // Without a thread of its own the stage's requests are taken here, in
    // every block, so that a seek moves the stems during a pause too.
    if (!adelanto_.en_hilo()) adelanto_.hacer_en_retorno(0);
    // Starting the clicks silences the song without moving it, so a running
    // take would go on with every later frame offset.
    if (calibrador_.tomar_solicitud(reloj_, inicio_clics_)) corte = true;
    return corte;
}

Motor::Sonado Motor::sonar(int32_t n, bool sonaba, bool suena) {
    Sonado s;
    std::fill_n(izquierda_.begin(), n, 0.0f);
    std::fill_n(derecha_.begin(), n, 0.0f);
    if (Calibrador::sonando(inicio_clics_)) {
        // The clicks replace the song; a pause meanwhile still ends a take.
        calibrador_.clics_bloque(reloj_, inicio_clics_, izquierda_.data(), derecha_.data(), n);
        s.corte = sonaba && !suena;
        return s;
    }
    if (!suena) {
        s.corte = sonaba;  // the pause itself
        return s;
    }
    // Made here when nothing runs ahead, or when what runs ahead is behind.
    // A chunk that was being made when a change came is made again too:
    // the change is heard in this very block.
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        if (vuelta > 0) adelanto_.vigilar_cambios();
        if (adelanto_.listas() < n) adelanto_.hacer_en_retorno(n);
    }
    s.lectura = adelanto_.leer(n, izquierda_.data(), derecha_.data());
    if (!s.lectura.lista) {
        // A stall (the decoder or the stage is behind) plays silence and is
        // a discontinuity: what the singer heard no longer matches the song
        // time. Without a song there is nothing to wait for.
        if (almacen_.duracion() >= 1) {
            c_.atascos.fetch_add(1);
            s.corte = true;
        }
        return s;
    }
    s.corte = s.lectura.corte;
    s.tocado = s.lectura.tocado;
    // The end of the song is heard once the stage has let out its last
    // frame.
    if (s.tocado && s.lectura.largo <= s.lectura.fin) {
        c_.reproduciendo.store(false);
        sonaba_ = false;
        s.acabada = true;
        s.corte = true;
    }
    return s;
}

void Motor::marcar_corte() {
    // The clock before the count: the worker reads the count first. The
    // first cut since the worker last looked, and the first since the take
    // began, are kept.
    c_.corte_reloj.store(reloj_);
    c_.cortes.fetch_add(1);
    int64_t ninguno = -1;
    c_.corte_primero.compare_exchange_strong(ninguno, reloj_);
    if (c_.corte_toma.load() < 0) c_.corte_toma.store(reloj_);
}

void Motor::armar_toma(const Adelanto::Lectura& lectura) {
    // The key and tempo as the stage played them (after its clamps), so
    // that the sidecar and the scoring use what was heard. The take's song
    // time is the block's first output frame, less the singer's round trip
    // scaled to song time.
    const double tempo_toma = lectura.tempo;
    c_.corte_toma.store(-1);
    c_.toma_reloj.store(reloj_);
    c_.toma_inicio_s.store(static_cast<double>(std::max<int64_t>(0, lectura.inicio)) / tasa_ -
                           c_.latencia.load() * tempo_toma);
    c_.toma_tempo.store(tempo_toma);
    c_.toma_transposicion.store(lectura.tono);
    c_.tomas.fetch_add(1);
}

void Motor::mezclar_retorno(const float* micro, int32_t n) {
    const float retorno = c_.retorno.load();
    if (!(retorno > 0.0f) || !micro) return;
    for (int32_t i = 0; i < n; ++i) {
        izquierda_[i] += micro[i] * retorno;
        derecha_[i] += micro[i] * retorno;
    }
}

void Motor::procesar_bloque(float* salida, const float* entrada, int32_t n) {
    n = std::clamp(n, 0, kBloqueMax);
    if (n == 0) return;
    // An armed take and the stage changes asked for before it, read in the
    // order the control thread stores them (a change, then the arm): a take
    // armed after a change begins only on a block made after it.
    const bool armada = c_.armar_toma.load() != 0;
    const uint32_t serie = c_.serie_etapa.load();
    derivar(entrada, n);
    const float* micro = elegir_micro(entrada, n);
    bool corte = atender_peticiones();

    // What was made ahead before a change is dropped, to be made again
    // from the frame this block plays.
    adelanto_.vigilar_cambios();

    const bool suena = c_.reproduciendo.load();
    const bool sonaba = sonaba_;
    sonaba_ = suena;
    const Sonado sonado = sonar(n, sonaba, suena);
    corte = corte || sonado.corte;
    // The position is that of the next frame to be played; it stands still
    // while nothing is read (a pause, a stall, a seek not yet served, whose
    // target the control thread has published).
    if (sonado.lectura.lista) {
        c_.posicion.store(static_cast<double>(std::max<int64_t>(0, sonado.lectura.fin)) / tasa_);
    }
    if (corte) marcar_corte();
    // A take starts at a played block, never at the one where the song
    // ended (it would begin after the last cut and run on in silence), nor
    // on one made before a change it was armed after (that change's cut
    // would end it).
    if (armada && sonado.tocado && !sonado.acabada && adelanto_.al_dia(serie) &&
        c_.armar_toma.exchange(0) != 0)
        armar_toma(sonado.lectura);

    mezclar_retorno(micro, n);
    for (int32_t i = 0; i < n; ++i) {
        salida[2 * i] = izquierda_[i];
        salida[2 * i + 1] = derecha_[i];
    }
    escribir_toma(micro, n);
    reloj_ += n;
}

}  // namespace vn
