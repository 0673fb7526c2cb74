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
#include "practica/lectura_historial.h"

using namespace std::chrono;

std::unique_ptr<Historial> Historial::en(const QString& carpetaDatos) {
    return std::make_unique<Historial>(
        QDir(carpetaDatos).filePath(QStringLiteral("historial.json")));
}

Historial::Historial(QString ruta) : ruta_(std::move(ruta)) {
    if (!QFileInfo::exists(ruta_)) return;
    try {
        leer();
    } catch (const std::exception& e) {
        // What was read whole before the fault stays; the rest starts empty.
        // The file itself is kept aside before the next save overwrites it.
        ilegible_ = true;
        qWarning().noquote() << QStringLiteral(
                                    "historial: read only in part (%1 attempts), the "
                                    "file will be kept aside before the next save:")
                                    .arg(intentos_.size())
                             << e.what();
    }
}

void Historial::leer() {
    DestinoLectura destino;
    destino.intento = [this](Intento i) { intentos_.push_back(std::move(i)); };
    destino.pasadas = [this](int n) { pasadasPractica_ = n; };
    destino.logro = [this](QString id, Instante t) { logros_[std::move(id)] = t; };
    destino.tono = [this](QString id, int semitonos) { tonos_[std::move(id)] = semitonos; };
    leerHistorial(leerArchivo(ruta_, kMaxHistorial), ruta_, destino);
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
