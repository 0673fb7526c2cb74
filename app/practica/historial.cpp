/*
 * Keeps the practice history in memory and answers queries from it without reading the disk again.
 * The constructor loads the file through leer and only then makes the writer, which must know
 * whether the reading was complete. Loading and adding both go through entrar, so the per-song
 * indexes, medals and days stay in step with intentos_. A change alters memory first and ends in
 * guardar, which hands the writer the attempts it has not seen and everything else as encoded by
 * resto.
 */
#include "practica/historial.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <cstddef>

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
    // A missing file counts as read whole, since there is nothing to keep aside.
    const bool entero = !QFileInfo::exists(ruta_) || leer();
    escritor_ = std::make_unique<EscritorHistorial>(ruta_, !entero);
}

// Letting go of escritor_ blocks here until every write asked for has been tried.
Historial::~Historial() = default;

bool Historial::leer() {
    DestinoLectura destino;
    destino.intento = [this](Intento i) { entrar(std::move(i)); };
    destino.pasadas = [this](int n) { pasadasPractica_ = n; };
    destino.logro = [this](QString id, Instante t) { logros_[std::move(id)] = t; };
    destino.tono = [this](QString id, int semitonos) { tonos_[std::move(id)] = semitonos; };
    try {
        leerHistorial(leerArchivo(ruta_, kMaxHistorial), ruta_, destino);
        return true;
    } catch (const std::exception& e) {
        // What was read whole before the fault stays; the rest starts empty.
        // The file itself is kept aside before the first save overwrites it.
        qWarning().noquote() << QStringLiteral(
                                    "historial: read only in part (%1 attempts), the "
                                    "file will be kept aside before the next save:")
                                    .arg(intentos_.size())
                             << e.what();
        return false;
    }
}

void Historial::entrar(Intento intento) {
    // The position this attempt will take in intentos_. It is moved there last, because the index
    // updates before that still read it.
    const size_t n = intentos_.size();
    PorCancion& c = porCancion_[intento.cancion];
    c.intentos.push_back(n);
    // The strict comparison keeps the earlier attempt on a tie: with counted totals 800, 950 and
    // 950, the second one stays the best.
    if (intento.contado() && (!c.mejor || intento.total > intentos_[*c.mejor].total)) c.mejor = n;
    c.medalla = std::max(c.medalla, medallaDe(intento));
    dias_.insert(sys_days{diaLocal(intento.fecha)});
    intentos_.push_back(std::move(intento));
}

QByteArray Historial::resto() const {
    Json raiz = Json::object();
    // Set unconditionally, so the object is never empty and the comma that replaces its opening
    // brace is always followed by a member.
    raiz["pasadas_practica"] = pasadasPractica_;
    Json logros = Json::object();
    for (const auto& [id, t] : logros_) logros[id.toStdString()] = textoIso(t);
    raiz["logros"] = std::move(logros);
    Json tonos = Json::object();
    for (const auto& [id, semitonos] : tonos_) tonos[id.toStdString()] = semitonos;
    raiz["tonos"] = std::move(tonos);
    // {"pasadas_practica":...} becomes ,"pasadas_practica":...}: what follows
    // the attempts' array in the file.
    QByteArray b = codificarJson(raiz, -1);
    b[0] = ',';
    return b;
}

QFuture<void> Historial::guardar() {
    // Only the attempts the writer has not seen cross over: it keeps the
    // others encoded.
    std::vector<Intento> nuevos(intentos_.begin() + static_cast<std::ptrdiff_t>(entregados_),
                                intentos_.end());
    // Advanced without waiting for the result: with 10 attempts and 8 handed over, 2 cross now.
    // They need not be sent again if the write fails, because the writer keeps what it has
    // encoded.
    entregados_ = intentos_.size();
    return escritor_->escribir(std::move(nuevos), resto());
}

std::vector<Logro> Historial::anadir(Intento intento, const std::optional<PerfilVoz>& perfil) {
    // The order matters: the achievement conditions read this object, so the attempt must already
    // be in it, and saving last puts new achievements in the same write.
    entrar(std::move(intento));
    std::vector<Logro> nuevos = revisarLogros(perfil);
    guardar();
    return nuevos;
}

std::vector<Logro> Historial::anotarPractica(const std::optional<PerfilVoz>& perfil) {
    // Stops at INT32_MAX, as going past it would overflow; the achievements are still tested and
    // the state saved.
    if (pasadasPractica_ < INT32_MAX) ++pasadasPractica_;
    std::vector<Logro> nuevos = revisarLogros(perfil);
    guardar();
    return nuevos;
}

// The longest run ever, not the current one. For days 3, 4, 5, 8 and 9, racha goes 1, 2, 3, 1, 2
// and the answer is 3.
int Historial::rachaDias() const {
    if (dias_.empty()) return 0;
    // Calendar days compared as UTC midnights: a daylight-saving change (a
    // 23- or 25-hour local day) still counts as one day apart.
    int racha = 1;
    int mejor = 1;
    sys_days anterior = *dias_.begin();
    for (auto it = std::next(dias_.begin()); it != dias_.end(); ++it) {
        racha = (*it - anterior == days{1}) ? racha + 1 : 1;
        mejor = std::max(mejor, racha);
        anterior = *it;
    }
    return mejor;
}

std::optional<Intento> Historial::mejor(const QString& cancion) const {
    auto it = porCancion_.find(cancion);
    if (it == porCancion_.end() || !it->second.mejor) return std::nullopt;
    return intentos_[*it->second.mejor];
}

std::vector<Intento> Historial::deCancion(const QString& cancion) const {
    std::vector<Intento> r;
    auto it = porCancion_.find(cancion);
    if (it == porCancion_.end()) return r;
    r.reserve(it->second.intentos.size());
    for (size_t i : it->second.intentos) r.push_back(intentos_[i]);
    return r;
}

std::optional<QString> Historial::mejorToma(
    const QString& cancion, const std::function<bool(const QString&)>& existe) const {
    auto c = porCancion_.find(cancion);
    if (c == porCancion_.end()) return std::nullopt;
    const Intento* mejor = nullptr;
    for (size_t n : c->second.intentos) {
        const Intento& i = intentos_[n];
        if (i.modo != Modo::solo || !i.toma) continue;
        // Compared before existe is asked, so only takes that would win are looked up. A tie keeps
        // the earlier take, and a take that no longer exists leaves the way open to lower totals.
        if (mejor && i.total <= mejor->total) continue;
        if (!existe(*i.toma)) continue;
        mejor = &i;
    }
    if (!mejor) return std::nullopt;
    return mejor->toma;
}

std::optional<int> Historial::puntosDeToma(const QString& cancion, const QString& toma) const {
    auto c = porCancion_.find(cancion);
    if (c == porCancion_.end()) return std::nullopt;
    // Searched from the newest attempt back, so if several name the same take, the latest total is
    // given.
    for (auto it = c->second.intentos.rbegin(); it != c->second.intentos.rend(); ++it) {
        if (intentos_[*it].toma == toma) return intentos_[*it].total;
    }
    return std::nullopt;
}

Medalla Historial::medalla(const QString& cancion) const {
    auto it = porCancion_.find(cancion);
    return it == porCancion_.end() ? Medalla::ninguna : it->second.medalla;
}

int Historial::tono(const QString& cancion) const {
    auto it = tonos_.find(cancion);
    return it == tonos_.end() ? 0 : it->second;
}

void Historial::recordarTono(const QString& cancion, int semitonos) {
    const int valor = std::clamp(semitonos, -6, 6);
    if (valor == tono(cancion)) return;
    // Zero is stored as no entry, which tono reads back as 0. Other values are held within six
    // semitones, so 9 is kept as 6.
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
        // Each condition sees the object as it stands now, so callers must make their change
        // before calling this, and save afterwards, since nothing is saved here.
        if (!l.condicion(*this, perfil)) continue;
        logros_[l.id] = reloj_();
        nuevos.push_back(std::move(l));
    }
    return nuevos;
}
