// The binding to the native audio core: one engine handle and the static,
// handle-less operations.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "nucleo/efectos.h"
#include "nucleo/error_nucleo.h"
#include "nucleo/funciones.h"
#include "nucleo/motor_nucleo.h"
#include "nucleo/resultado.h"
#include "nucleo/trama.h"
#include "paquete/melodia.h"
#include "velisto_nucleo.h"

// What `Nucleo::calibrarEstado` answers.
struct EstadoCalibracion {
    int estado = -2;        // -2 never started, 0 running, 1 reliable, -1 failed
    double latencia = 0;    // seconds
    double dispersion = 0;  // milliseconds
};

// One engine of the core. Every method runs on the user-interface thread and
// calls the core synchronously, except `exportarToma`, which uses no engine and
// may run on a background worker. After `destruir` the handle is null: every
// later call still goes to the core, which ignores a null handle, so a ticker
// or receiver that outlives the shut-down can never touch a freed engine.
class Nucleo final : public MotorNucleo {
  public:
    // Samples per external-microphone chunk and frames per read; the two native
    // buffers are sized to them once, when the engine is made.
    static constexpr int kMuestrasMicro = 4800;
    static constexpr int kTramasLectura = 512;

    // The calling thread's table of bound functions, made (and the library
    // opened) on first use. Throws ErrorCargaNucleo when the library is missing.
    static Funciones& f();
    // The library beside the running executable when it lies there, else the
    // bare file name for the platform's library search.
    static QString rutaDll();

    static QString version();
    // Length of an audio file in seconds; none unless the core answers more
    // than 0 (an unreadable file, 0, a negative value or NaN).
    static std::optional<double> duracionArchivo(const QString& ruta);
    // Makes the engine at 48000 Hz and starts it. `nulo` selects the core's null
    // audio back end, which only tests choose. A failed start inside the core
    // still gives an engine (that does not play); a null handle throws
    // ErrorNucleo with the localised "could not open audio" text.
    static std::unique_ptr<Nucleo> crear(bool nulo = false);
    // A binding with no engine behind it (a null handle from the start): what
    // the environment answers after its shut-down, so that late callers reach
    // nothing.
    static std::unique_ptr<Nucleo> sinMotor();
    // The core's default effect set (what a take's effects start from). Any
    // thread; throws ErrorCargaNucleo when the library is missing.
    static Efectos efectosDefecto();
    // Renders a take with effects and stems into a 16-bit WAV mix. Uses no
    // engine; runs on the caller's thread (a background worker of the singing
    // feature) and throws ErrorNucleo with that thread's export error text.
    // Missing stem paths (list too short, or none) pass as null pointers,
    // missing gains as 0.
    static void exportarToma(const Efectos& efectos, const std::vector<double>& ganancias,
                             const std::vector<NotaRef>& notas,
                             const std::vector<std::optional<QString>>& rutasPistas,
                             const QString& rutaToma, const QString& rutaSalida, double inicio,
                             double tempo, double transposicion);

    // Destroys the engine if `destruir` was not called.
    ~Nucleo() override;
    Nucleo(const Nucleo&) = delete;
    Nucleo& operator=(const Nucleo&) = delete;

    // Stops and frees the engine; the handle becomes null. Calling it again is
    // harmless.
    void destruir();
    bool destruido() const { return manejador_ == nullptr; }

    // The engine's last-error text, copied at once.
    QString ultimoError() const override;

    void cargarPista(int pista, const QString& ruta) override;  // throws ErrorNucleo
    void cerrarPista(int pista) override;
    void reproducir() override;
    void pausar() override;
    bool reproduciendo() const override;
    void buscar(double segundos) override;
    double posicion() const override;
    double duracion() const override;

    void ganancia(int pista, double valor) override;
    void retorno(double nivel) override;
    void tono(double semitonos) override;
    void tempo(double factor) override;
    void formantes() override;  // always on
    void latencia(double segundos) override;

    bool calibrarIniciar();
    EstadoCalibracion calibrarEstado();

    void referencia(const std::vector<NotaRef>& notas,
                    const std::vector<FraseRef>& frases) override;  // throws ErrorNucleo
    // A null path records no file.
    void tomaIniciar(int dificultad,
                     const std::optional<QString>& ruta) override;  // throws ErrorNucleo
    void tomaParar() override;
    bool tomaActiva() const override;

    void escucha(bool activo) override;
    void eco(bool activo) override;
    void microExterno(bool activo) override;
    // Signed 16-bit little-endian mono samples at the engine rate; a trailing
    // odd byte is ignored. Samples that do not fit the core's ring are lost.
    void escribirMicroExterno(QByteArrayView bytes) override;

    // Every queued analysis frame, oldest first.
    std::vector<Trama> leerTramas() override;
    // The running or last take's result with at most `maxFrases` phrase
    // results (512 for a finished take, 1 for the running total); zeros and
    // no phrases before the first take.
    Resultado resultado(int maxFrases = 512) override;

  private:
    explicit Nucleo(Manejador* manejador);

    Manejador* manejador_;
    // Allocated zero-filled once with the engine and kept as long as it, so
    // that the per-frame reads and the receiver's writes never allocate.
    std::unique_ptr<float[]> bufMicro_;
    std::unique_ptr<VnTrama[]> bufTramas_;
};
