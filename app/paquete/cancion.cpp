/*
 * Opens a song folder by testing its manifest, keeps that manifest as a map in memory, and answers
 * the getters from the map. Lyrics and melody are not kept: they are read from disk at each call,
 * with reading errors turned into the catalogue's words. Edits change the map first and then go
 * through one shared rewrite, which saves the whole map and counts a library change. Saving lyrics
 * writes their file before the manifest that holds their digest.
 */
#include "paquete/cancion.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "comun/errores.h"
#include "comun/escritura_atomica.h"
#include "paquete/biblioteca.h"
#include "paquete/error_paquete.h"
#include "paquete/lectura_json.h"
#include "paquete/ruta_paquete.h"
#include "paquete/textos_paquete.h"

namespace {

// Serves both as the file's name and as the place named in type errors, as in
// "manifest.json.titulo: a text expected".
const QString kManifest = QStringLiteral("manifest.json");
const QString kLetra = QStringLiteral("letra.json");

// Lowercase hexadecimal SHA-256 of a file, read in chunks; none when it
// cannot be read.
std::optional<QByteArray> sha256DeArchivo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Hashes from the current position to the end and answers false when the end is not reached,
    // so a read that breaks off gives no digest instead of that of a partial file.
    if (!h.addData(&f)) return std::nullopt;
    return h.result().toHex();
}

// Reads one of the song's files through `leer`. A file that cannot be read
// is a damaged song to the user: the error says so in the catalogue's words,
// naming the file, and the reader's own text (the JSON library's, with the
// full path) goes to the log. The kind of error stays, so callers still tell
// a missing file, a format error and a data-type error apart.
template <class F>
auto leerDeLaCancion(const QString& nombre, F&& leer) {
    // Shared by the three handlers below, each of which rethrows its own type. Any other
    // exception, such as ErrorPaquete, passes through unlogged and unchanged.
    const auto registrar = [&](const ErrorVelisto& e) {
        qWarning().noquote() << "cancion: cannot read" << nombre << "-" << e.what();
    };
    try {
        return leer();
    } catch (const ErrorFormato& e) {
        registrar(e);
        throw ErrorFormato(textos::cancionDanada(nombre));
    } catch (const ErrorTipoDatos& e) {
        registrar(e);
        throw ErrorTipoDatos(textos::cancionDanada(nombre));
    } catch (const ErrorArchivo& e) {
        registrar(e);
        throw ErrorArchivo(textos::cancionDanada(nombre), e.ruta());
    }
}

}  // namespace

// Tests nothing itself; abrir has checked the format and version before it gets here.
Cancion::Cancion(QString carpeta, Json manifest)
    : carpeta_(std::move(carpeta)), manifest_(std::move(manifest)) {}

Cancion Cancion::abrir(const QString& carpeta) {
    const QString ruta = QDir(carpeta).filePath(kManifest);
    if (!QFileInfo::exists(ruta)) throw ErrorPaquete(textos::faltaManifestJson());
    Json m = leerJson(ruta);
    // Must come before the lookups: in an array, find would answer end, and the file would be
    // reported as not a song package instead of as a type error.
    lectura::objeto(m, kManifest);
    auto formato = m.find("formato");
    if (formato == m.end() || !formato->is_string() ||
        formato->get<std::string>() != "velisto-paquete")
        throw ErrorPaquete(textos::noEsPaqueteCancion());
    auto version = m.find("version_formato");
    // An absent or null version is a type error, while a present one of another value or type gets
    // the "update the app" message below.
    if (version == m.end() || version->is_null())
        throw ErrorTipoDatos(QStringLiteral("manifest.json.version_formato: a number expected"));
    // 1 and 1.0 are the same number.
    if (!(version->is_number() && version->get<double>() == 1.0)) {
        // A text is shown without its JSON quotes. The text "1" also ends here, since only a
        // number passes the test above.
        const QString texto = version->is_string()
                                  ? QString::fromStdString(version->get<std::string>())
                                  : QString::fromStdString(version->dump());
        throw ErrorPaquete(textos::paqueteVersionActualizaApp(texto));
    }
    return Cancion(carpeta, std::move(m));
}

QString Cancion::id() const {
    return lectura::texto(manifest_, "id", kManifest);
}

QString Cancion::titulo() const {
    return lectura::texto(manifest_, "titulo", kManifest);
}

std::optional<QString> Cancion::artista() const {
    auto it = manifest_.find("artista");
    // Null counts as absent, but a present value of another type, such as 5, still raises
    // ErrorTipoDatos.
    if (it == manifest_.end() || it->is_null()) return std::nullopt;
    return lectura::texto(manifest_, "artista", kManifest);
}

double Cancion::duracion() const {
    return lectura::numero(manifest_, "duracion_s", kManifest);
}

bool Cancion::tieneCoros() const {
    // A manifest without a "pistas" object raises ErrorTipoDatos; it does not answer false.
    const Json& pistas = lectura::miembroObjeto(manifest_, "pistas", kManifest);
    auto it = pistas.find("coros");
    return it != pistas.end() && !it->is_null();
}

QString Cancion::ruta(const QString& nombre) const {
    return QDir(carpeta_).filePath(nombre);
}

QString Cancion::tomas() const {
    return ruta(QStringLiteral("tomas"));
}

Json Cancion::json_(const QString& nombre) const {
    Json v = leerJson(ruta(nombre));
    lectura::objeto(v, nombre);
    return v;
}

Letra Cancion::letra() const {
    // The parsing runs inside the lambda too, so its errors are translated like those of the
    // reading.
    return leerDeLaCancion(kLetra, [&] { return Letra::json(json_(kLetra)); });
}

Melodia Cancion::melodia() const {
    const QString nombre = QStringLiteral("melodia.json");
    return leerDeLaCancion(nombre, [&] {
        const QString archivo = ruta(nombre);
        return Melodia::decodificar(leerArchivo(archivo), archivo);
    });
}

QStringList Cancion::comprobar() const {
    // A manifest without the list raises ErrorTipoDatos, whereas an empty list answers no
    // failures.
    const Json& lista = lectura::miembroObjeto(manifest_, "sha256", kManifest);
    QStringList fallan;
    for (auto it = lista.begin(); it != lista.end(); ++it) {
        const QString nombre = QString::fromStdString(it.key());
        const std::optional<QString> relativa = normalizarRutaPaquete(nombre);
        if (!relativa) {
            // Never read a file outside the song folder for a listed name.
            fallan.append(nombre);
            continue;
        }
        const std::optional<QByteArray> real = sha256DeArchivo(ruta(*relativa));
        // The order matters: `real` is dereferenced and the text reference taken only once both
        // are known to exist. A digest that is not a text counts as a failure.
        const bool igual = real && it.value().is_string() &&
                           it.value().get_ref<const std::string&>() == real->toStdString();
        if (!igual) fallan.append(nombre);
    }
    return fallan;
}

void Cancion::guardarLetra(const Letra& letra) {
    // Test the digest list before anything is written.
    if (auto it = manifest_.find("sha256"); it != manifest_.end() && !it->is_object())
        throw ErrorTipoDatos(QStringLiteral("manifest.json.sha256: an object expected"));
    // The same bytes are written and hashed, so the digest matches the file without reading it
    // back.
    const QByteArray bytes = codificarJson(letra.toJson(), -1);
    escribirAtomicamente(ruta(kLetra), bytes);
    // Creates the "sha256" object when the manifest has none. On a text or number this indexing
    // would throw, with the lyrics already written, hence the test at the top.
    manifest_["sha256"][kLetra.toStdString()] =
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    reescribirManifest();
}

void Cancion::renombrar(const QString& titulo, const std::optional<QString>& artista) {
    // A blank title keeps the old one: "  " changes nothing, " Luna " stores "Luna".
    if (!titulo.trimmed().isEmpty()) manifest_["titulo"] = titulo.trimmed().toStdString();
    if (artista && !artista->trimmed().isEmpty())
        manifest_["artista"] = artista->trimmed().toStdString();
    reescribirManifest();
}

void Cancion::editarDatos(const QString& titulo, const QString& artista) {
    // Tested before the map is touched, so a refused edit leaves both memory and disk as they
    // were.
    if (titulo.trimmed().isEmpty()) throw ErrorArgumento(textos::tituloNoPuedeEstarVacio());
    manifest_["titulo"] = titulo.trimmed().toStdString();
    // Unlike renombrar, a blank artist is a change here: the key goes and artista() then answers
    // none. Erasing an absent key does nothing.
    if (artista.trimmed().isEmpty())
        manifest_.erase("artista");
    else
        manifest_["artista"] = artista.trimmed().toStdString();
    reescribirManifest();
}

// The count comes after the write, so a write that raises is not counted as a change.
void Cancion::reescribirManifest() const {
    escribirJson(ruta(kManifest), manifest_, 2);
    Biblioteca::anotarCambio();
}
