#include "preparar/manifiesto.h"

#include "comun/cliente_http.h"
#include "comun/errores.h"
#include "l10n/idioma.h"
#include "preparar/error_descarga.h"

namespace {

const Json& miembro(const Json& objeto, const char* nombre) {
    const auto it = objeto.find(nombre);
    if (it == objeto.end())
        throw ErrorTipoDatos(QStringLiteral("manifest: missing \"%1\"").arg(QLatin1String(nombre)));
    return *it;
}

QString texto(const Json& objeto, const char* nombre) {
    const Json& v = miembro(objeto, nombre);
    if (!v.is_string())
        throw ErrorTipoDatos(
            QStringLiteral("manifest: \"%1\" is not a text").arg(QLatin1String(nombre)));
    return QString::fromStdString(v.get<std::string>());
}

// A number read as a whole number (a real is truncated); negative and
// out-of-range values are refused.
qint64 entero(const Json& objeto, const char* nombre) {
    const Json& v = miembro(objeto, nombre);
    if (!v.is_number())
        throw ErrorTipoDatos(
            QStringLiteral("manifest: \"%1\" is not a number").arg(QLatin1String(nombre)));
    if (v.is_number_unsigned() || v.is_number_integer()) {
        const auto n = v.get<long long>();
        if (n < 0) throw ErrorTipoDatos(QStringLiteral("manifest: negative size"));
        return n;
    }
    const double d = v.get<double>();
    if (!(d >= 0) || d > 9.0e18)
        throw ErrorTipoDatos(QStringLiteral("manifest: size out of range"));
    return static_cast<qint64>(d);
}

[[noreturn]] void noEsProcesado() {
    throw ErrorDescarga(l10n::tr().manifiestoNoEsProcesado());
}

// Each size may reach 9e18 bytes; the space rule adds the parts' sizes, the
// installed size and a margin. Together they must stay far below the range
// of a qint64 (no real program comes near 2^62 bytes).
constexpr qint64 maxTotal = qint64(1) << 62;

}  // namespace

bool nombreLlano(const QString& nombre) {
    return !nombre.isEmpty() && nombre != QLatin1String(".") && nombre != QLatin1String("..") &&
           !nombre.contains(QLatin1Char('/')) && !nombre.contains(QLatin1Char('\\')) &&
           !nombre.contains(QChar(0));
}

qint64 Manifiesto::bytesDescarga() const {
    qint64 suma = 0;
    for (const Parte& p : partes) suma += p.bytes;
    return suma;
}

Manifiesto Manifiesto::json(const Json& j, const QUrl& base) {
    if (!j.is_object()) noEsProcesado();
    const auto formato = j.find("formato");
    if (formato == j.end() || !formato->is_string() ||
        formato->get<std::string>() != "velisto-procesado")
        noEsProcesado();
    Manifiesto m;
    m.version = texto(j, "version");
    m.bytesInstalado = entero(j, "bytes_instalado");
    const Json& partes = miembro(j, "partes");
    if (!partes.is_array())
        throw ErrorTipoDatos(QStringLiteral("manifest: \"partes\" is not a list"));
    for (const Json& p : partes) {
        if (!p.is_object())
            throw ErrorTipoDatos(QStringLiteral("manifest: a part is not an object"));
        Parte parte;
        parte.nombre = texto(p, "nombre");
        if (!nombreLlano(parte.nombre)) noEsProcesado();
        parte.url = base.resolved(QUrl(texto(p, "url")));
        // Qt would also GET (and PUT) file: and other addresses.
        if (!ClienteHttp::direccionValida(parte.url)) noEsProcesado();
        parte.sha256 = texto(p, "sha256");
        parte.bytes = entero(p, "bytes");
        m.partes.push_back(std::move(parte));
    }
    // Sizes that would wrap the sums negative would pass the free-space
    // check: such a manifest is damaged.
    qint64 total = m.bytesInstalado;
    for (const Parte& p : m.partes) {
        if (p.bytes > maxTotal - total) noEsProcesado();
        total += p.bytes;
    }
    if (total > maxTotal) noEsProcesado();
    return m;
}
