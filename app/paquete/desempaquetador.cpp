#include "paquete/desempaquetador.h"

#include <zip.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <memory>
#include <vector>

#include "comun/errores.h"
#include "paquete/error_paquete.h"
#include "paquete/ruta_paquete.h"
#include "paquete/textos_paquete.h"

namespace {

constexpr qint64 kBloque = 64 * 1024;

struct Entrada {
    zip_uint64_t indice;
    QString nombre;    // as stored, for messages
    QString relativa;  // normalised, "/"-separated
    std::uint64_t tamano;
};

// The reader's failure for an archive (or one of its entries) it cannot read:
// to the user a damaged package, named by `nombre`; libzip's own text, with
// the path, goes to the log.
ErrorZip zipDanado(const QString& ruta, const QString& nombre, const QString& motivo) {
    qWarning().noquote() << "paquete: cannot read" << ruta << "-" << motivo;
    return ErrorZip(textos::paqueteDanado(nombre));
}

}  // namespace

QString textoGb(std::uint64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1073741824.0, 'f', 1) +
           QStringLiteral(" GB");
}

Desempaquetador::Desempaquetador(const QString& rutaPaquete, const LimitesImportacion& limites)
    : ruta_(rutaPaquete), limites_(limites) {
    int codigo = 0;
    // ZIP_CHECKCONS also compares the central directory with the local
    // headers, so a crafted archive whose two disagree is refused.
    zip_ =
        zip_open(QFile::encodeName(rutaPaquete).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo);
    if (!zip_) {
        zip_error_t error;
        zip_error_init_with_code(&error, codigo);
        const QString texto = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        // A file that is missing or cannot be opened is not a damaged package.
        if (codigo == ZIP_ER_NOENT || codigo == ZIP_ER_OPEN)
            throw ErrorZip(rutaPaquete + QStringLiteral(": ") + texto);
        throw zipDanado(rutaPaquete, QFileInfo(rutaPaquete).fileName(), texto);
    }
}

Desempaquetador::~Desempaquetador() {
    if (zip_) zip_discard(zip_);
}

void Desempaquetador::extraer(const QString& destino) {
    const zip_int64_t n = zip_get_num_entries(zip_, 0);
    if (n < 0)
        throw zipDanado(ruta_, QFileInfo(ruta_).fileName(), QString::fromUtf8(zip_strerror(zip_)));

    // Every name and size is checked before the first byte is written.
    std::vector<Entrada> entradas;
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_, i, ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw zipDanado(ruta_, QFileInfo(ruta_).fileName(),
                            QString::fromUtf8(zip_strerror(zip_)));
        const QString nombre = QString::fromUtf8(st.name);
        // A folder entry carries no data: nothing to write.
        if (nombre.endsWith(QLatin1Char('/'))) continue;
        const std::optional<QString> relativa = normalizarRutaPaquete(nombre);
        if (!relativa) throw ErrorPaquete(textos::rutaNoValidaPaquete());
        if (!(st.valid & ZIP_STAT_SIZE)) throw ErrorPaquete(textos::paqueteDanado(nombre));
        // Declared sizes are the archive's claim; the caps bound them here
        // and the streaming below holds each entry to its claim.
        if (st.size > limites_.maxEntrada || total + st.size > limites_.maxTotal)
            throw ErrorPaquete(textos::paqueteDanado(nombre));
        total += st.size;
        entradas.push_back({i, nombre, *relativa, st.size});
    }

    const QStorageInfo disco(destino);
    const qint64 libre = disco.isValid() ? disco.bytesAvailable() : -1;
    const std::uint64_t necesario = total + limites_.reservaLibre;
    if (libre >= 0 && static_cast<std::uint64_t>(libre) < necesario)
        throw ErrorPaquete(textos::faltaEspacioDiscoHacenFalta(
            textoGb(necesario), textoGb(static_cast<std::uint64_t>(libre))));

    const QDir raiz(destino);
    std::vector<char> bloque(kBloque);
    for (const Entrada& e : entradas) {
        const QString ruta = raiz.filePath(e.relativa);
        // Parent folders are made inside our own fresh folder, which holds no
        // link: nothing written here can land outside it.
        const QString padre = QFileInfo(ruta).absolutePath();
        if (!QDir().mkpath(padre))
            throw ErrorArchivo::de(padre, QStringLiteral("cannot create folder"));
        QFile salida(ruta);
        if (!salida.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ErrorArchivo::de(ruta, salida.errorString());

        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> entrada(
            zip_fopen_index(zip_, e.indice, 0), zip_fclose);
        if (!entrada) throw zipDanado(ruta_, e.nombre, QString::fromUtf8(zip_strerror(zip_)));
        std::uint64_t escritos = 0;
        for (;;) {
            const zip_int64_t leidos = zip_fread(entrada.get(), bloque.data(), bloque.size());
            if (leidos < 0)
                throw zipDanado(ruta_, e.nombre,
                                QString::fromUtf8(zip_file_strerror(entrada.get())));
            if (leidos == 0) break;
            // More data than declared: a lying header, perhaps a zip bomb.
            // Nothing past the declared size reaches the disk.
            if (static_cast<std::uint64_t>(leidos) > e.tamano - escritos)
                throw ErrorPaquete(textos::paqueteDanado(e.nombre));
            if (salida.write(bloque.data(), leidos) != leidos)
                throw ErrorArchivo::de(ruta, salida.errorString());
            escritos += static_cast<std::uint64_t>(leidos);
        }
        if (escritos != e.tamano) throw ErrorPaquete(textos::paqueteDanado(e.nombre));
        if (!salida.flush()) throw ErrorArchivo::de(ruta, salida.errorString());
        salida.close();
        if (salida.error() != QFileDevice::NoError)
            throw ErrorArchivo::de(ruta, salida.errorString());
    }
}
