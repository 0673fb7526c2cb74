// The key that suits a singer: the melody's range, the proposed
// transposition for a voice profile or a quick voice, a party turn's key and
// the melody's register. Pure computation over values.
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "comun/ajustes.h"
#include "paquete/melodia.h"
#include "practica/voz_rapida.h"

// A proposed transposition: `semitonos` (-6..6) is applied to playback;
// `octava` (-1, 0, 1) only hints that the singer sing an octave lower or
// higher.
struct TonoIdeal {
    int semitonos = 0;
    int octava = 0;

    // "+3", "-2" or the catalogue's original-key text, followed by the
    // octave hint text when `octava` is not 0.
    QString texto() const;

    bool operator==(const TonoIdeal&) const = default;
};

// The duration-weighted 10th and 90th percentiles of the pitch (MIDI) of the
// notes with confidence at least 0.5 and positive length; none when there is
// no such note.
std::optional<std::pair<double, double>> rangoMelodia(const std::vector<NotaRef>& notas);

// The shift (-6..6) and octave (-1..1) that fit the melody's range best into
// the profile's range; the earlier candidate (lower octave, then lower shift)
// wins a tie. None when the melody has no usable note.
std::optional<TonoIdeal> tonoIdeal(const std::vector<NotaRef>& notas, const PerfilVoz& perfil);

// The typical range a quick voice stands for, dated 1 January 2000.
PerfilVoz perfilTipico(VozRapida voz);

// `original` is always (0, 0); the other voices propose against their typical
// range (none when the melody has no usable note).
std::optional<TonoIdeal> tonoParaVoz(const std::vector<NotaRef>& notas, VozRapida voz);

// A party turn's key: the turn's adjustment plus the voice's proposal (0
// without one), clamped to -6..6.
int tonoTurno(const std::vector<NotaRef>& notas, VozRapida voz, int ajuste);

// Where the melody lies: `aguda` from a middle of 64 up, `original` above 55,
// else `grave`; none when the melody has no usable note.
std::optional<VozRapida> registroMelodia(const std::vector<NotaRef>& notas);
