#include "paquete/biblioteca.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "comun/carpetas.h"
#include "comun/errores.h"
#include "comun/escritura_atomica.h"
#include "paquete/error_paquete.h"
#include "paquete/ruta_paquete.h"
#include "paquete/textos_paquete.h"

namespace fs = std::filesystem;

namespace {

std::atomic<quint64> cambios{0};

// Microseconds since 1970-01-01 UTC, in decimal.
QString marcaTiempo() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return QString::number(static_cast<qint64>(us.count()));
}

// True when something (a link included) lies at `ruta`.
bool existeEntrada(const QString& ruta) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(aRutaFs(ruta), ec));
}

// `carpeta`/`prefijo` + a time stamp, made unique: two calls in the same
// microsecond, or a clock set back, must not reuse a name (renaming a folder
// onto an existing empty one would silently replace it).
QString rutaNueva(const QString& carpeta, const QString& prefijo) {
    QString ruta = QDir(carpeta).filePath(prefijo + marcaTiempo());
    for (int i = 1; existeEntrada(ruta); ++i)
        ruta =
            QDir(carpeta).filePath(prefijo + marcaTiempo() + QLatin1Char('_') + QString::number(i));
    return ruta;
}

void renombrar(const QString& de, const QString& a) {
    std::error_code ec;
    fs::rename(aRutaFs(de), aRutaFs(a), ec);
    if (ec) throw ErrorArchivo::de(de, QString::fromStdString(ec.message()));
}

bool esCarpeta(const QString& ruta) {
    std::error_code ec;
    return fs::is_directory(aRutaFs(ruta), ec);
}

// Moves made while swapping songs, so that a failure can undo them.
class Movimientos {
  public:
    void mover(const QString& de, const QString& a) {
        renombrar(de, a);
        hechos_.emplace_back(de, a);
    }
    // Undoes the moves, last first. Answers false when one could not be
    // undone: its data then stays where it was moved to, still on disk.
    bool deshacer() noexcept {
        bool todo = true;
        for (auto it = hechos_.rbegin(); it != hechos_.rend(); ++it) {
            std::error_code ec;
            fs::rename(aRutaFs(it->second), aRutaFs(it->first), ec);
            if (ec) todo = false;
        }
        hechos_.clear();
        return todo;
    }

  private:
    std::vector<std::pair<QString, QString>> hechos_;
};

// Carries the old song's takes into the new folder. When the package brings
// a "tomas" folder of its own, the old takes are merged into it entry by
// entry and the user's take wins over a package entry of the same name.
void llevarTomas(const QString& viejas, const QString& nuevas, Movimientos& mov,
                 const std::function<void(Biblioteca::Paso)>& paso) {
    if (!esCarpeta(nuevas)) {
        if (existeEntrada(nuevas)) borrarTodo(nuevas);
        paso(Biblioteca::Paso::llevarTomas);
        mov.mover(viejas, nuevas);
        return;
    }
    std::error_code ec;
    std::vector<fs::path> tomas;
    for (const fs::directory_entry& e : fs::directory_iterator(aRutaFs(viejas), ec))
        tomas.push_back(e.path());
    if (ec) throw ErrorArchivo::de(viejas, QString::fromStdString(ec.message()));
    for (const fs::path& t : tomas) {
        const QString destino = QDir(nuevas).filePath(deRutaFs(t.filename()));
        // A package entry of the same name: the package's, never the user's.
        borrarTodo(destino);
        paso(Biblioteca::Paso::llevarTomas);
        mov.mover(deRutaFs(t), destino);
    }
}

}  // namespace

Biblioteca Biblioteca::porDefecto() {
    return Biblioteca(carpetaDatosPorDefecto());
}

Biblioteca::Biblioteca(const QString& carpeta, const LimitesImportacion& limites)
    : carpeta_(carpeta), limites_(limites) {
    if (!QDir().mkpath(carpetaCanciones()))
        throw ErrorArchivo::de(carpetaCanciones(), QStringLiteral("cannot create folder"));
    vaciarPapelera();
}

QString Biblioteca::carpetaCanciones() const {
    return QDir(carpeta_).filePath(QStringLiteral("canciones"));
}

QString Biblioteca::carpetaPapelera() const {
    return QDir(carpeta_).filePath(QStringLiteral("papelera"));
}

std::vector<Cancion> Biblioteca::canciones() const {
    std::vector<std::pair<QString, Cancion>> lista;
    std::error_code ec;
    fs::directory_iterator it(aRutaFs(carpetaCanciones()), ec);
    if (ec) throw ErrorArchivo::de(carpetaCanciones(), QString::fromStdString(ec.message()));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ec2;
        if (!fs::is_directory(it->path(), ec2)) continue;  // follows links
        try {
            Cancion c = Cancion::abrir(deRutaFs(it->path()));
            // A song without a text title is left out like any folder that
            // does not open: the sort and every screen need the title.
            const QString clave = c.titulo().toLower();
            lista.emplace_back(clave, std::move(c));
        } catch (const std::exception& e) {
            qWarning().noquote() << "biblioteca: song folder left out:" << deRutaFs(it->path())
                                 << "-" << e.what();
        }
    }
    if (ec) throw ErrorArchivo::de(carpetaCanciones(), QString::fromStdString(ec.message()));
    // QString compares UTF-16 code units; toLower() does not depend on the
    // locale.
    std::sort(lista.begin(), lista.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Cancion> canciones;
    canciones.reserve(lista.size());
    for (auto& [clave, c] : lista) canciones.push_back(std::move(c));
    return canciones;
}

void Biblioteca::borrar(const Cancion& cancion) {
    if (!QDir().mkpath(carpetaPapelera()))
        throw ErrorArchivo::de(carpetaPapelera(), QStringLiteral("cannot create folder"));
    const QString carpeta = QDir::cleanPath(cancion.carpeta());
    const QString destino =
        rutaNueva(carpetaPapelera(), QFileInfo(carpeta).fileName() + QLatin1Char('_'));
    std::error_code ec;
    fs::rename(aRutaFs(carpeta), aRutaFs(destino), ec);
    if (ec) throw ErrorArchivo(textos::cancionEstaUsoCierralaVuelve(), carpeta);
    anotarCambio();
    vaciarPapelera();
}

void Biblioteca::vaciarPapelera() const {
    std::error_code ec;
    const fs::path papelera = aRutaFs(carpetaPapelera());
    if (!fs::is_directory(fs::symlink_status(papelera, ec))) return;
    // directory_iterator does not follow the entries' links and remove_all
    // removes a link itself, never what it points to (unlike
    // QDir::removeRecursively).
    for (fs::directory_iterator it(papelera, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code borrado;
        fs::remove_all(it->path(), borrado);
    }
}

void Biblioteca::comprobarListable(const Cancion& cancion) {
    // The values every list of songs reads; the library screen leaves out a
    // song without them.
    (void)cancion.id();
    (void)cancion.titulo();
    (void)cancion.artista();
    (void)cancion.duracion();
}

quint64 Biblioteca::version() {
    return cambios.load(std::memory_order_acquire);
}

void Biblioteca::anotarCambio() {
    cambios.fetch_add(1, std::memory_order_acq_rel);
}

void Biblioteca::observarPasos(std::function<void(Paso)> observador) {
    observador_ = std::move(observador);
}

Cancion Biblioteca::importar(const QString& ruta) {
    const auto paso = [this](Paso p) {
        if (observador_) observador_(p);
    };
    const QString desempaque = rutaNueva(carpeta_, QStringLiteral("importando_"));
    if (!QDir().mkdir(desempaque))
        throw ErrorArchivo::de(desempaque, QStringLiteral("cannot create folder"));
    // Whatever happens, the unpack folder does not outlive the import.
    struct Limpieza {
        QString ruta;
        ~Limpieza() {
            if (!ruta.isEmpty()) borrarTodo(ruta);
        }
    } limpieza{desempaque};

    Desempaquetador(ruta, limites_).extraer(desempaque);

    // Everything that can refuse the package is asked before the library is
    // touched.
    Cancion nueva = Cancion::abrir(desempaque);
    const QStringList fallan = nueva.comprobar();
    if (!fallan.isEmpty())
        throw ErrorPaquete(textos::paqueteDanado(fallan.join(QStringLiteral(", "))));
    const QString id = nueva.id();
    if (!esNombreCarpetaSimple(id)) throw ErrorPaquete(textos::rutaNoValidaPaquete());
    // A song the list would leave out must not replace one it shows: the
    // import would report success and the song would vanish.
    try {
        comprobarListable(nueva);
    } catch (const ErrorTipoDatos& e) {
        throw ErrorPaquete(textos::paqueteDanado(e.mensaje()));
    }

    const QString destino = QDir(carpetaCanciones()).filePath(id);
    const bool existe = existeEntrada(destino);
    // The takes are the user's recordings: they are carried over whenever the
    // old folder has them, even when its manifest no longer opens.
    const bool tomasViejas = existe && esCarpeta(QDir(destino).filePath(QStringLiteral("tomas")));
    // When the old song's lyrics cannot be carried over, its folder is kept
    // in the trash until the next start rather than deleted with them.
    bool conservarVieja = false;
    if (existe) {
        // Carrying the edited lyrics over touches only the new folder until
        // the swap below. A data-type error in the old song ends the import.
        try {
            const Cancion vieja = Cancion::abrir(destino);
            if (vieja.letra().editado) {
                escribirAtomicamente(nueva.ruta(QStringLiteral("letra.json")),
                                     leerArchivo(vieja.ruta(QStringLiteral("letra.json"))));
                Cancion reabierta = Cancion::abrir(desempaque);
                reabierta.guardarLetra(reabierta.letra());
            }
        } catch (const ErrorTipoDatos&) {
            throw;
        } catch (const ErrorVelisto& e) {
            conservarVieja = true;
            qWarning().noquote() << "biblioteca: the old song's lyrics could not be carried over,"
                                    " its folder stays in the trash until the next start:"
                                 << destino << "-" << e.what();
        }
    }

    // The swap: the old folder is set aside (not into the trash, which every
    // start empties, so a crash here loses nothing), its takes move into the
    // new folder, the new folder takes the old one's place and opens, and
    // only then the old folder goes to the trash. Each step is a rename that
    // the undo reverses, so any failure leaves the library as it was.
    // Counted when the swap is over, whether it held or was undone.
    struct Cambio {
        ~Cambio() { anotarCambio(); }
    } cambio;
    Movimientos mov;
    std::optional<Cancion> resultado;
    try {
        QString apartada;
        if (existe) {
            paso(Paso::apartar);
            apartada = rutaNueva(carpeta_, QStringLiteral("reemplazando_"));
            mov.mover(destino, apartada);
            if (tomasViejas)
                llevarTomas(QDir(apartada).filePath(QStringLiteral("tomas")),
                            QDir(desempaque).filePath(QStringLiteral("tomas")), mov, paso);
        }
        paso(Paso::colocar);
        mov.mover(desempaque, destino);
        paso(Paso::reabrir);
        resultado = Cancion::abrir(destino);
        if (existe) {
            paso(Paso::desechar);
            if (!QDir().mkpath(carpetaPapelera()))
                throw ErrorArchivo::de(carpetaPapelera(), QStringLiteral("cannot create folder"));
            mov.mover(apartada, rutaNueva(carpetaPapelera(),
                                          QFileInfo(destino).fileName() + QLatin1Char('_')));
        }
    } catch (...) {
        // When the old takes cannot be moved back, the unpack folder that
        // holds them is kept rather than deleted with them.
        if (!mov.deshacer()) limpieza.ruta.clear();
        throw;
    }

    if (existe && !conservarVieja) vaciarPapelera();
    return std::move(*resultado);
}
