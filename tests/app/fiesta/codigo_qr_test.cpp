// The QR encoder: version choice by UTF-8 length, the count field's width,
// the version blocks and the dark module; every version and mask bit for bit
// against libqrcodegen; the penalty on hand-computed matrices.
#include "fiesta/codigo_qr.h"

#include <gtest/gtest.h>

#include <random>

#include "qrcodegen/qrcodegen.h"

namespace {

using Matriz = std::vector<std::vector<bool>>;

QByteArray relleno(int largo, char c = 'a') {
    return QByteArray(largo, c);
}

// The reference encoder's symbol for the same bytes at a given version and
// mask, as [row][column].
Matriz referencia(const QByteArray& bytes, int version, int mascara) {
    std::vector<uint8_t> temp(qrcodegen_BUFFER_LEN_MAX), qr(qrcodegen_BUFFER_LEN_MAX);
    std::copy(bytes.begin(), bytes.end(), temp.begin());
    const bool ok =
        qrcodegen_encodeBinary(temp.data(), bytes.size(), qr.data(), qrcodegen_Ecc_MEDIUM, version,
                               version, static_cast<qrcodegen_Mask>(mascara), false);
    EXPECT_TRUE(ok);
    const int n = qrcodegen_getSize(qr.data());
    Matriz m(n, std::vector<bool>(n));
    for (int fila = 0; fila < n; ++fila)
        for (int columna = 0; columna < n; ++columna)
            m[fila][columna] = qrcodegen_getModule(qr.data(), columna, fila);
    return m;
}

int version(const CodigoQr& c) {
    return (c.tamano - 17) / 4;
}

TEST(CodigoQr, LaVersionEsLaMenorQueCabeEnBytes) {
    const std::vector<std::pair<int, int>> casos = {
        {0, 1},   {14, 1},  {15, 2},  {26, 2},  {27, 3},  {42, 3},  {62, 4},   {63, 5},  {84, 5},
        {106, 6}, {107, 7}, {122, 7}, {123, 8}, {152, 8}, {180, 9}, {181, 10}, {213, 10}};
    for (auto [largo, esperada] : casos) {
        const CodigoQr c = CodigoQr::bytes(relleno(largo));
        EXPECT_EQ(version(c), esperada) << largo << " bytes";
        EXPECT_EQ(c.tamano, 4 * esperada + 17);
        ASSERT_EQ(static_cast<int>(c.modulos.size()), c.tamano);
        for (const auto& fila : c.modulos) ASSERT_EQ(static_cast<int>(fila.size()), c.tamano);
    }
    EXPECT_EQ(version(CodigoQr::texto(QString())), 1);
}

TEST(CodigoQr, UnTextoDemasiadoLargoFallaConSuLargoEnBytes) {
    try {
        CodigoQr::bytes(relleno(214));
        FAIL() << "214 bytes fit";
    } catch (const ErrorQr& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("214"))) << e.what();
    }
    // 107 "ñ" are 214 bytes: measured in UTF-8, not in characters.
    EXPECT_THROW(CodigoQr::texto(QString(107, QChar(0xF1))), ErrorQr);
    // 13 letters and one "ñ" are 15 bytes: version 2.
    EXPECT_EQ(version(CodigoQr::texto(QStringLiteral("abcdefghijklm") + QChar(0xF1))), 2);
    EXPECT_EQ(version(CodigoQr::texto(QStringLiteral("abcdefghijklmn"))), 1);
}

TEST(CodigoQr, BloquesDeVersionSoloDesdeLaSieteYModuloOscuroSiempre) {
    for (int v = 1; v <= 10; ++v) {
        const int largos[] = {0, 14, 26, 42, 62, 84, 106, 122, 152, 180, 213};
        const CodigoQr c = CodigoQr::bytes(relleno(largos[v], 'x'));
        ASSERT_EQ(version(c), v);
        const int n = c.tamano;
        EXPECT_TRUE(c.modulos[n - 8][8]) << "version " << v;
        // The version block (6 × 3 above the bottom-left finder, and its
        // mirror): from version 7 function modules, equal in both copies and
        // untouched by the mask; below it data modules that some mask changes.
        const CodigoQr otra = CodigoQr::conMascara(relleno(largos[v], 'x'), 1);
        const CodigoQr una = CodigoQr::conMascara(relleno(largos[v], 'x'), 0);
        bool mascaraCambia = false;
        for (int k = 0; k < 18; ++k) {
            const int a = k / 3, b = n - 11 + k % 3;
            mascaraCambia = mascaraCambia || una.modulos[a][b] != otra.modulos[a][b] ||
                            una.modulos[b][a] != otra.modulos[b][a];
            if (v >= 7) {
                EXPECT_EQ(c.modulos[a][b], c.modulos[b][a]) << "version " << v << " bit " << k;
            }
        }
        EXPECT_EQ(mascaraCambia, v < 7) << "version " << v;
        if (v >= 7) {
            // The top 6 bits are the version.
            int arriba = 0;
            for (int k = 17; k >= 12; --k)
                arriba = arriba * 2 + (c.modulos[k / 3][n - 11 + k % 3] ? 1 : 0);
            EXPECT_EQ(arriba, v);
        }
    }
}

// The count field is 8 bits up to version 9 and 16 at version 10: a symbol
// that differs from the reference in the count would differ in every
// following bit.
TEST(CodigoQr, IgualBitABitQueLaReferenciaEnCadaVersionYMascara) {
    std::mt19937 azar(1234);
    const int largos[] = {0, 14, 26, 42, 62, 84, 106, 122, 152, 180, 213};
    for (int v = 1; v <= 10; ++v) {
        for (int largo : {largos[v - 1] + 1, largos[v]}) {
            if (v == 1 && largo == 1) largo = 0;
            QByteArray bytes(largo, 0);
            for (auto& b : bytes) b = static_cast<char>(azar() & 0xFF);
            ASSERT_EQ(CodigoQr::versionPara(largo), v);
            for (int m = 0; m < 8; ++m) {
                const CodigoQr c = CodigoQr::conMascara(bytes, m);
                EXPECT_EQ(c.modulos, referencia(bytes, v, m))
                    << "version " << v << ", " << largo << " bytes, mask " << m;
            }
        }
    }
}

// Our choice is the mask of least penalty, lower on ties; the symbol is the
// forced-mask symbol of that mask.
TEST(CodigoQr, ElegidaEsLaMascaraDeMenorPenalizacion) {
    for (const QByteArray& texto :
         {QByteArray("http://192.168.1.20:8770/?t=abcdefghij"), relleno(100, 'z')}) {
        int mejor = 0, menor = 1 << 30;
        for (int m = 0; m < 8; ++m) {
            const int p = CodigoQr::penalizacion(CodigoQr::conMascara(texto, m).modulos);
            if (p < menor) {
                menor = p;
                mejor = m;
            }
        }
        EXPECT_EQ(CodigoQr::bytes(texto).modulos, CodigoQr::conMascara(texto, mejor).modulos);
    }
}

TEST(CodigoQr, PenalizacionCalculadaAMano) {
    // All light, 21 × 21: 42 runs of 21 (3 + 16 each), 400 blocks, 0 % dark.
    EXPECT_EQ(CodigoQr::penalizacion(Matriz(21, std::vector<bool>(21, false))), 798 + 1200 + 100);
    EXPECT_EQ(CodigoQr::penalizacion(Matriz(21, std::vector<bool>(21, true))), 798 + 1200 + 100);
    // A checkerboard: no runs, no blocks, 50 % (even side) → 0.
    Matriz tablero(20, std::vector<bool>(20));
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) tablero[i][j] = (i + j) % 2 == 0;
    EXPECT_EQ(CodigoQr::penalizacion(tablero), 0);
    // One run of 7 dark in a checkerboard row: that row's run scores 5; the
    // changed modules form no 2 × 2 block; 203/400 dark → 50 %.
    Matriz tramo = tablero;
    for (int j = 4; j < 11; ++j) tramo[4][j] = true;
    EXPECT_EQ(CodigoQr::penalizacion(tramo), 5);
    // A 1:1:3:1:1 finder-like row costs nothing beyond its runs.
    Matriz buscador(10, std::vector<bool>(10));
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) buscador[i][j] = (i + j) % 2 == 0;
    Matriz conPatron = buscador;
    const bool patron[] = {false, false, false, false, true, false, true, true, true, false};
    for (int j = 0; j < 10; ++j) conPatron[0][j] = patron[j];
    // Runs: the 4-light run scores nothing; blocks: none; balance unchanged
    // class (|p − 50| < 5).
    EXPECT_EQ(CodigoQr::penalizacion(conPatron), 0);
}

// Two masks whose symbols score the same: the lower-numbered one wins. The
// empty text's symbols are searched for such a pair; the choice then must
// be the lowest-numbered among the masks of least penalty.
TEST(CodigoQr, EnEmpateGanaLaMascaraMenor) {
    bool huboEmpate = false;
    for (int largo = 0; largo <= 30 && !huboEmpate; ++largo) {
        const QByteArray bytes = relleno(largo, static_cast<char>('0' + largo % 10));
        std::vector<int> p;
        for (int m = 0; m < 8; ++m)
            p.push_back(CodigoQr::penalizacion(CodigoQr::conMascara(bytes, m).modulos));
        const int menor = *std::min_element(p.begin(), p.end());
        const int primera = static_cast<int>(std::find(p.begin(), p.end(), menor) - p.begin());
        if (std::count(p.begin(), p.end(), menor) > 1) huboEmpate = true;
        EXPECT_EQ(CodigoQr::bytes(bytes).modulos, CodigoQr::conMascara(bytes, primera).modulos)
            << largo;
    }
    EXPECT_TRUE(huboEmpate) << "no text with two masks of equal least penalty was found";
}

}  // namespace
