/*
 * Streams a file through one or two libcrypto digests and returns them as text. A context is
 * created by nuevoContexto, fed by leerEn and finished by terminar, in that order. The background
 * versions run the same functions on a worker and pass exceptions on through the future. File
 * trouble throws ErrorArchivo, libcrypto trouble std::runtime_error.
 */
#include "comun/resumen_archivo.h"

#include <openssl/evp.h>

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <vector>

#include "comun/errores.h"

namespace {

// Lets unique_ptr free the context on every way out, exceptions included.
struct LiberarContexto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Contexto = std::unique_ptr<EVP_MD_CTX, LiberarContexto>;

Contexto nuevoContexto(const EVP_MD* algoritmo) {
    Contexto c(EVP_MD_CTX_new());
    // Covers a failed allocation and a failed start alike; in the second case c frees the context
    // as the exception leaves.
    if (!c || EVP_DigestInit_ex(c.get(), algoritmo, nullptr) != 1)
        throw std::runtime_error("libcrypto: cannot start a digest");
    return c;
}

// Finalises the context, which takes no more data until it is initialised again. largo receives
// the real size, 32 bytes for SHA-256 and 16 for MD5, within a buffer sized for the largest
// digest.
QByteArray terminar(EVP_MD_CTX* c) {
    unsigned char salida[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_DigestFinal_ex(c, salida, &largo) != 1)
        throw std::runtime_error("libcrypto: cannot finish a digest");
    return QByteArray(reinterpret_cast<const char*>(salida), static_cast<int>(largo));
}

// Feeds every byte of the file to each context; answers the byte count.
qint64 leerEn(const QString& ruta, std::initializer_list<EVP_MD_CTX*> contextos) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) throw ErrorArchivo::de(ruta, f.errorString());
    // 1 MiB: large enough that the digest, not the system calls, dominates.
    std::vector<char> trozo(1 << 20);
    qint64 total = 0;
    for (;;) {
        // A read may return fewer bytes than asked for, so only n are hashed; 0 is the end and a
        // negative value an error. An empty file leaves the loop at once with total 0.
        const qint64 n = f.read(trozo.data(), static_cast<qint64>(trozo.size()));
        if (n < 0) throw ErrorArchivo::de(ruta, f.errorString());
        if (n == 0) break;
        for (EVP_MD_CTX* c : contextos) {
            if (EVP_DigestUpdate(c, trozo.data(), static_cast<size_t>(n)) != 1)
                throw std::runtime_error("libcrypto: digest update failed");
        }
        total += n;
    }
    return total;
}

}  // namespace

QString sha256DeArchivo(const QString& ruta) {
    Contexto sha = nuevoContexto(EVP_sha256());
    leerEn(ruta, {sha.get()});
    return QString::fromLatin1(terminar(sha.get()).toHex());
}

ResumenArchivo resumenDeArchivo(const QString& ruta) {
    Contexto sha = nuevoContexto(EVP_sha256());
    Contexto md5 = nuevoContexto(EVP_md5());
    ResumenArchivo r;
    // One pass feeds both contexts, so the two digests and the size describe the same bytes.
    r.bytes = leerEn(ruta, {sha.get(), md5.get()});
    r.sha256 = QString::fromLatin1(terminar(sha.get()).toHex());
    r.md5 = QString::fromLatin1(terminar(md5.get()).toBase64());
    return r;
}

namespace {

// The failure reaches the future as thrown (QtConcurrent's plain run would
// wrap anything but a QException in QUnhandledException).
template <class T, class F>
QFuture<T> enSegundoPlano(F calcular, const QString& ruta) {
    // calcular is captured by value and ruta is copied as an argument, so the caller's string may
    // go before the worker runs.
    return QtConcurrent::run(
        [calcular](QPromise<T>& promesa, const QString& r) {
            try {
                promesa.addResult(calcular(r));
            } catch (...) {
                promesa.setException(std::current_exception());
            }
        },
        ruta);
}

}  // namespace

QFuture<QString> sha256DeArchivoEnSegundoPlano(const QString& ruta) {
    return enSegundoPlano<QString>(&sha256DeArchivo, ruta);
}

QFuture<ResumenArchivo> resumenDeArchivoEnSegundoPlano(const QString& ruta) {
    return enSegundoPlano<ResumenArchivo>(&resumenDeArchivo, ruta);
}
