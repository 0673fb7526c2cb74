// The settings' version section: "Velisto Pro 1.0.2", the manual update
// check (a 16 px spinner while it runs) and the update buttons of the
// unfiltered pending news (a skipped version still shows here).
#pragma once

#include <QWidget>
#include <optional>

class Entorno;
class Girador;
class QLabel;
class QPushButton;

class SeccionVersion : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionVersion(QWidget* padre = nullptr);

    bool buscando() const { return buscando_; }
    const std::optional<QString>& mensaje() const { return mensaje_; }
    QPushButton* buscar() const { return buscar_; }
    QPushButton* actualizarApp() const { return app_; }
    QPushButton* actualizarProcesado() const { return procesado_; }
    QLabel* linea() const { return linea_; }

    void comprobar();
    void conectar();
    void reconstruir();

  private:
    Entorno* entorno_ = nullptr;
    bool buscando_ = false;
    std::optional<QString> mensaje_;
    QLabel* linea_;
    QPushButton* buscar_;
    Girador* girador_;
    QPushButton* app_;
    QPushButton* procesado_;
    QLabel* textoMensaje_;
};
