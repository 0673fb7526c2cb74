#include "practica/historial.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <set>

#include "comun/archivo_json.h"
#include "comun/errores.h"
#include "comun/escritura_atomica.h"

using namespace std::chrono;

namespace {

[[noreturn]] void invalido(const char* clave) {
    throw ErrorTipoDatos(
        QStringLiteral("historial.json: \"%1\" has the wrong type").arg(QLatin1String(clave)));
}

// The member `clave` of the top-level object; null counts as absent.
const Json* miembro(const Json& raiz, const char* clave) {
    auto it = raiz.find(clave);
    if (it == raiz.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

std::unique_ptr<Historial> Historial::en(const QString& carpetaDatos) {
    return std::make_unique<Historial>(
        QDir(carpetaDatos).filePath(QStringLiteral("historial.json")));
}

Historial::Historial(QString ruta) : ruta_(std::move(ruta)) {
    if (!QFileInfo::exists(ruta_)) return;
    try {
        leer();
    } catch (const std::exception& e) {
        // What was read before the fault stays; the rest starts empty. The
        // file itself is kept aside before the next save overwrites it.
        ilegible_ = true;
        qWarning().noquote() << "historial: read only in part, the file will be kept aside "
                                "before the next save:"
                             << e.what();
    }
}

void Historial::leer() {
    const Json raiz = leerJson(ruta_, kMaxHistorial);
    if (!raiz.is_object()) invalido("(top level)");

    // Each value is entered as soon as it has been read, so a fault keeps
    // everything before it.
    if (const Json* intentos = miembro(raiz, "intentos")) {
        if (!intentos->is_array()) invalido("intentos");
        for (const Json& i : *intentos) intentos_.push_back(Intento::desde(i));
    }
    if (const Json* pasadas = miembro(raiz, "pasadas_practica")) {
        if (!pasadas->is_number_integer()) invalido("pasadas_practica");
        pasadasPractica_ = static_cast<int>(std::clamp<std::int64_t>(
            pasadas->is_number_unsigned()
                ? std::int64_t(std::min<std::uint64_t>(pasadas->get<std::uint64_t>(), INT32_MAX))
                : pasadas->get<std::int64_t>(),
            0, INT32_MAX));
    }
    if (const Json* logros = miembro(raiz, "logros")) {
        if (!logros->is_object()) invalido("logros");
        for (const auto& [id, valor] : logros->items()) {
            if (!valor.is_string()) invalido("logros");
            const auto t = leerIso(valor.get<std::string>());
            if (!t) invalido("logros");
            logros_[QString::fromStdString(id)] = *t;
        }
    }
    if (const Json* tonos = miembro(raiz, "tonos")) {
        if (!tonos->is_object()) invalido("tonos");
        for (const auto& [id, valor] : tonos->items()) {
            if (!valor.is_number()) invalido("tonos");
            const double v = valor.get<double>();
            if (!std::isfinite(v)) invalido("tonos");
            // Halves away from zero: 2.5 is 3, -2.5 is -3.
            tonos_[QString::fromStdString(id)] =
                static_cast<int>(std::clamp(std::round(v), -6.0, 6.0));
        }
    }
}

void Historial::apartarIlegible() {
    const QString destino = ::apartarIlegible(ruta_);
    qWarning().noquote() << "historial: the unreadable file was kept as" << destino;
    ilegible_ = false;
}

void Historial::guardar() {
    const QString carpeta = QFileInfo(ruta_).absolutePath();
    if (!QDir().mkpath(carpeta)) {
        throw ErrorArchivo::de(carpeta, QStringLiteral("cannot create the folder"));
    }
    if (ilegible_) apartarIlegible();

    Json raiz = Json::object();
    Json intentos = Json::array();
    for (const Intento& i : intentos_) intentos.push_back(i.json());
    raiz["intentos"] = std::move(intentos);
    raiz["pasadas_practica"] = pasadasPractica_;
    Json logros = Json::object();
    for (const auto& [id, t] : logros_) logros[id.toStdString()] = textoIso(t);
    raiz["logros"] = std::move(logros);
    Json tonos = Json::object();
    for (const auto& [id, semitonos] : tonos_) tonos[id.toStdString()] = semitonos;
    raiz["tonos"] = std::move(tonos);
    escribirAtomicamente(ruta_, codificarJson(raiz, -1));
}

std::vector<Logro> Historial::anadir(Intento intento, const std::optional<PerfilVoz>& perfil) {
    intentos_.push_back(std::move(intento));
    std::vector<Logro> nuevos = revisarLogros(perfil);
    guardar();
    return nuevos;
}

std::vector<Logro> Historial::anotarPractica(const std::optional<PerfilVoz>& perfil) {
    if (pasadasPractica_ < INT32_MAX) ++pasadasPractica_;
    std::vector<Logro> nuevos = revisarLogros(perfil);
    guardar();
    return nuevos;
}

int Historial::rachaDias() const {
    std::set<sys_days> dias;
    for (const Intento& i : intentos_) dias.insert(sys_days{diaLocal(i.fecha)});
    if (dias.empty()) return 0;
    // Calendar days compared as UTC midnights: a daylight-saving change (a
    // 23- or 25-hour local day) still counts as one day apart.
    int racha = 1;
    int mejor = 1;
    sys_days anterior = *dias.begin();
    for (auto it = std::next(dias.begin()); it != dias.end(); ++it) {
        racha = (*it - anterior == days{1}) ? racha + 1 : 1;
        mejor = std::max(mejor, racha);
        anterior = *it;
    }
    return mejor;
}

std::optional<Intento> Historial::mejor(const QString& cancion) const {
    const Intento* mejor = nullptr;
    for (const Intento& i : intentos_) {
        if (i.cancion != cancion || !i.contado()) continue;
        if (!mejor || i.total > mejor->total) mejor = &i;
    }
    if (!mejor) return std::nullopt;
    return *mejor;
}

std::vector<Intento> Historial::deCancion(const QString& cancion) const {
    std::vector<Intento> r;
    for (const Intento& i : intentos_) {
        if (i.cancion == cancion) r.push_back(i);
    }
    return r;
}

std::optional<QString> Historial::mejorToma(
    const QString& cancion, const std::function<bool(const QString&)>& existe) const {
    const Intento* mejor = nullptr;
    for (const Intento& i : intentos_) {
        if (i.cancion != cancion || i.modo != Modo::solo || !i.toma) continue;
        if (mejor && i.total <= mejor->total) continue;
        if (!existe(*i.toma)) continue;
        mejor = &i;
    }
    if (!mejor) return std::nullopt;
    return mejor->toma;
}

std::optional<int> Historial::puntosDeToma(const QString& cancion, const QString& toma) const {
    for (auto it = intentos_.rbegin(); it != intentos_.rend(); ++it) {
        if (it->cancion == cancion && it->toma == toma) return it->total;
    }
    return std::nullopt;
}

Medalla Historial::medalla(const QString& cancion) const {
    Medalla m = Medalla::ninguna;
    for (const Intento& i : intentos_) {
        if (i.cancion == cancion) m = std::max(m, medallaDe(i));
    }
    return m;
}

int Historial::tono(const QString& cancion) const {
    auto it = tonos_.find(cancion);
    return it == tonos_.end() ? 0 : it->second;
}

void Historial::recordarTono(const QString& cancion, int semitonos) {
    const int valor = std::clamp(semitonos, -6, 6);
    if (valor == tono(cancion)) return;
    if (valor == 0) {
        tonos_.erase(cancion);
    } else {
        tonos_[cancion] = valor;
    }
    guardar();
}

std::vector<Logro> Historial::revisarLogros(const std::optional<PerfilVoz>& perfil) {
    std::vector<Logro> nuevos;
    for (Logro& l : kLogros()) {
        // Once earned, never tested again and never lost.
        if (logros_.find(l.id) != logros_.end()) continue;
        if (!l.condicion(*this, perfil)) continue;
        logros_[l.id] = reloj_();
        nuevos.push_back(std::move(l));
    }
    return nuevos;
}
