/*
 * Turns a corrected vocal into one harmony line that follows the reference melody. One key is
 * chosen from the whole melody, then each pitch frame yields a shift and a gain, both tied to a
 * sample position. The smoothed shift curve is thinned to one value per block for the shifter, and
 * the smoothed gain curve scales the shifted result.
 */
#include "dsp/efectos/armonia.h"

#include <algorithm>
#include <cmath>

#include "dsp/efectos/curvas.h"
#include "dsp/efectos/desplazador_tono.h"
#include "dsp/efectos/notas_cantadas.h"
#include "dsp/efectos/seguir_tono.h"

namespace vn {

namespace {

constexpr std::array<int, 7> kMayor = {0, 2, 4, 5, 7, 9, 11};
constexpr float kErrorMax = 3.0f;

}  // namespace

std::vector<int> escala_mayor(const std::vector<NotaRef>& notas) {
    const NotasCantadas ref(notas);
    std::array<double, 12> peso{};
    for (const NotaRef& n : ref.notas()) peso[clase_tono(n.midi)] += n.fin - n.inicio;

    int mejor = 0;
    double mejor_suma = 0.0;
    for (int b = 0; b < 12; ++b) {
        double suma = 0.0;
        for (int g : kMayor) suma += peso[(b + g) % 12];
        // A later tonic must win by more than 1e-9, so rounding in the sums cannot overturn a tie.
        if (b == 0 || suma > mejor_suma + 1e-9) {
            mejor = b;
            mejor_suma = suma;
        }
    }
    std::vector<int> escala;
    for (int g : kMayor) escala.push_back((mejor + g) % 12);
    // Adding the tonic wraps past 11: tonic 7 gives 7, 9, 11, 0, 2, 4, 6. intervalo_armonia needs
    // them ascending.
    std::sort(escala.begin(), escala.end());
    return escala;
}

int32_t intervalo_armonia(const std::vector<int>& escala, int nota, int direccion) {
    if (direccion == 0 || escala.size() != 7) return 0;
    const int c = ((nota % 12) + 12) % 12;
    int u = 0;
    for (int i = 1; i <= 6; ++i) {
        // Ends at the highest entry not above c, so an off-scale note counts as the degree below
        // it.
        if (escala[i] <= c) u = i;
    }
    // In C major, 4 going up gives 7 - 4 = 3, 11 wraps to 2 + 12 - 11 = 3, and 0 going down gives
    // 9 - 12 - 0 = -3.
    if (direccion > 0) return u < 5 ? escala[u + 2] - c : escala[u - 5] + 12 - c;
    return u >= 2 ? escala[u - 2] - c : escala[u + 5] - 12 - c;
}

std::vector<float> voz_armonia(const TomaVoz& toma, const std::vector<float>& voz, int direccion,
                               const std::vector<NotaRef>& notas) {
    if (voz.empty()) return {};
    const NotasCantadas ref(notas);
    if (direccion == 0 || ref.vacias()) return std::vector<float>(voz.size(), 0.0f);

    const std::vector<int> escala = escala_mayor(notas);
    std::vector<TramaTono> tramas = seguir_tono(voz, toma.tasa);

    const float inicial = direccion < 0 ? -3.0f : 4.0f;
    // Keeps its last value through frames without a sung note, where the gain is 0, so the shift
    // does not jump there.
    float g = inicial;
    std::vector<PuntoCurva> desplazamientos, ganancias;
    desplazamientos.reserve(tramas.size());
    ganancias.reserve(tramas.size());
    for (const TramaTono& t : tramas) {
        float ganancia = 0.0f;
        if (t.sonora) {
            if (const NotaRef* nota = ref.en(toma.inicio + toma.tempo * t.tiempo)) {
                // The untransposed note is used because the scale comes from untransposed notes
                // too; transposition only moves the target below.
                g = static_cast<float>(
                    intervalo_armonia(escala, clase_tono(nota->midi), direccion));
                const float objetivo = nota->midi + toma.transposicion;
                const float e = plegar_octava(t.midi - objetivo);
                // Lands the harmony on the third of the target, not of the
                // singer's error.
                if (std::fabs(e) <= kErrorMax) g -= e;
                ganancia = 1.0f;
            }
        }
        const double posicion = t.tiempo * toma.tasa;
        desplazamientos.push_back({posicion, g});
        ganancias.push_back({posicion, ganancia});
    }
    tramas = {};

    const size_t n = voz.size();
    const float tasa = static_cast<float>(toma.tasa);
    CurvaEscalonada desplazamiento(desplazamientos, inicial);
    Suavizado suave_desplazamiento(std::exp(-1.0f / (0.03f * tasa)), desplazamiento.primera());
    std::vector<float> por_bloque;
    por_bloque.reserve(n / DesplazadorTono::kBloque + 1);
    // The smoother must advance on every sample, though only the value at each block's sample is
    // kept.
    for (size_t i = 0, k = 0; i < n && muestra_de_bloque(k) < n; ++i) {
        const float v = suave_desplazamiento(desplazamiento.siguiente());
        if (i == muestra_de_bloque(k)) {
            por_bloque.push_back(v);
            ++k;
        }
    }
    desplazamientos = {};
    std::vector<float> armonia = desplazar_tono_por_bloques(voz, toma.tasa, por_bloque);

    CurvaEscalonada ganancia(ganancias, 0.0f);
    Suavizado suave_ganancia(std::exp(-1.0f / (0.02f * tasa)), 0.0f);
    for (float& x : armonia) x *= suave_ganancia(ganancia.siguiente());
    return armonia;
}

}  // namespace vn
