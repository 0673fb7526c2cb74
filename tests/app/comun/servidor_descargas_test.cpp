// The download server's address is a build setting: this suite builds the
// edition switches again with another address (see CMakeLists.txt) and
// checks that both manifests are fetched from it by default.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "comun/funciones_edicion.h"
#include "preparar/actualizaciones.h"
#include "preparar/componentes.h"

namespace {

TEST(ServidorDescargas, SaleDelAjusteDeLaConstruccion) {
    ASSERT_EQ(FuncionesEdicion::servidorDescargas, QStringLiteral(SERVIDOR_DE_PRUEBA));
    qunsetenv("VELISTO_URL_PROCESADO");
    qunsetenv("VELISTO_URL_ACTUALIZACIONES");
    QTemporaryDir local;
    Componentes componentes(local.path());
    EXPECT_EQ(componentes.urlManifiesto(),
              QStringLiteral(SERVIDOR_DE_PRUEBA "/descargas/procesado/procesado.json"));
    Actualizaciones actualizaciones(componentes);
    EXPECT_EQ(actualizaciones.url(), funcionesEdicion().urlActualizaciones());
    EXPECT_TRUE(actualizaciones.url().startsWith(QStringLiteral(SERVIDOR_DE_PRUEBA "/descargas/")));
}

}  // namespace
