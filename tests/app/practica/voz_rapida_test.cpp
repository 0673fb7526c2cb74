/*
 * Checks the conversion between quick voices and their names: the QString and string_view
 * overloads must agree, and any text tested that is not an exact name falls back to original.
 */
#include "practica/voz_rapida.h"

#include <gtest/gtest.h>

TEST(VozRapida, SoloElNombreExactoEligeUnaVoz) {
    struct Caso {
        const char* texto;
        VozRapida voz;
    };
    for (const Caso& c : {Caso{"aguda", VozRapida::aguda}, Caso{"grave", VozRapida::grave},
                          Caso{"original", VozRapida::original}, Caso{"Aguda", VozRapida::original},
                          Caso{"", VozRapida::original}, Caso{" grave", VozRapida::original}}) {
        EXPECT_EQ(vozRapidaDe(QString::fromUtf8(c.texto)), c.voz) << c.texto;
        EXPECT_EQ(vozRapidaDe(std::string_view(c.texto)), c.voz) << c.texto;
    }
    // For original this would hold even with an unknown name, because the fallback is the same
    // value.
    for (VozRapida v : {VozRapida::original, VozRapida::grave, VozRapida::aguda})
        EXPECT_EQ(vozRapidaDe(std::string_view(nombreVozRapida(v))), v);
}
