#include "practica/lectura_historial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "comun/archivo_json.h"
#include "comun/errores.h"

namespace {

[[noreturn]] void invalido(const char* clave) {
    throw ErrorTipoDatos(
        QStringLiteral("historial.json: \"%1\" has the wrong type").arg(QLatin1String(clave)));
}

// Builds one JSON value from the parser's events: an attempt object, whose
// nesting is shallow, never the whole file.
class Valor {
  public:
    void empezar() {
        raiz_ = Json();
        pila_.clear();
        hueco_ = &raiz_;
    }
    void escalar(Json v) { *hueco() = std::move(v); }
    void abrir(Json contenedor) {
        Json* j = hueco();
        *j = std::move(contenedor);
        pila_.push_back(j);
    }
    // The slot is made at once, as the parser's own DOM builder does: the
    // value that follows fills it. Pointers into the parent stay valid, since
    // nothing is added to the parent while its child is being built.
    void clave(const std::string& k) { hueco_ = &(*pila_.back())[k]; }
    void cerrar() { pila_.pop_back(); }
    // The value has closed (a scalar, or the container that was opened first).
    bool completo() const { return pila_.empty(); }
    Json& valor() { return raiz_; }

  private:
    Json* hueco() {
        if (pila_.empty()) return &raiz_;
        Json* arriba = pila_.back();
        if (arriba->is_array()) {
            arriba->push_back(nullptr);
            return &arriba->back();
        }
        return hueco_;
    }

    Json raiz_;
    std::vector<Json*> pila_;
    Json* hueco_ = &raiz_;
};

// The parser's events, walked with the file's shape in mind. The parser
// checks the syntax (brackets match, keys come before values), so each event
// is taken as the position says it must be.
class Lector final : public nlohmann::json_sax<Json> {
  public:
    Lector(const QString& origen, const DestinoLectura& destino)
        : origen_(origen), destino_(destino) {}

    bool null() override { return escalar(Json(nullptr)); }
    bool boolean(bool v) override { return escalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return escalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return escalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return escalar(Json(v)); }
    bool string(string_t& v) override { return escalar(Json(std::move(v))); }
    bool binary(binary_t&) override { return escalar(Json()); }  // never in JSON text
    bool start_object(std::size_t) override { return abrir(Json::object()); }
    bool start_array(std::size_t) override { return abrir(Json::array()); }
    bool end_object() override { return cerrar(); }
    bool end_array() override { return cerrar(); }

    bool key(string_t& k) override {
        if (construyendo_) {
            valor_.clave(k);
        } else if (descartando_ == 0) {
            if (donde_ == Donde::raiz)
                miembro_ = std::move(k);
            else
                clave_ = QString::fromStdString(k);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        fallo_ = QString::fromUtf8(e.what());
        return false;
    }

    const QString& fallo() const { return fallo_; }

  private:
    enum class Donde { antes, raiz, intentos, logros, tonos };

    bool abrir(Json contenedor) {
        // The parser itself does not recurse, but copying and encoding a
        // value do, once per level.
        if (++profundidad_ > kMaxProfundidadJson)
            throw ErrorFormato(
                origen_ +
                QStringLiteral(": nested deeper than %1 levels").arg(kMaxProfundidadJson));
        if (construyendo_) {
            valor_.abrir(std::move(contenedor));
            return true;
        }
        if (descartando_ > 0) {
            ++descartando_;
            return true;
        }
        const bool lista = contenedor.is_array();
        switch (donde_) {
            case Donde::antes:
                if (lista) invalido("(top level)");
                donde_ = Donde::raiz;
                break;
            case Donde::raiz:
                if (miembro_ == "intentos") {
                    if (!lista) invalido("intentos");
                    donde_ = Donde::intentos;
                } else if (miembro_ == "logros" || miembro_ == "tonos") {
                    if (lista) invalido(miembro_.c_str());
                    donde_ = miembro_ == "logros" ? Donde::logros : Donde::tonos;
                } else if (miembro_ == "pasadas_practica") {
                    invalido("pasadas_practica");
                } else {
                    descartando_ = 1;  // a member this program does not keep
                }
                break;
            case Donde::intentos:
                construyendo_ = true;
                valor_.empezar();
                valor_.abrir(std::move(contenedor));
                break;
            case Donde::logros:
                invalido("logros");
            case Donde::tonos:
                invalido("tonos");
        }
        return true;
    }

    bool cerrar() {
        --profundidad_;
        if (construyendo_) {
            valor_.cerrar();
            if (valor_.completo()) entregarIntento();
        } else if (descartando_ > 0) {
            --descartando_;
        } else if (donde_ != Donde::raiz) {
            donde_ = Donde::raiz;
        }
        return true;
    }

    bool escalar(Json v) {
        if (construyendo_) {
            valor_.escalar(std::move(v));
            return true;
        }
        if (descartando_ > 0) return true;
        switch (donde_) {
            case Donde::antes:
                invalido("(top level)");
            case Donde::raiz:
                miembroEscalar(v);
                break;
            case Donde::intentos:
                // Not an object: Intento::desde refuses it.
                destino_.intento(Intento::desde(v));
                break;
            case Donde::logros: {
                if (!v.is_string()) invalido("logros");
                const auto t = leerIso(v.get<std::string>());
                if (!t) invalido("logros");
                destino_.logro(clave_, *t);
                break;
            }
            case Donde::tonos: {
                if (!v.is_number()) invalido("tonos");
                const double s = v.get<double>();
                if (!std::isfinite(s)) invalido("tonos");
                // Halves away from zero: 2.5 is 3, -2.5 is -3.
                destino_.tono(clave_, static_cast<int>(std::clamp(std::round(s), -6.0, 6.0)));
                break;
            }
        }
        return true;
    }

    // A scalar as the whole value of a top-level member.
    void miembroEscalar(const Json& v) {
        if (v.is_null()) return;  // absent
        if (miembro_ == "intentos" || miembro_ == "logros" || miembro_ == "tonos")
            invalido(miembro_.c_str());
        if (miembro_ != "pasadas_practica") return;
        if (!v.is_number_integer()) invalido("pasadas_practica");
        destino_.pasadas(static_cast<int>(std::clamp<std::int64_t>(
            v.is_number_unsigned()
                ? std::int64_t(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT32_MAX))
                : v.get<std::int64_t>(),
            0, INT32_MAX)));
    }

    void entregarIntento() {
        construyendo_ = false;
        destino_.intento(Intento::desde(valor_.valor()));
    }

    const QString& origen_;
    const DestinoLectura& destino_;
    Donde donde_ = Donde::antes;
    std::string miembro_;
    QString clave_;
    Valor valor_;
    bool construyendo_ = false;
    int descartando_ = 0;  // depth inside a skipped member's value
    int profundidad_ = 0;
    QString fallo_;
};

}  // namespace

void leerHistorial(const QByteArray& bytes, const QString& origen, const DestinoLectura& destino) {
    Lector lector(origen, destino);
    // Strict: bytes after the object are a fault too, found once everything
    // before them has been handed over.
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &lector))
        throw ErrorFormato(origen + QStringLiteral(": ") + lector.fallo());
}
