// The desktop's file dialogs start where the user's files are, and the
// cloud-mode audio picker is titled and labelled in the interface language.
#include "comun/dialogos.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "comun/plataforma.h"
#include "l10n/idioma.h"
#include "soporte/app_qt.h"
#include "soporte/archivos_qt.h"
#include "soporte/dialogos_falsos.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using velisto::prueba::appQt;
using velisto::prueba::carpetaTemporalQt;

// HOME and the XDG folders in a fresh folder for one test, and another
// working directory; all put back afterwards.
class CasaPrueba {
  public:
    CasaPrueba()
        : casa_(QDir::cleanPath(carpetaTemporalQt("dialogos_casa"))),
          trabajo_(carpetaTemporalQt("dialogos_trabajo")),
          casaAntes_(qgetenv("HOME")),
          configAntes_(qgetenv("XDG_CONFIG_HOME")),
          cwdAntes_(QDir::currentPath()) {
        qputenv("HOME", casa_.toUtf8());
        qputenv("XDG_CONFIG_HOME", (casa_ + "/.config").toUtf8());
        QDir::setCurrent(trabajo_);
    }
    ~CasaPrueba() {
        qputenv("HOME", casaAntes_);
        qputenv("XDG_CONFIG_HOME", configAntes_);
        QDir::setCurrent(cwdAntes_);
    }
    const QString& casa() const { return casa_; }

  private:
    QString casa_, trabajo_;
    QByteArray casaAntes_, configAntes_;
    QString cwdAntes_;
};

QFileDialog* dialogoAbierto() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Started from a checkout, the save dialog opened in the checkout.
TEST(Dialogos, EmpiezanEnLaMusicaDelUsuarioOEnSuCasaNuncaDondeSeArranco) {
    appQt();
    CasaPrueba c;
    EXPECT_EQ(dialogos::carpetaInicial(), c.casa());  // no music folder yet
    ASSERT_TRUE(QDir().mkpath(c.casa() + "/Music"));
    EXPECT_EQ(dialogos::carpetaInicial(), c.casa() + "/Music");

    std::vector<std::optional<QString>> respuestas;
    dialogos::guardarArchivo(QStringLiteral("Guardar"), {{QStringLiteral("WAV"), "*.wav"}},
                             QStringLiteral("mi version.wav"),
                             [&](std::optional<QString> r) { respuestas.push_back(r); });
    QFileDialog* d = dialogoAbierto();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(QDir::cleanPath(d->directory().absolutePath()), c.casa() + "/Music");
    d->reject();
    dialogos::abrirArchivo(QStringLiteral("Abrir"), {{QStringLiteral("WAV"), "*.wav"}},
                           [&](std::optional<QString> r) { respuestas.push_back(r); });
    d = dialogoAbierto();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(QDir::cleanPath(d->directory().absolutePath()), c.casa() + "/Music");
    d->reject();
    EXPECT_EQ(respuestas, (std::vector<std::optional<QString>>{std::nullopt, std::nullopt}));
}

// The picker had no title and a filter named "Audio" in every language.
TEST(Dialogos, ElSelectorDeAudioDelModoNubeTieneTituloYFiltroEnElIdioma) {
    appQt();
    auto falsos = std::make_unique<velisto::prueba::DialogosFalsos>();
    velisto::prueba::DialogosFalsos* f = falsos.get();
    dialogos::instalar(std::move(falsos));
    for (const char* idioma : {"es", "en"}) {
        l10n::ponerIdioma(QString::fromLatin1(idioma));
        Plataforma::elegirAudio([](std::optional<Plataforma::AudioElegido>) {});
        ASSERT_FALSE(f->titulos.empty());
        EXPECT_EQ(f->titulos.back(), l10n::tr().eligeCancion()) << idioma;
        ASSERT_EQ(f->filtros.back().size(), 1u);
        EXPECT_EQ(f->filtros.back()[0].first, l10n::tr().audioVideo()) << idioma;
        EXPECT_TRUE(f->filtros.back()[0].second.contains("*.opus"));
    }
    EXPECT_EQ(f->titulos, (std::vector<QString>{"Elige una canción", "Choose a song"}));
    dialogos::instalar(nullptr);
}

}  // namespace
