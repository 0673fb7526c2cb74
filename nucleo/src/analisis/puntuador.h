// Take scorer: judges pitch frames stamped with song time against the kept
// reference notes, and computes the take's points, pitch, rhythm and
// long-note scores, per-phrase results with stars and three pitch registers.
// One scorer per take (live) or per offline scoring. No lock of its own: in
// the engine the worker feeds it and the control thread reads its result,
// both under the engine's reference lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "analisis/referencia.h"
#include "analisis/resultado_toma.h"
#include "analisis/trama_tono.h"

namespace vn {

// Statistics gathered from the frames of one note.
struct EstadoNota {
    int32_t tramas = 0;    // frames inside the note
    int32_t afinadas = 0;  // voiced and within the tolerance
    int32_t sonoras = 0;   // voiced
    int32_t contadas = 0;  // voiced and within 300 cents: these enter the sums
    double suma_cents = 0.0;
    double suma_cents2 = 0.0;
    double ataque_t = -1.0;  // song time of the heard onset; -1 until then
};

// What one frame gets back.
struct VeredictoTrama {
    int32_t nota = -1;  // index into the kept notes; -1 outside every note
    bool afinada = false;
    float cents = 0.0f;  // signed folded error; 0 unless voiced inside a note
};

// A weighted mean built term by term: the weights and the weighted values
// summed side by side, so that the two cannot fall out of step.
struct MediaPonderada {
    double peso = 0.0;
    double suma = 0.0;

    void sumar(double valor, double w) {
        peso += w;
        suma += valor * w;
    }
    bool tiene_peso() const { return peso > 0.0; }
    // The mean, or `si_vacia` when nothing was weighed.
    double media_o(double si_vacia) const { return peso > 0.0 ? suma / peso : si_vacia; }
};

class Puntuador {
  public:
    // Keeps the notes with confianza >= 0.5, at least 0.05 s long and finite
    // times and pitch, sorted by start; phrases with finite times, sorted.
    // Difficulty 0 (100 cents, 0.2 s), 2 (30 cents, 0.1 s), any other (50
    // cents, 0.15 s). A non-finite transposition counts as 0. Allocates.
    Puntuador(std::vector<NotaRef> notas, std::vector<FraseRef> frases, int32_t dificultad,
              float transposicion);

    // Judges one frame whose `tiempo` is already song time and updates the
    // statistics. Worker thread (under the reference lock) or the offline
    // scorer's thread; no allocation, O(log notes) plus the onset window.
    VeredictoTrama puntuar_trama(const TramaTono& trama);

    // The result of the frames so far, measured against the whole song; every
    // kept note counts whether or not the take reached it. Changes nothing.
    // Control thread (under the reference lock) or offline; allocates the
    // phrase list.
    ResultadoToma resultado() const;

    // Every note's statistics back to zero (onsets to -1); notes, phrases
    // and tolerances stay.
    void reiniciar();

    const std::vector<NotaRef>& notas() const { return notas_; }
    const std::vector<FraseRef>& frases() const { return frases_; }
    const std::vector<int32_t>& frase_de_nota() const { return frase_de_nota_; }
    const std::vector<bool>& ataque() const { return ataque_; }
    const std::vector<EstadoNota>& estado() const { return estado_; }
    double tolerancia_cents() const { return tolerancia_cents_; }
    double tolerancia_s() const { return tolerancia_s_; }
    float transposicion() const { return transposicion_; }

    // Signed error of pitch `midi` against `nota` in cents, folded into
    // [-600, 600) so that another octave counts as the same note.
    double error_plegado(float midi, const NotaRef& nota) const;

  private:
    // The three quantities of a phrase or of the whole take.
    struct Medias {
        MediaPonderada afinacion;  // every note, by duration × golden weight
        MediaPonderada ritmo;      // notes with an onset, by golden weight
        MediaPonderada largas;     // long notes, by duration × golden weight
    };

    // The three pitch registers of the result.
    void registros(ResultadoToma& r) const;
    // The phrase results, the streak bonus and the points, from each kept
    // phrase's means.
    void frases_y_racha(const std::vector<Medias>& por_frase, ResultadoToma& r) const;

    std::vector<NotaRef> notas_;
    std::vector<FraseRef> frases_;
    std::vector<int32_t> frase_de_nota_;
    std::vector<bool> ataque_;
    std::vector<EstadoNota> estado_;
    double tolerancia_cents_ = 50.0;
    double tolerancia_s_ = 0.15;
    float transposicion_ = 0.0f;
};

// The engine's way to start a take: copies the stored reference (which stays
// for later takes) and returns a new scorer owned by the caller. Worker
// thread, under the reference lock; allocates.
std::unique_ptr<Puntuador> crear_puntuador(const std::vector<NotaRef>& notas,
                                           const std::vector<FraseRef>& frases, int32_t dificultad,
                                           float transposicion);

}  // namespace vn
