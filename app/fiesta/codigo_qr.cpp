/*
 * Turns bytes into a square grid of dark and light modules, a QR symbol of level M. The input
 * picks the smallest version that holds it, becomes padded data codewords, gains Reed-Solomon
 * correction codewords and is laid in a zigzag over the modules that the fixed patterns leave
 * free. The fixed patterns must be drawn before the data, because the zigzag and the masks both
 * consult the grid of reserved modules. A mask comes last: either the caller's, or the one of
 * eight with the lowest penalty.
 */
#include "codigo_qr.h"

#include <array>
#include <cstdint>
#include <cstdlib>

#include "l10n/idioma.h"

namespace {

// The three tables below and the alignment centres end at this version; raising it means extending
// all four.
constexpr int versionMaxima = 10;

// Level M, versions 1 to 10 (index 0 unused): total codewords of the symbol,
// error-correction codewords per block and number of blocks.
constexpr std::array<int, 11> totalCodigos = {0, 26, 44, 70, 100, 134, 172, 196, 242, 292, 346};
constexpr std::array<int, 11> correccionPorBloque = {0, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26};
constexpr std::array<int, 11> numeroBloques = {0, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5};

// Alignment-pattern centre coordinates, versions 2 to 10.
const std::vector<int>& centrosAlineacion(int version) {
    // Version 1 has no centres, so the caller's loops draw nothing. Being static, the table
    // outlives the reference returned.
    static const std::array<std::vector<int>, 11> tabla = {{
        {},
        {},
        {6, 18},
        {6, 22},
        {6, 26},
        {6, 30},
        {6, 34},
        {6, 22, 38},
        {6, 24, 42},
        {6, 26, 46},
        {6, 28, 50},
    }};
    return tabla[version];
}

// What is left for data once every block's correction codewords are taken out: version 5 has 134 -
// 2 × 24 = 86.
int codigosDatos(int version) {
    return totalCodigos[version] - numeroBloques[version] * correccionPorBloque[version];
}

// The byte count in the header widens at version 10, so the room a text needs depends on the
// version tried.
int bitsCuenta(int version) {
    return version <= 9 ? 8 : 16;
}

// GF(2^8) with the field polynomial 0x11D.
std::uint8_t multiplicarGf(std::uint8_t x, std::uint8_t y) {
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        // Takes the bits of y from the highest down. When bit 7 of z is set, the shift makes a
        // ninth bit that 0x11D cancels, so z stays within eight bits: 0x80 × 2 gives 0x100 ^ 0x11D
        // = 0x1D.
        z = (z << 1) ^ ((z >> 7) * 0x11D);
        z ^= ((y >> i) & 1) * x;
    }
    return static_cast<std::uint8_t>(z);
}

// The generator polynomial's coefficients for `grado` error-correction
// codewords, highest power first, without the leading 1.
std::vector<std::uint8_t> _divisorRs(int grado) {
    std::vector<std::uint8_t> resultado(grado, 0);
    // Starts as the polynomial 1, and each round multiplies it by (x + α^i). For `grado` 2 the
    // array goes {0, 1}, {1, 1}, {3, 2}, which stands for x² + 3x + 2. `grado` must be at least 1.
    resultado[grado - 1] = 1;
    std::uint8_t raiz = 1;  // α^i, α = 2
    for (int i = 0; i < grado; ++i) {
        for (int j = 0; j < grado; ++j) {
            resultado[j] = multiplicarGf(resultado[j], raiz);
            // Going up in j, the neighbour still holds its value from the previous round, as the
            // product needs.
            if (j + 1 < grado) resultado[j] ^= resultado[j + 1];
        }
        raiz = multiplicarGf(raiz, 0x02);
    }
    return resultado;
}

// The remainder of data × x^grado divided by the generator.
std::vector<std::uint8_t> _restoRs(const std::vector<std::uint8_t>& datos,
                                   const std::vector<std::uint8_t>& divisor) {
    std::vector<std::uint8_t> resto(divisor.size(), 0);
    for (std::uint8_t b : datos) {
        // Long division, one byte at a time: the leading term cancels, the register shifts, and
        // the divisor times this factor is XORed in. The cancelled term is the leading 1 that the
        // divisor leaves out.
        const std::uint8_t factor = b ^ resto.front();
        resto.erase(resto.begin());
        resto.push_back(0);
        for (std::size_t i = 0; i < resto.size(); ++i)
            resto[i] ^= multiplicarGf(divisor[i], factor);
    }
    return resto;
}

class Bits {
  public:
    void poner(std::uint32_t valor, int cuantos) {
        for (int i = cuantos - 1; i >= 0; --i) bits_.push_back(((valor >> i) & 1) != 0);
    }
    int largo() const { return static_cast<int>(bits_.size()); }
    std::vector<std::uint8_t> codigos() const {
        // The length must be a multiple of 8, or the last bits would index past the end;
        // flujoDatos pads to that before calling.
        std::vector<std::uint8_t> salida(bits_.size() / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i)
            if (bits_[i]) salida[i >> 3] |= static_cast<std::uint8_t>(0x80 >> (i & 7));
        return salida;
    }

  private:
    std::vector<bool> bits_;
};

// The data codewords: byte mode, count, bytes, terminator and padding.
std::vector<std::uint8_t> flujoDatos(const QByteArray& bytes, int version) {
    const int capacidad = codigosDatos(version) * 8;
    Bits bits;
    bits.poner(0b0100, 4);
    bits.poner(static_cast<std::uint32_t>(bytes.size()), bitsCuenta(version));
    for (char c : bytes) bits.poner(static_cast<std::uint8_t>(c), 8);
    // The version was chosen to hold the header and the bytes, so the room left is never negative.
    bits.poner(0, std::min(4, capacidad - bits.largo()));
    bits.poner(0, (8 - bits.largo() % 8) % 8);
    // The XOR switches the filler between 0xEC and 0x11. The capacity is whole bytes, so the loop
    // ends exactly on it: four input bytes in version 1 take 6 of the 16 codewords and leave 10
    // fillers.
    for (std::uint8_t relleno = 0xEC; bits.largo() < capacidad; relleno ^= 0xEC ^ 0x11)
        bits.poner(relleno, 8);
    return bits.codigos();
}

// Splits the data into the version's blocks, adds each block's correction
// codewords and interleaves them column by column.
std::vector<std::uint8_t> entrelazar(const std::vector<std::uint8_t>& datos, int version) {
    const int n = numeroBloques[version];
    const int e = correccionPorBloque[version];
    const int total = totalCodigos[version];
    // Blocks differ by at most one data codeword, short ones first. Version 8 splits 242 codewords
    // into 4 blocks with remainder 2: two blocks carry 38 data codewords and two carry 39, 154 in
    // all. Without a remainder every block counts as short.
    const int cortos = n - total % n;
    const int largoCorto = total / n;
    const std::vector<std::uint8_t> divisor = _divisorRs(e);

    std::vector<std::vector<std::uint8_t>> bloquesDatos, bloquesCorreccion;
    std::size_t k = 0;
    for (int i = 0; i < n; ++i) {
        const int cuantos = largoCorto - e + (i < cortos ? 0 : 1);
        std::vector<std::uint8_t> bloque(datos.begin() + k, datos.begin() + k + cuantos);
        k += cuantos;
        bloquesCorreccion.push_back(_restoRs(bloque, divisor));
        bloquesDatos.push_back(std::move(bloque));
    }
    std::vector<std::uint8_t> salida;
    salida.reserve(total);
    // The last column exists only in the longer blocks; the size test skips the short ones there.
    for (int columna = 0; columna <= largoCorto - e; ++columna)
        for (const auto& b : bloquesDatos)
            if (columna < static_cast<int>(b.size())) salida.push_back(b[columna]);
    for (int columna = 0; columna < e; ++columna)
        for (const auto& b : bloquesCorreccion) salida.push_back(b[columna]);
    return salida;
}

// Row i, column j; the default branch is mask 7.
bool condicionMascara(int mascara, int i, int j) {
    switch (mascara) {
        case 0:
            return (i + j) % 2 == 0;
        case 1:
            return i % 2 == 0;
        case 2:
            return j % 3 == 0;
        case 3:
            return (i + j) % 3 == 0;
        case 4:
            return (i / 2 + j / 3) % 2 == 0;
        case 5:
            return i * j % 2 + i * j % 3 == 0;
        case 6:
            return (i * j % 2 + i * j % 3) % 2 == 0;
        default:
            return ((i + j) % 2 + i * j % 3) % 2 == 0;
    }
}

// The symbol under construction.
class _Matriz {
  public:
    explicit _Matriz(int version)
        : version_(version),
          tamano_(4 * version + 17),
          modulos_(tamano_, std::vector<bool>(tamano_, false)),
          funcion_(tamano_, std::vector<bool>(tamano_, false)) {}

    int tamano() const { return tamano_; }
    const std::vector<std::vector<bool>>& modulos() const { return modulos_; }

    void dibujarFunciones() {
        // The timing lines run the full width and go first, so that the finder patterns then
        // replace their ends.
        for (int i = 0; i < tamano_; ++i) {
            poner(6, i, i % 2 == 0);
            poner(i, 6, i % 2 == 0);
        }
        buscador(3, 3);
        buscador(3, tamano_ - 4);
        buscador(tamano_ - 4, 3);
        const std::vector<int>& centros = centrosAlineacion(version_);
        const int n = static_cast<int>(centros.size());
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                // Three corners already hold finder patterns, which an alignment pattern would
                // damage.
                const bool enBuscador =
                    (a == 0 && b == 0) || (a == 0 && b == n - 1) || (a == n - 1 && b == 0);
                if (!enBuscador) alineacion(centros[a], centros[b]);
            }
        // Mask 0 is only a placeholder: it reserves the format modules so that the data goes
        // around them.
        formato(0);
        informacionVersion();
    }

    // Lays the codewords' bits along the zigzag, skipping function modules.
    void colocar(const std::vector<std::uint8_t>& codigos) {
        const std::size_t totalBits = codigos.size() * 8;
        std::size_t k = 0;
        for (int derecha = tamano_ - 1; derecha >= 1; derecha -= 2) {
            // Column 6 is the vertical timing line, so the pairs move one column left past it: 10,
            // 8, then 5, 3, 1.
            if (derecha == 6) derecha = 5;
            // The size minus 1 is a multiple of 4, so the first pair goes up and the direction
            // then alternates, also across the skipped column: 8 goes up, 5 goes down.
            const bool subiendo = ((derecha + 1) & 2) == 0;
            for (int paso = 0; paso < tamano_; ++paso) {
                const int fila = subiendo ? tamano_ - 1 - paso : paso;
                for (int d = 0; d < 2; ++d) {
                    const int columna = derecha - d;
                    if (funcion_[fila][columna]) continue;
                    // Some versions have more free modules than bits (version 2: 359 for 352).
                    // Those left over stay light here but are masked like data.
                    if (k < totalBits) {
                        modulos_[fila][columna] = ((codigos[k >> 3] >> (7 - (k & 7))) & 1) != 0;
                        ++k;
                    }
                }
            }
        }
    }

    // Inverts the non-function modules where the mask's condition holds;
    // applying it twice restores them.
    void mascara(int m) {
        for (int i = 0; i < tamano_; ++i)
            for (int j = 0; j < tamano_; ++j)
                if (!funcion_[i][j] && condicionMascara(m, i, j)) modulos_[i][j] = !modulos_[i][j];
    }

    void formato(int m) {
        const int datos = m;  // level M's indicator is 00
        int resto = datos;
        // Ten check bits by polynomial division. Mask 1 leaves 0x137, so the word is 0x537 ^
        // 0x5412 = 0x5125.
        for (int i = 0; i < 10; ++i) resto = (resto << 1) ^ ((resto >> 9) * 0x537);
        const int palabra = ((datos << 10) | resto) ^ 0x5412;
        auto bit = [palabra](int i) { return ((palabra >> i) & 1) != 0; };
        // The first copy bends around the top-left finder and steps over row 6 and column 6, which
        // belong to the timing lines.
        for (int i = 0; i <= 5; ++i) poner(i, 8, bit(i));
        poner(7, 8, bit(6));
        poner(8, 8, bit(7));
        poner(8, 7, bit(8));
        for (int i = 9; i < 15; ++i) poner(8, 14 - i, bit(i));
        // The second copy is split between the top-right and bottom-left finders.
        for (int i = 0; i < 8; ++i) poner(8, tamano_ - 1 - i, bit(i));
        for (int i = 8; i < 15; ++i) poner(tamano_ - 15 + i, 8, bit(i));
        poner(tamano_ - 8, 8, true);
    }

  private:
    void poner(int fila, int columna, bool oscuro) {
        modulos_[fila][columna] = oscuro;
        funcion_[fila][columna] = true;
    }

    void buscador(int fila, int columna) {
        for (int di = -4; di <= 4; ++di)
            for (int dj = -4; dj <= 4; ++dj) {
                const int i = fila + di, j = columna + dj;
                // The outermost ring is the light separator, which falls partly outside the symbol
                // at the corners.
                if (i < 0 || i >= tamano_ || j < 0 || j >= tamano_) continue;
                const int d = std::max(std::abs(di), std::abs(dj));
                poner(i, j, d != 2 && d != 4);
            }
    }

    void alineacion(int fila, int columna) {
        for (int di = -2; di <= 2; ++di)
            for (int dj = -2; dj <= 2; ++dj)
                poner(fila + di, columna + dj, std::max(std::abs(di), std::abs(dj)) != 1);
    }

    void informacionVersion() {
        if (version_ < 7) return;
        int resto = version_;
        // Twelve check bits, made as in `formato`: version 7 leaves 0xC94, giving the word 0x7C94.
        for (int i = 0; i < 12; ++i) resto = (resto << 1) ^ ((resto >> 11) * 0x1F25);
        const int bits = (version_ << 12) | resto;
        for (int k = 0; k < 18; ++k) {
            const bool oscuro = ((bits >> k) & 1) != 0;
            // Two mirrored blocks, six modules by three, beside the top-right and bottom-left
            // finders.
            const int a = tamano_ - 11 + k % 3, b = k / 3;
            poner(b, a, oscuro);
            poner(a, b, oscuro);
        }
    }

    int version_;
    // Declared before the grids because their initialisers read it.
    int tamano_;
    std::vector<std::vector<bool>> modulos_;
    std::vector<std::vector<bool>> funcion_;
};

// Run, block and balance terms of the standard's penalty.
int penalizar(const std::vector<std::vector<bool>>& m) {
    const int n = static_cast<int>(m.size());
    int total = 0;
    auto tramo = [&total](int largo) {
        // A run of 5 costs 3 and each further module 1, so a run of 7 costs 5.
        if (largo >= 5) total += 3 + (largo - 5);
    };
    for (int i = 0; i < n; ++i) {
        // One pass measures row i and, with the indices swapped, column i, so the grid must be
        // square.
        int filas = 1, columnas = 1;
        for (int j = 1; j < n; ++j) {
            if (m[i][j] == m[i][j - 1]) {
                ++filas;
            } else {
                tramo(filas);
                filas = 1;
            }
            if (m[j][i] == m[j - 1][i]) {
                ++columnas;
            } else {
                tramo(columnas);
                columnas = 1;
            }
        }
        // A run that reaches the edge meets no colour change and is counted here.
        tramo(filas);
        tramo(columnas);
    }
    int oscuros = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (m[i][j]) ++oscuros;
            if (i + 1 < n && j + 1 < n) {
                const bool c = m[i][j];
                // Blocks overlap: a 3 by 3 area of one colour holds four of them and costs 12.
                if (m[i][j + 1] == c && m[i + 1][j] == c && m[i + 1][j + 1] == c) total += 3;
            }
        }
    if (n > 0) {
        // Whole percent, then 10 points for each full 5 away from 50: 57 % costs 10, 54 % nothing.
        const int p = oscuros * 100 / (n * n);
        total += 10 * (std::abs(p - 50) / 5);
    }
    return total;
}

// Version, codewords, function patterns and data; no mask yet.
_Matriz construir(const QByteArray& bytes) {
    const int version = CodigoQr::versionPara(static_cast<int>(bytes.size()));
    if (version == 0)
        throw ErrorQr(l10n::tr().textoDemasiadoLargoParaQr(static_cast<int>(bytes.size())));
    _Matriz matriz(version);
    matriz.dibujarFunciones();
    matriz.colocar(entrelazar(flujoDatos(bytes, version), version));
    return matriz;
}

CodigoQr resultado(const _Matriz& matriz) {
    CodigoQr c;
    c.tamano = matriz.tamano();
    c.modulos = matriz.modulos();
    return c;
}

}  // namespace

int CodigoQr::versionPara(int largo) {
    for (int v = 1; v <= versionMaxima; ++v) {
        // In version 1, 14 bytes need 124 of 128 bits; 15 need 132 and move to version 2. The
        // limit is 213 bytes in version 10, and longer input gives 0.
        const int necesarios = 8 * largo + 4 + bitsCuenta(v);
        if (codigosDatos(v) * 8 >= necesarios) return v;
    }
    return 0;
}

int CodigoQr::penalizacion(const std::vector<std::vector<bool>>& modulos) {
    return penalizar(modulos);
}

// The limit applies to UTF-8 bytes, not characters: "ñ" counts as two.
CodigoQr CodigoQr::texto(const QString& texto) {
    return bytes(texto.toUtf8());
}

CodigoQr CodigoQr::bytes(const QByteArray& bytes) {
    _Matriz matriz = construir(bytes);
    int mejor = 0;
    int menor = 1 << 30;
    for (int m = 0; m < 8; ++m) {
        matriz.mascara(m);
        // The format modules differ by mask and count in the penalty, so they are written before
        // scoring.
        matriz.formato(m);
        const int p = penalizar(matriz.modulos());
        // Strictly less, so a tie keeps the lower mask number.
        if (p < menor) {
            menor = p;
            mejor = m;
        }
        // Undoes the mask so that the next one starts from the plain data.
        matriz.mascara(m);
    }
    matriz.mascara(mejor);
    // The format modules still name mask 7 from the last round and must be rewritten.
    matriz.formato(mejor);
    return resultado(matriz);
}

// Needs a mask from 0 to 7, because `formato` packs the number itself into the symbol.
CodigoQr CodigoQr::conMascara(const QByteArray& bytes, int mascara) {
    _Matriz matriz = construir(bytes);
    matriz.mascara(mascara);
    matriz.formato(mascara);
    return resultado(matriz);
}
