/*
 * Builds the guest page by filling an HTML template with texts in the current interface language.
 * textosPagina gathers the texts under fixed keys; paginaFiesta then puts the same set into the
 * page twice, as a JSON object for the script and as escaped HTML in place of the {{key}} markers.
 * The template is kept after its first reading, whereas the texts are collected again on every
 * call, so a change of language shows in the next page built.
 */
#include "fiesta/pagina_fiesta.h"

#include <QFile>
#include <QRegularExpression>

#include "comun/funciones_edicion.h"
#include "l10n/idioma.h"

namespace {

const QString& plantilla() {
    // The lambda runs once, on the first call, and later calls share the same string. A template
    // that cannot be opened ends the program through qFatal.
    static const QString texto = [] {
        QFile f(QStringLiteral(":/fiesta/pagina_fiesta.html"));
        if (!f.open(QIODevice::ReadOnly)) qFatal("the guest page template is missing");
        return QString::fromUtf8(f.readAll());
    }();
    return texto;
}

// Makes a text fit for element content and for quoted attributes alike: both kinds of quote are
// escaped as well as the angle brackets. Each character is looked at once, so the "&" of an entity
// just written is not escaped again: "R&B" becomes "R&amp;B".
QString escaparHtml(const QString& s) {
    QString r;
    r.reserve(s.size() + 16);
    for (const QChar c : s) {
        switch (c.unicode()) {
            case u'&':
                r += QLatin1String("&amp;");
                break;
            case u'<':
                r += QLatin1String("&lt;");
                break;
            case u'>':
                r += QLatin1String("&gt;");
                break;
            case u'"':
                r += QLatin1String("&quot;");
                break;
            case u'\'':
                r += QLatin1String("&#39;");
                break;
            case u'/':
                r += QLatin1String("&#47;");
                break;
            default:
                r += c;
        }
    }
    return r;
}

// The marked texts: the catalogue's placeholders replaced by U+0001 and
// U+0002, which the page's script fills in.
const QString primero = QString(QChar(1));
const QString segundo = QString(QChar(2));

}  // namespace

nlohmann::ordered_json textosPagina() {
    const auto& t = l10n::tr();
    const std::pair<const char*, QString> textos[] = {
        {"titulo", t.fiestaTituloPagina()},
        {"nombreApp", funcionesEdicion().nombreApp()},
        {"cola", t.fiestaCola()},
        {"pedir", t.fiestaPedirCancion()},
        {"ranking", t.fiestaRanking()},
        {"mando", t.mandoAnfitrion()},
        {"pausar", t.fiestaPausar()},
        {"seguir", t.seguir()},
        {"saltar", t.fiestaSaltarCancion()},
        {"siguientes", t.fiestaSiguientes()},
        {"colaVacia", t.fiestaColaVacia()},
        {"tuNombre", t.fiestaTuNombre()},
        {"comoTeLlamamos", t.fiestaComoTeLlamamos()},
        {"cancion", t.fiestaCancion()},
        {"buscar", t.fiestaBuscarTituloArtista()},
        {"rankingNoche", t.rankingNoche()},
        {"nadieCantado", t.fiestaNadieCantado()},
        {"sinRespuesta", t.fiestaSinRespuesta()},
        {"error", QStringLiteral("Error")},
        {"ahoraCanta", t.fiestaAhoraCanta()},
        {"enPausa", t.fiestaEnPausaCanta()},
        {"unVoto", t.fiestaUnVoto()},
        {"votos", t.fiestaVotos()},
        {"votado", t.fiestaVotado()},
        {"votar", t.fiestaVotar()},
        {"subir", t.fiestaSubir()},
        {"quitar", t.quitar()},
        {"apuntarme", t.fiestaApuntarme()},
        {"ningunaCoincide", t.fiestaNingunaCoincide()},
        {"bibliotecaVacia", t.fiestaBibliotecaVacia()},
        {"escribeNombre", t.fiestaEscribeNombreArriba()},
        {"apuntado", t.fiestaApuntado()},
        {"tuVoz", t.fiestaTuVoz()},
        {"vozOriginal", t.tonoOriginalCorto()},
        {"vozGrave", t.vozGraveHombre()},
        {"vozAguda", t.vozAgudaMujer()},
        {"tono", t.tono()},
        {"ayudaVoz", t.fiestaAyudaVoz()},
    };
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // The keys must match the names used in the template's markers and script. The ordered JSON
    // type keeps them in the order of the array above.
    for (const auto& [clave, texto] : textos) j[clave] = texto.toStdString();
    return j;
}

QString paginaFiesta() {
    const nlohmann::ordered_json textos = textosPagina();
    QString pagina = plantilla();
    // This has to come before the marker pass below: {{idioma}} has the shape of a marker but is
    // no key of the texts, so that pass would remove it.
    pagina.replace(QLatin1String("{{idioma}}"), l10n::tr().localeCanonico());
    // "<" escaped: a text holding "</script>" cannot end the script.
    QString json = QString::fromStdString(textos.dump());
    json.replace(u'<', QLatin1String("\\u003c"));
    pagina.replace(QLatin1String("/*TEXTOS*/{}"), json);

    static const QRegularExpression marcador(QStringLiteral("\\{\\{(\\w+)\\}\\}"));
    QString salida;
    salida.reserve(pagina.size() + 2048);
    qsizetype desde = 0;
    // Copies the stretch before each marker, then the marker's text. In "<b>{{cola}}</b>" the
    // match covers positions 3 to 11, so "<b>" is copied first and `desde` moves to 11.
    for (auto it = marcador.globalMatch(pagina); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        salida += QStringView(pagina).mid(desde, m.capturedStart() - desde);
        const auto valor = textos.find(m.captured(1).toStdString());
        // A marker with an unknown name leaves nothing in the page, as `desde` passes over it
        // either way.
        if (valor != textos.end())
            salida += escaparHtml(QString::fromStdString(valor->get<std::string>()));
        desde = m.capturedEnd();
    }
    salida += QStringView(pagina).mid(desde);
    return salida;
}
