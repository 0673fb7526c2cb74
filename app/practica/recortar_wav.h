// Cuts a passage out of a 16-bit PCM WAV file with 0.3 s linear fades.
#pragma once

#include <QString>

// Reads all of `origen`, writes the frames from `desde` to `hasta` (seconds
// from the file's start, clamped to the file) as a canonical 44-byte-header
// WAV to `destino`, replacing it atomically. Throws ErrorFormato with the
// catalogue's noEsWav, soloWavPcm16Bits or wavIncompleto, and ErrorArchivo
// when a file cannot be read or written.
void recortarWav(const QString& origen, const QString& destino, double desde, double hasta);
