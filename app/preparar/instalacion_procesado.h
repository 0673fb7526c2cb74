// One installation of the processing program, as a small state machine on
// the event loop: manifest, space rule, part downloads, unpacking with tar,
// the runtime check, version.txt, the stop hook, the swap and the clean-up.
// Made and owned by `Componentes::instalar`; it deletes itself at the end.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <memory>

#include "preparar/manifiesto.h"

class ClienteHttp;
class Componentes;

class InstalacionProcesado : public QObject {
    Q_OBJECT
  public:
    explicit InstalacionProcesado(Componentes& componentes);
    ~InstalacionProcesado() override;

    QFuture<void> futuro();
    void empezar();
    // Drops the download under way and kills tar; the task fails.
    void cancelar();

  private:
    QString ruta(const QString& nombre) const;
    QString rutaParte(const Parte& p) const;
    void conManifiesto(Manifiesto m);
    void bajarParte(size_t i, qint64 antes);
    void desempaquetar(size_t i);
    void comprobarYCambiar();
    void cambiar();
    void soltar();
    void acabar();
    void fallar(std::exception_ptr e);
    template <class F>
    void protegido(F&& f);

    Componentes& c_;
    std::shared_ptr<QPromise<void>> promesa_;
    Manifiesto manifiesto_;
    std::unique_ptr<ClienteHttp> cliente_;
    QPointer<QProcess> tar_;
    bool terminada_ = false;
};
