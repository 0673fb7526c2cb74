#include "paquete/melodia.h"

#include <limits>
#include <string>

#include "paquete/lectura_json.h"

namespace {

// What is known of "curva.cents" when its values were checked while parsing
// and not kept: the first one that is not a 64-bit integer, if any.
struct CentsVistos {
    std::optional<std::size_t> primerMalo;
    // That value, or one that lectura::entero refuses with the same message.
    Json malo;
};

bool enteroDe64(const Json& v) {
    return v.is_number_integer() &&
           !(v.is_number_unsigned() &&
             v.get<std::uint64_t>() >
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

// Builds the value of melodia.json as Json::parse would, except that the
// array at "curva"."cents" of the top-level object is left empty and its
// values only checked. Duplicate keys behave as in Json::parse (the last
// value wins), so a later "curva" or "cents" forgets what was seen before.
class LectorMelodia : public nlohmann::json_sax<Json> {
  public:
    Json raiz;
    // Set only when the "curva"."cents" of `raiz` is an array left empty.
    std::optional<CentsVistos> cents;

    bool null() override { return saltando_ ? noEntero() : dom_.null(); }
    bool boolean(bool v) override { return saltando_ ? noEntero() : dom_.boolean(v); }
    bool number_integer(number_integer_t v) override {
        return saltando_ ? entero() : dom_.number_integer(v);
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (!saltando_) return dom_.number_unsigned(v);
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<number_integer_t>::max()))
            return entero();
        return anotar(Json(v));
    }
    bool number_float(number_float_t v, const string_t& s) override {
        return saltando_ ? noEntero() : dom_.number_float(v, s);
    }
    bool string(string_t& v) override { return saltando_ ? noEntero() : dom_.string(v); }
    bool binary(binary_t& v) override { return saltando_ ? noEntero() : dom_.binary(v); }

    bool start_object(std::size_t n) override {
        if (saltando_) return abrirDentro();
        if (nivel_ == 0) raizObjeto_ = true;
        if (nivel_ == 1) enCurva_ = raizObjeto_ && claveRaiz_ == "curva";
        ++nivel_;
        return dom_.start_object(n);
    }
    bool key(string_t& k) override {
        if (saltando_) return true;
        if (nivel_ == 1) {
            claveRaiz_ = k;
            if (k == "curva") cents.reset();
        } else if (nivel_ == 2 && enCurva_) {
            claveCurva_ = k;
            if (k == "cents") cents.reset();
        }
        return dom_.key(k);
    }
    bool end_object() override {
        if (saltando_) return cerrarDentro();
        --nivel_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) override {
        if (saltando_) return abrirDentro();
        if (nivel_ == 2 && enCurva_ && claveCurva_ == "cents") {
            saltando_ = true;
            anidados_ = 0;
            indice_ = 0;
            cents.emplace();
        } else if (nivel_ == 1) {
            enCurva_ = false;
        }
        ++nivel_;
        return dom_.start_array(n);
    }
    bool end_array() override {
        if (saltando_ && anidados_ > 0) return cerrarDentro();
        saltando_ = false;
        --nivel_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t posicion, const std::string& ultimo,
                     const nlohmann::detail::exception& e) override {
        return dom_.parse_error(posicion, ultimo, e);
    }

  private:
    // A value of the curve, or anything inside an array or object of it.
    bool entero() {
        if (anidados_ == 0) ++indice_;
        return true;
    }
    bool noEntero() { return anotar(Json()); }
    bool anotar(const Json& malo) {
        if (anidados_ > 0) return true;
        if (!cents->primerMalo) {
            cents->primerMalo = indice_;
            cents->malo = malo;
        }
        ++indice_;
        return true;
    }
    // An array or object in the curve is one value that is not an integer;
    // what it holds is not looked at.
    bool abrirDentro() {
        noEntero();
        ++anidados_;
        return true;
    }
    bool cerrarDentro() {
        --anidados_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_{raiz};
    int nivel_ = 0;  // open arrays and objects, those inside the skipped curve not counted
    bool raizObjeto_ = false;
    bool enCurva_ = false;  // the container open at level 2 is the top-level "curva" object
    std::string claveRaiz_, claveCurva_;
    bool saltando_ = false;  // inside the kept-empty "cents" array
    int anidados_ = 0;       // arrays and objects open inside it
    std::size_t indice_ = 0;
};

Melodia leer(const Json& o, const CentsVistos* vistos) {
    const QString donde = QStringLiteral("melodia.json");
    lectura::objeto(o, donde);
    const Json& curva = lectura::miembroObjeto(o, "curva", donde);
    lectura::numero(o, "afinacion_cents", donde);

    Melodia m;
    const Json& notas = lectura::miembroArreglo(o, "notas", donde);
    for (std::size_t i = 0; i < notas.size(); ++i) {
        const QString d = QStringLiteral("notas[%1]").arg(i);
        const Json& n = lectura::objeto(notas[i], d);
        NotaRef r;
        r.inicio = lectura::numero(n, "inicio", d);
        r.fin = lectura::numero(n, "fin", d);
        r.midi = lectura::numero(n, "midi", d);
        r.dorada = lectura::verdadero(n, "dorada");
        r.confianza = lectura::numero(n, "confianza", d);
        m.notas.push_back(r);
    }
    const Json& frases = lectura::miembroArreglo(o, "frases", donde);
    for (std::size_t i = 0; i < frases.size(); ++i) {
        const QString d = QStringLiteral("frases[%1]").arg(i);
        const Json& f = lectura::objeto(frases[i], d);
        m.frases.push_back(FraseRef{lectura::numero(f, "inicio", d), lectura::numero(f, "fin", d)});
    }
    for (std::size_t i = 0; i < frases.size(); ++i) {
        auto it = frases[i].find("linea");
        if (it == frases[i].end() || it->is_null())
            m.lineaFrase.emplace_back(std::nullopt);
        else
            m.lineaFrase.emplace_back(
                lectura::entero(*it, QStringLiteral("frases[%1].linea").arg(i)));
    }
    lectura::numero(curva, "inicio", QStringLiteral("curva"));
    lectura::numero(curva, "paso", QStringLiteral("curva"));
    const Json& cents = lectura::miembroArreglo(curva, "cents", QStringLiteral("curva"));
    // A three-minute curve has 18000 values: the place of a fault is written
    // out only for the first value that is not a 64-bit integer.
    const auto enLugar = [](const Json& v, std::size_t i) {
        lectura::entero(v, QStringLiteral("curva.cents[%1]").arg(i));
    };
    if (vistos) {
        if (vistos->primerMalo) enLugar(vistos->malo, *vistos->primerMalo);
    } else {
        for (std::size_t i = 0; i < cents.size(); ++i)
            if (!enteroDe64(cents[i])) enLugar(cents[i], i);
    }
    return m;
}

}  // namespace

Melodia Melodia::json(const Json& o) {
    return leer(o, nullptr);
}

Melodia Melodia::decodificar(const QByteArray& bytes, const QString& origen) {
    LectorMelodia lector;
    recorrerJson(bytes, origen, lector);
    lectura::objeto(lector.raiz, QStringLiteral("melodia.json"));
    return leer(lector.raiz, lector.cents ? &*lector.cents : nullptr);
}
