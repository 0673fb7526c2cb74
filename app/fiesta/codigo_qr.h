// A QR Code symbol (ISO/IEC 18004, Model 2) made from a text: byte mode with
// the text's UTF-8 bytes, error-correction level M, versions 1 to 10. Holds
// no state between calls and touches no file or device; the party's
// addresses are what it is given.
//
// The mask is chosen by the standard's run, block and balance penalties; the
// finder-like term is left out, so the chosen mask can differ from other
// encoders' for the same text (the symbol decodes the same).
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "comun/errores.h"

// A text longer than version 10 holds at level M (213 bytes); the message is
// `textoDemasiadoLargoParaQr` with the text's byte count.
class ErrorQr : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};

class CodigoQr {
  public:
    // Modules per side: 4 × version + 17.
    int tamano = 0;
    // [row][column], rows from the top, columns from the left; true is dark.
    std::vector<std::vector<bool>> modulos;

    // Any thread; throws ErrorQr when the text does not fit.
    static CodigoQr texto(const QString& texto);
    static CodigoQr bytes(const QByteArray& bytes);

    // The same symbol with the mask forced (0 to 7) in place of the
    // penalty's choice; the version is still the smallest that fits. For
    // comparing with a reference encoder bit for bit.
    static CodigoQr conMascara(const QByteArray& bytes, int mascara);

    // The penalty the mask choice minimises, over a square matrix of any side.
    static int penalizacion(const std::vector<std::vector<bool>>& modulos);

    // The smallest version (1 to 10) that holds `largo` bytes, or 0.
    static int versionPara(int largo);
};
