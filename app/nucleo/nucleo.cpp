/*
 * Turns method calls into calls on the core's C functions, converting Qt strings, vectors and
 * flags into plain C arguments and the answers back into application types. Calls reach the core
 * through f(), the calling thread's table, and enlazar, which looks an export up on its first use
 * and can throw ErrorCargaNucleo at that moment. crear obtains the engine handle, the engine
 * methods pass it on, and destruir gives it back once. Where a nonzero code becomes an
 * ErrorNucleo, the error text is read straight after the failing call. exportarToma needs no
 * handle and works from its arguments and the thread's table.
 */
#include "nucleo/nucleo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "comun/carpetas.h"
#include "l10n/idioma.h"

namespace {

#if defined(_WIN32)
constexpr const char* kArchivoDll = "libvelisto_nucleo.dll";
#elif defined(__APPLE__)
constexpr const char* kArchivoDll = "libvelisto_nucleo.dylib";
#else
constexpr const char* kArchivoDll = "libvelisto_nucleo.so";
#endif

// Texts passed to the core live for the one call, zero-terminated UTF-8.
QByteArray utf8(const QString& texto) {
    // The returned array owns the bytes, so callers keep it in a local variable until the core
    // call has returned; a pointer taken from a temporary in an earlier statement would dangle.
    return texto.toUtf8();
}

// Reference notes as the core's records; room for at least one record so that
// the pointer is never null even for an empty melody (the count says 0).
std::vector<VnNota> notasVn(const std::vector<NotaRef>& notas) {
    std::vector<VnNota> vn(std::max<size_t>(notas.size(), 1), VnNota{});
    for (size_t i = 0; i < notas.size(); ++i) {
        vn[i].inicio = notas[i].inicio;
        vn[i].fin = notas[i].fin;
        vn[i].midi = static_cast<float>(notas[i].midi);
        vn[i].dorada = notas[i].dorada ? 1 : 0;
        vn[i].confianza = static_cast<float>(notas[i].confianza);
    }
    return vn;
}

// Clamps before narrowing, because a larger size could turn negative in the cast: 3000000000 is
// passed as 2147483647.
int32_t cuenta(size_t n) {
    return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
}

}  // namespace

Funciones& Nucleo::f() {
    // One table per thread: the export worker binds the library by itself and
    // reads its own per-thread error text from the core.
    thread_local std::unique_ptr<Funciones> tabla;
    // If opening the library throws, the pointer stays empty and the next call on this thread
    // tries again.
    if (!tabla) tabla = std::make_unique<Funciones>(rutaDll());
    return *tabla;
}

QString Nucleo::rutaDll() {
    const QString carpeta = carpetaEjecutable();
    if (!carpeta.isEmpty()) {
        const QString junto = carpeta + QLatin1Char('/') + QLatin1String(kArchivoDll);
        // Existence is the sole test here. A file that lies beside the executable but does not
        // load makes the Funciones constructor throw; there is no second attempt with the bare
        // name.
        if (QFileInfo::exists(junto)) return junto;
    }
    return QLatin1String(kArchivoDll);
}

QString Nucleo::version() {
    const char* texto = f().enlazar(&Funciones::version, "vn_version")();
    return QString::fromUtf8(texto ? texto : "");
}

std::optional<double> Nucleo::duracionArchivo(const QString& ruta) {
    const QByteArray r = utf8(ruta);
    const double s = f().enlazar(&Funciones::duracionArchivo, "vn_duracion_archivo")(r.constData());
    // NaN needs its own test, since NaN <= 0 is false and would let it through as a length.
    if (std::isnan(s) || s <= 0) return std::nullopt;
    return s;
}

std::unique_ptr<Nucleo> Nucleo::crear(bool nulo) {
    Manejador* m = f().enlazar(&Funciones::crear, "vn_crear")(48000, nulo ? 1 : 0);
    if (!m) throw ErrorNucleo(l10n::tr().noPudoAbrirAudio());
    // The constructor is private, so std::make_unique cannot reach it. From here the returned
    // object owns the handle and its destructor releases it.
    return std::unique_ptr<Nucleo>(new Nucleo(m));
}

std::unique_ptr<Nucleo> Nucleo::sinMotor() {
    return std::unique_ptr<Nucleo>(new Nucleo(nullptr));
}

// The trailing parentheses zero-fill both buffers. They are made even for a null handle, so the
// methods that use them need no check of their own.
Nucleo::Nucleo(Manejador* manejador)
    : manejador_(manejador),
      bufMicro_(new float[kMuestrasMicro]()),
      bufTramas_(new VnTrama[kTramasLectura]()) {}

Nucleo::~Nucleo() {
    try {
        destruir();
    } catch (...) {
        // The table was made when the engine was, so this cannot fail in
        // practice; a destructor must not throw all the same.
    }
}

void Nucleo::destruir() {
    // A second call, or the destructor after an explicit destruir, ends here, so the core gets
    // each handle back at most once.
    if (!manejador_) return;
    Manejador* m = manejador_;
    // Null first: whatever runs after this point (a late ticker, the
    // receiver) passes a null handle, which the core ignores.
    manejador_ = nullptr;
    f().enlazar(&Funciones::destruir, "vn_destruir")(m);
}

QString Nucleo::ultimoError() const {
    // With a null handle the core would answer the thread's export text,
    // which is not this engine's.
    if (!manejador_) return {};
    const char* texto = f().enlazar(&Funciones::ultimoError, "vn_ultimo_error")(manejador_);
    return QString::fromUtf8(texto ? texto : "");
}

void Nucleo::cargarPista(int pista, const QString& ruta) {
    const QByteArray r = utf8(ruta);
    // r is a named local because the core receives a bare pointer into it. On failure the text is
    // fetched before any other call on this engine; after destruir it would be empty, as
    // ultimoError answers nothing for a null handle.
    if (f().enlazar(&Funciones::cargarPista, "vn_cargar_pista")(manejador_, pista, r.constData()) !=
        0) {
        throw ErrorNucleo(ultimoError());
    }
}

void Nucleo::cerrarPista(int pista) {
    f().enlazar(&Funciones::cerrarPista, "vn_cerrar_pista")(manejador_, pista);
}

void Nucleo::reproducir() {
    f().enlazar(&Funciones::reproducir, "vn_reproducir")(manejador_);
}

void Nucleo::pausar() {
    f().enlazar(&Funciones::pausar, "vn_pausar")(manejador_);
}

bool Nucleo::reproduciendo() const {
    return f().enlazar(&Funciones::reproduciendo, "vn_reproduciendo")(manejador_) != 0;
}

void Nucleo::buscar(double segundos) {
    f().enlazar(&Funciones::buscar, "vn_buscar")(manejador_, segundos);
}

double Nucleo::posicion() const {
    return f().enlazar(&Funciones::posicion, "vn_posicion")(manejador_);
}

double Nucleo::duracion() const {
    return f().enlazar(&Funciones::duracion, "vn_duracion")(manejador_);
}

void Nucleo::ganancia(int pista, double valor) {
    f().enlazar(&Funciones::fijarGanancia, "vn_fijar_ganancia")(manejador_, pista,
                                                                static_cast<float>(valor));
}

void Nucleo::retorno(double nivel) {
    f().enlazar(&Funciones::fijarRetorno, "vn_fijar_retorno")(manejador_,
                                                              static_cast<float>(nivel));
}

void Nucleo::tono(double semitonos) {
    f().enlazar(&Funciones::fijarTono, "vn_fijar_tono")(manejador_, static_cast<float>(semitonos));
}

void Nucleo::tempo(double factor) {
    f().enlazar(&Funciones::fijarTempo, "vn_fijar_tempo")(manejador_, static_cast<float>(factor));
}

void Nucleo::formantes() {
    f().enlazar(&Funciones::fijarFormantes, "vn_fijar_formantes")(manejador_, 1);
}

void Nucleo::latencia(double segundos) {
    f().enlazar(&Funciones::fijarLatencia, "vn_fijar_latencia")(manejador_, segundos);
}

bool Nucleo::calibrarIniciar() {
    return f().enlazar(&Funciones::calibrarIniciar, "vn_calibrar_iniciar")(manejador_) == 0;
}

// The two outputs start at 0, so they read as 0 if the core leaves them unwritten. The state code
// is passed on as it comes; Calibracion::sondear keeps polling while it is 0, and takes 1 as a
// result and any other value as a failure.
EstadoCalibracion Nucleo::calibrarEstado() {
    double latencia = 0;
    double dispersion = 0;
    EstadoCalibracion e;
    e.estado = f().enlazar(&Funciones::calibrarEstado, "vn_calibrar_estado")(manejador_, &latencia,
                                                                             &dispersion);
    e.latencia = latencia;
    e.dispersion = dispersion;
    return e;
}

void Nucleo::referencia(const std::vector<NotaRef>& notas, const std::vector<FraseRef>& frases) {
    const std::vector<VnNota> vn = notasVn(notas);
    // As in notasVn, one spare zeroed record keeps the pointer usable for an empty list while the
    // count passed is 0. Both arrays are freed when this method returns.
    std::vector<VnFrase> vf(std::max<size_t>(frases.size(), 1), VnFrase{});
    for (size_t i = 0; i < frases.size(); ++i) vf[i] = VnFrase{frases[i].inicio, frases[i].fin};
    if (f().enlazar(&Funciones::referencia, "vn_referencia")(
            manejador_, vn.data(), cuenta(notas.size()), vf.data(), cuenta(frases.size())) != 0) {
        throw ErrorNucleo(ultimoError());
    }
}

void Nucleo::tomaIniciar(int dificultad, const std::optional<QString>& ruta) {
    // r must outlive the call because the pointer is taken from it. A present but empty path still
    // gives a non-null pointer to a zero-length text; just an absent one gives null, which means
    // no recording.
    const QByteArray r = ruta ? utf8(*ruta) : QByteArray();
    if (f().enlazar(&Funciones::tomaIniciar, "vn_toma_iniciar")(
            manejador_, dificultad, ruta ? r.constData() : nullptr) != 0) {
        throw ErrorNucleo(ultimoError());
    }
}

void Nucleo::tomaParar() {
    f().enlazar(&Funciones::tomaParar, "vn_toma_parar")(manejador_);
}

bool Nucleo::tomaActiva() const {
    return f().enlazar(&Funciones::tomaActiva, "vn_toma_activa")(manejador_) != 0;
}

void Nucleo::escucha(bool activo) {
    f().enlazar(&Funciones::escucha, "vn_escucha")(manejador_, activo ? 1 : 0);
}

void Nucleo::eco(bool activo) {
    f().enlazar(&Funciones::eco, "vn_eco")(manejador_, activo ? 1 : 0);
}

void Nucleo::microExterno(bool activo) {
    f().enlazar(&Funciones::microExterno, "vn_micro_externo")(manejador_, activo ? 1 : 0);
}

void Nucleo::escribirMicroExterno(QByteArrayView bytes) {
    auto escribir = f().enlazar(&Funciones::microExternoEscribir, "vn_micro_externo_escribir");
    // Integer division drops a trailing odd byte: 9601 bytes give 4800 samples.
    const qsizetype muestras = bytes.size() / 2;
    const char* p = bytes.data();
    for (qsizetype hecho = 0; hecho < muestras;) {
        // Cuts the input to the buffer's size: 10000 samples go out as 4800, 4800 and 400.
        const int trozo = static_cast<int>(std::min<qsizetype>(muestras - hecho, kMuestrasMicro));
        for (int k = 0; k < trozo; ++k) {
            // Reads through a byte pointer, so the data may start at an odd address and the host's
            // byte order does not matter. The division maps -32768 to -1.0 and 32767 to just under
            // 1.0.
            const qint16 v = qFromLittleEndian<qint16>(p + 2 * (hecho + k));
            bufMicro_[k] = static_cast<float>(v) / 32768.0f;
        }
        // What the core could not take is lost: the phone's stream is live.
        escribir(manejador_, bufMicro_.get(), trozo);
        // Advances by the whole chunk whatever the core accepted, which also guarantees that the
        // loop ends.
        hecho += trozo;
    }
}

std::vector<Trama> Nucleo::leerTramas() {
    auto leer = f().enlazar(&Funciones::leerTramas, "vn_leer_tramas");
    std::vector<Trama> tramas;
    // Reads until a batch comes back short. With 1100 frames queued the reads give 512, 512 and
    // 76; with exactly 512, a second read giving 0 ends the loop. A negative answer is clamped to
    // no frames and ends it too.
    for (;;) {
        const int n = leer(manejador_, bufTramas_.get(), kTramasLectura);
        const int k = std::clamp(n, 0, kTramasLectura);
        for (int i = 0; i < k; ++i) {
            // Each record is copied out before the next read reuses the same buffer.
            const VnTrama& t = bufTramas_[i];
            tramas.push_back(Trama{t.tiempo, t.midi, t.sonora != 0, t.afinada != 0, t.nota});
        }
        if (n != kTramasLectura) break;
    }
    return tramas;
}

Resultado Nucleo::resultado(int maxFrases) {
    // A negative limit counts as 0. The array below still gets one record so that its pointer is
    // valid, but the core is told the real capacity.
    const int capacidad = std::max(maxFrases, 0);
    VnResultado vr{};
    std::vector<VnFraseRes> vf(std::max(capacidad, 1), VnFraseRes{});
    const int n = f().enlazar(&Funciones::resultadoToma, "vn_resultado_toma")(manejador_, &vr,
                                                                              vf.data(), capacidad);
    Resultado r;
    if (n < 0) return r;  // no take set up yet: zeros, no phrases
    r.total = vr.total;
    r.afinacion = vr.afinacion;
    r.ritmo = vr.ritmo;
    r.notasLargas = vr.notas_largas;
    // The answer may exceed the room given, so it is cut to what the array holds: an answer of 20
    // with a capacity of 1 reads one phrase. The totals and registers are copied whatever the
    // limit, which is why a caller can ask for few phrases and still get them.
    const int leidas = std::min(n, capacidad);
    r.frases.reserve(leidas);
    for (int i = 0; i < leidas; ++i) {
        r.frases.push_back(
            ResultadoFrase{vf[i].inicio, vf[i].fin, vf[i].valor, vf[i].estrellas, vf[i].puntos});
    }
    for (int i = 0; i < 3; ++i) {
        r.registros[i] =
            Registro{vr.registros[i].cents, vr.registros[i].afinado, vr.registros[i].cuenta};
    }
    return r;
}

Efectos Nucleo::efectosDefecto() {
    VnEfectos v{};
    f().enlazar(&Funciones::efectosDefecto, "vn_efectos_defecto")(&v);
    Efectos e;
    e.correccion = v.correccion;
    e.nivelador = v.nivelador != 0;
    e.eco = v.eco_mezcla;
    e.reverb = v.reverb_mezcla;
    e.armonia = v.armonia;
    e.voces = v.voces;
    return e;
}

void Nucleo::exportarToma(const Efectos& efectos, const std::vector<double>& ganancias,
                          const std::vector<NotaRef>& notas,
                          const std::vector<std::optional<QString>>& rutasPistas,
                          const QString& rutaToma, const QString& rutaSalida, double inicio,
                          double tempo, double transposicion) {
    // The calling thread's table is fetched once, so the export and the error read below use the
    // same thread's bindings.
    Funciones& tabla = f();
    auto exportar = tabla.enlazar(&Funciones::exportarToma, "vn_exportar_toma");
    auto ultimoError = tabla.enlazar(&Funciones::ultimoError, "vn_ultimo_error");

    // The core's defaults, with the values of the controls taken from the set.
    VnEfectos vfx{};
    // Must run before the assignments that follow, since it fills the whole record; fields with no
    // counterpart in Efectos keep the core's values.
    tabla.enlazar(&Funciones::efectosDefecto, "vn_efectos_defecto")(&vfx);
    vfx.correccion = static_cast<float>(efectos.correccion);
    vfx.nivelador = efectos.nivelador ? 1 : 0;
    vfx.eco_mezcla = static_cast<float>(efectos.eco);
    vfx.reverb_mezcla = static_cast<float>(efectos.reverb);
    vfx.armonia = static_cast<float>(efectos.armonia);
    vfx.voces = efectos.voces;

    const std::vector<VnNota> vn = notasVn(notas);
    // rutas owns the path bytes and punteros points into them, so both must live until exportar
    // returns. A list with one path leaves the pointers at 1 and 2 null; entries beyond the third
    // are ignored.
    std::array<QByteArray, 3> rutas;
    std::array<const char*, 3> punteros{nullptr, nullptr, nullptr};
    std::array<float, 3> g{0, 0, 0};
    for (size_t i = 0; i < 3; ++i) {
        if (i < rutasPistas.size() && rutasPistas[i]) {
            rutas[i] = utf8(*rutasPistas[i]);
            punteros[i] = rutas[i].constData();
        }
        // Gains are filled independently of paths, so a stem without a path may still carry one.
        if (i < ganancias.size()) g[i] = static_cast<float>(ganancias[i]);
    }
    const QByteArray toma = utf8(rutaToma);
    const QByteArray salida = utf8(rutaSalida);
    const int rc = exportar(toma.constData(), inicio, tempo, static_cast<float>(transposicion),
                            &vfx, vn.data(), cuenta(notas.size()), punteros.data(), g.data(), 1.0f,
                            0, 16, salida.constData());
    if (rc != 0) {
        // The core keeps the export's failure per thread: read it here, on
        // the exporting thread, before anything else exports.
        const char* texto = ultimoError(nullptr);
        throw ErrorNucleo(QString::fromUtf8(texto ? texto : ""));
    }
}
