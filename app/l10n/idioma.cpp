#include "l10n/idioma.h"

#include <atomic>

#include "l10n/app_localizations_de.h"
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_es.h"
#include "l10n/app_localizations_fr.h"
#include "l10n/app_localizations_it.h"
#include "l10n/app_localizations_pt.h"
#include "l10n/lookup_app_localizations.h"

namespace l10n {

namespace {

constexpr IdiomaApp kIdiomasApp[] = {
    {u"es", u"Español"},   {u"en", u"English"}, {u"fr", u"Français"},
    {u"pt", u"Português"}, {u"de", u"Deutsch"}, {u"it", u"Italiano"},
};

// Languages without a catalogue of their own whose speakers read Spanish.
constexpr QStringView kPrestanEspanol[] = {u"ca", u"gl", u"eu"};

FuenteIdiomaSistema& fuenteSistema() {
    static FuenteIdiomaSistema fuente;
    return fuente;
}

// One immortal object per language: catalogues are immutable and carry no
// state but their code, so the current one can be swapped by pointer and a
// reference handed out earlier never dangles.
const AppLocalizations& catalogoDe(const QString& codigo) {
    static const AppLocalizationsDe de;
    static const AppLocalizationsEn en;
    static const AppLocalizationsEs es;
    static const AppLocalizationsFr fr;
    static const AppLocalizationsIt it;
    static const AppLocalizationsPt pt;
    for (const AppLocalizations* c :
         {static_cast<const AppLocalizations*>(&de), static_cast<const AppLocalizations*>(&en),
          static_cast<const AppLocalizations*>(&es), static_cast<const AppLocalizations*>(&fr),
          static_cast<const AppLocalizations*>(&it), static_cast<const AppLocalizations*>(&pt)})
        if (c->localeCanonico() == codigo) return *c;
    return en;  // idiomaPara answers only the six codes
}

std::atomic<const AppLocalizations*> actual{nullptr};

}  // namespace

std::span<const IdiomaApp> idiomasApp() {
    return kIdiomasApp;
}

void ponerFuenteIdiomaSistema(FuenteIdiomaSistema fuente) {
    fuenteSistema() = std::move(fuente);
}

QString idiomaPara(const std::optional<QString>& codigo) {
    QString c;
    if (codigo) {
        c = *codigo;
    } else {
        const FuenteIdiomaSistema& fuente = fuenteSistema();
        c = codigoIdioma(fuente ? fuente() : QLocale::system());
    }
    for (const IdiomaApp& idioma : kIdiomasApp)
        if (c == idioma.codigo) return c;
    for (QStringView prestado : kPrestanEspanol)
        if (c == prestado) return QStringLiteral("es");
    return QStringLiteral("en");
}

const AppLocalizations& ponerIdioma(const std::optional<QString>& codigo) {
    const AppLocalizations& catalogo = catalogoDe(idiomaPara(codigo));
    actual.store(&catalogo, std::memory_order_release);
    return catalogo;
}

const AppLocalizations& tr() {
    const AppLocalizations* c = actual.load(std::memory_order_acquire);
    if (c) return *c;
    // First read before start-up set it: the system's language. A concurrent
    // ponerIdioma wins over this default.
    const AppLocalizations* sistema = &catalogoDe(idiomaPara(std::nullopt));
    actual.compare_exchange_strong(c, sistema, std::memory_order_acq_rel);
    return *actual.load(std::memory_order_acquire);
}

}  // namespace l10n
