/*
 * Checks how text becomes an edition, how enumeration values turn back into text, and what the
 * fixed record of each edition allows. A text goes through edicionDe to an Edicion, while
 * FuncionesEdicion::pro and FuncionesEdicion::party hold the features, names, data folder and
 * update address. Both records can be read in either build; the last test ties the build's
 * VELISTO_EDICION to the record that funcionesEdicion() returns.
 */
#include "comun/edicion.h"

#include <gtest/gtest.h>

#include "comun/funciones_edicion.h"

// Outer blanks and letter case are ignored, so "  Party\t" reads as "party". A text that is not
// recognised is no error: the empty text, "fiesta" and "velisto party" with a space instead of the
// hyphen all fall back to pro.
TEST(Edicion, textoDeEdicion) {
    struct Caso {
        const char* texto;
        Edicion esperada;
    } casos[] = {
        {"party", Edicion::party},
        {"  Party\t", Edicion::party},
        {"PARTY", Edicion::party},
        {"velisto-party", Edicion::party},
        {" Velisto-Party ", Edicion::party},
        {"pro", Edicion::pro},
        {"PRO", Edicion::pro},
        {"", Edicion::pro},
        {"fiesta", Edicion::pro},
        {"velisto party", Edicion::pro},
    };
    for (const auto& c : casos)
        EXPECT_EQ(edicionDe(QString::fromUtf8(c.texto)), c.esperada) << "'" << c.texto << "'";
}

TEST(Edicion, textosDeLasEnumeraciones) {
    EXPECT_EQ(nombre(Edicion::pro), "pro");
    EXPECT_EQ(nombre(Edicion::party), "party");
    EXPECT_EQ(texto(Edicion::party), "Edicion.party");
    EXPECT_EQ(texto(ControlTono::completo), "ControlTono.completo");
    EXPECT_EQ(texto(EfectosToma::sencillos), "EfectosToma.sencillos");
}

TEST(Edicion, registrosDeCadaEdicion) {
    const FuncionesEdicion& p = FuncionesEdicion::pro;
    EXPECT_EQ(p.edicion, Edicion::pro);
    EXPECT_EQ(p.controlTono, ControlTono::completo);
    EXPECT_TRUE(p.tonoTurnos && p.dificultadExperto && p.controlVelocidad && p.practicarFrase &&
                p.mapaCalor && p.detalleResultado && p.editorLetra);
    EXPECT_EQ(p.efectosToma, EfectosToma::completos);
    EXPECT_EQ(p.nombreApp(), "Velisto Pro");
    // The pro folder is not the application's name, unlike party's. The two must differ, or both
    // editions would share one data folder.
    EXPECT_EQ(p.carpetaDatos(), "Velisto");

    const FuncionesEdicion& f = FuncionesEdicion::party;
    EXPECT_EQ(f.edicion, Edicion::party);
    EXPECT_EQ(f.controlTono, ControlTono::sencillo);
    // Guests choose their key in both editions.
    EXPECT_TRUE(f.tonoTurnos);
    EXPECT_FALSE(f.dificultadExperto || f.controlVelocidad || f.practicarFrase || f.mapaCalor ||
                 f.detalleResultado || f.editorLetra);
    EXPECT_EQ(f.efectosToma, EfectosToma::sencillos);
    EXPECT_EQ(f.nombreApp(), "Velisto Party");
    EXPECT_EQ(f.carpetaDatos(), "Velisto Party");
}

TEST(Edicion, direccionDeActualizaciones) {
    EXPECT_EQ(FuncionesEdicion::pro.urlActualizaciones("https://ejemplo.org"),
              "https://ejemplo.org/descargas/app/actualizaciones.json");
    // A base that already ends in a slash must not produce a double one.
    EXPECT_EQ(FuncionesEdicion::party.urlActualizaciones("https://ejemplo.org/"),
              "https://ejemplo.org/descargas/app-party/actualizaciones.json");
    EXPECT_TRUE(
        FuncionesEdicion::pro.urlActualizaciones().endsWith("/descargas/app/actualizaciones.json"));
}

// The build's edition decides the record every screen reads.
TEST(Edicion, laEdicionCompiladaEligeSuRegistro) {
    const QString compilada = QStringLiteral(VELISTO_EDICION);
    EXPECT_EQ(edicionCompilada(), compilada);
    const Edicion e = compilada == "party" ? Edicion::party : Edicion::pro;
    EXPECT_EQ(funcionesEdicion().edicion, e);
    // Compares addresses, not contents: the call must return the shared record itself, never a
    // copy.
    EXPECT_EQ(&funcionesEdicion(),
              e == Edicion::party ? &FuncionesEdicion::party : &FuncionesEdicion::pro);
}
