// A file read as a request body that reports, after each piece the HTTP
// client takes, the bytes handed over so far and the file's size. Reports
// are queued, so the listener never runs inside the client's read.
#pragma once

#include <QFile>
#include <QIODevice>
#include <functional>

class ArchivoContado : public QIODevice {
    Q_OBJECT
  public:
    using Progreso = std::function<void(qint64 enviados, qint64 total)>;
    ArchivoContado(const QString& ruta, Progreso progreso, QObject* padre = nullptr);

    bool open(OpenMode modo) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return archivo_.size(); }
    bool seek(qint64 posicion) override;

  protected:
    qint64 readData(char* datos, qint64 maximo) override;
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    QFile archivo_;
    Progreso progreso_;
    qint64 entregados_ = 0;
};
