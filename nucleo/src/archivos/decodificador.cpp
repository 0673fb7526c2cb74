#include "archivos/decodificador.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "archivos/fuente_audio.h"

namespace vn {

namespace {
constexpr int64_t kTrozo = 4096;  // source frames fed to the converter at a time
}

// Streaming rate conversion of the source with libsoxr. soxr holds back its
// own filter delay, so output frame k belongs to source frame k × origen /
// destino from the last clear on; at the end of the file it must be flushed
// (input null), or the last frames of the file never come out.
class Decodificador::Conversor {
  public:
    Conversor(int32_t origen, int32_t destino) : origen_(origen), destino_(destino) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t calidad = soxr_quality_spec(SOXR_HQ, 0);
        soxr_ = soxr_create(origen, destino, 2, &error, &io, &calidad, nullptr);
        if (error != nullptr) soxr_ = nullptr;
        entrada_.resize(static_cast<size_t>(2 * kTrozo));
    }
    ~Conversor() {
        if (soxr_ != nullptr) soxr_delete(soxr_);
    }
    bool valido() const { return soxr_ != nullptr; }

    void limpiar() {
        soxr_clear(soxr_);
        pendientes_ = 0;
        desde_ = 0;
        vaciado_ = false;
    }

    // Source frame that output frame `trama` belongs to (rounded down).
    int64_t a_origen(int64_t trama) const {
        return static_cast<int64_t>((static_cast<__int128>(trama) * origen_) / destino_);
    }
    // Output frame of source frame `trama` (rounded to nearest).
    int64_t a_destino(int64_t trama) const {
        return static_cast<int64_t>(
            std::llround(static_cast<double>(trama) * destino_ / static_cast<double>(origen_)));
    }

    int64_t leer(FuenteAudio& fuente, float* destino, int64_t tramas) {
        int64_t hechas = 0;
        while (hechas < tramas) {
            if (pendientes_ == 0 && !fin_fuente_) {
                pendientes_ = fuente.leer(entrada_.data(), kTrozo);
                desde_ = 0;
                if (pendientes_ == 0) fin_fuente_ = true;
            }
            size_t usadas = 0, salidas = 0;
            if (pendientes_ > 0) {
                soxr_process(soxr_, entrada_.data() + 2 * desde_, static_cast<size_t>(pendientes_),
                             &usadas, destino + 2 * hechas, static_cast<size_t>(tramas - hechas),
                             &salidas);
                desde_ += static_cast<int64_t>(usadas);
                pendientes_ -= static_cast<int64_t>(usadas);
            } else if (!vaciado_) {
                // End of the source: drain what the filter still holds.
                soxr_process(soxr_, nullptr, 0, nullptr, destino + 2 * hechas,
                             static_cast<size_t>(tramas - hechas), &salidas);
                if (salidas == 0) vaciado_ = true;
            } else {
                break;
            }
            hechas += static_cast<int64_t>(salidas);
        }
        return hechas;
    }

    void reanudar() { fin_fuente_ = false; }

  private:
    int32_t origen_, destino_;
    soxr_t soxr_ = nullptr;
    std::vector<float> entrada_;
    int64_t pendientes_ = 0;  // source frames in entrada_ not yet taken by soxr
    int64_t desde_ = 0;       // first of them
    bool fin_fuente_ = false;
    bool vaciado_ = false;
};

std::unique_ptr<Decodificador> Decodificador::abrir(const std::string& ruta, int32_t tasa) {
    if (tasa <= 0) return nullptr;
    std::unique_ptr<FuenteAudio> fuente = abrir_fuente(ruta);
    if (!fuente) return nullptr;
    std::unique_ptr<Decodificador> d(new Decodificador(std::move(fuente), tasa));
    if (d->fuente_->tasa() != tasa) {
        d->conversor_ = std::make_unique<Conversor>(d->fuente_->tasa(), tasa);
        if (!d->conversor_->valido()) return nullptr;
    }
    const int64_t origen = d->fuente_->tramas();
    if (origen >= 0) d->tramas_ = d->conversor_ ? d->conversor_->a_destino(origen) : origen;
    return d;
}

Decodificador::Decodificador(std::unique_ptr<FuenteAudio> fuente, int32_t tasa)
    : fuente_(std::move(fuente)), tasa_(tasa) {}

Decodificador::~Decodificador() = default;

int32_t Decodificador::tasa_origen() const {
    return fuente_->tasa();
}

bool Decodificador::buscar(int64_t trama) {
    trama = std::max<int64_t>(trama, 0);
    if (!conversor_) return fuente_->buscar(trama);
    // Seek the source to the frame at or before the target, restart the
    // converter there, and drop the odd output frame between that source
    // frame and the target.
    const int64_t origen = conversor_->a_origen(trama);
    if (!fuente_->buscar(origen)) return false;
    conversor_->limpiar();
    conversor_->reanudar();
    int64_t sobran = trama - conversor_->a_destino(origen);
    float descarte[2 * 8];
    while (sobran > 0) {
        const int64_t n = conversor_->leer(*fuente_, descarte, std::min<int64_t>(sobran, 8));
        if (n == 0) break;
        sobran -= n;
    }
    return true;
}

int64_t Decodificador::leer(float* destino, int64_t tramas) {
    if (tramas <= 0) return 0;
    if (!conversor_) {
        int64_t hechas = 0;
        while (hechas < tramas) {
            const int64_t n = fuente_->leer(destino + 2 * hechas, tramas - hechas);
            if (n <= 0) break;
            hechas += n;
        }
        return hechas;
    }
    return conversor_->leer(*fuente_, destino, tramas);
}

}  // namespace vn
