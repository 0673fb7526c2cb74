/*
 * Wraps a file as a device and counts what is read from it, passing the running count to a
 * listener through the event loop. `open`, `close` and `seek` act on both the inner file and the
 * base device, whose states must agree.
 */
#include "nube/archivo_contado.h"

#include <QMetaObject>

ArchivoContado::ArchivoContado(const QString& ruta, Progreso progreso, QObject* padre)
    : QIODevice(padre), archivo_(ruta), progreso_(std::move(progreso)) {}

bool ArchivoContado::open(OpenMode modo) {
    if (!archivo_.open(QIODevice::ReadOnly)) return false;
    return QIODevice::open(modo);
}

void ArchivoContado::close() {
    archivo_.close();
    QIODevice::close();
}

bool ArchivoContado::seek(qint64 posicion) {
    if (!QIODevice::seek(posicion) || !archivo_.seek(posicion)) return false;
    entregados_ = posicion;  // a rewind (a resend) counts again from there
    return true;
}

qint64 ArchivoContado::readData(char* datos, qint64 maximo) {
    const qint64 n = archivo_.read(datos, maximo);
    if (n <= 0) return n;
    entregados_ += n;
    if (progreso_) {
        // The counts are captured now, and using `this` as context drops reports still queued when
        // the device is destroyed.
        QMetaObject::invokeMethod(
            this,
            [this, enviados = entregados_, total = archivo_.size()] {
                try {
                    progreso_(enviados, total);
                } catch (...) {
                }
            },
            Qt::QueuedConnection);
    }
    return n;
}
