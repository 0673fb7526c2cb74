// The add-someone dialog of the party screen: a name of at most 24
// characters and one of the library's songs. It answers the chosen song's
// index and the name as typed (untrimmed; the party refuses an empty one).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "paquete/cancion.h"

class QComboBox;
class QLineEdit;

class DialogoApuntar : public QWidget {
    Q_OBJECT
  public:
    explicit DialogoApuntar(const std::vector<Cancion>& canciones, QWidget* padre = nullptr);

    // Opens the dialog over the window of `sobre`; `respuesta` gets the
    // chosen song and the name, or none when cancelled.
    using Respuesta = std::function<void(std::optional<std::pair<Cancion, QString>>)>;
    static void abrir(QWidget* sobre, std::vector<Cancion> canciones, Respuesta respuesta);

    QLineEdit* campoNombre() const { return nombre_; }
    QComboBox* lista() const { return lista_; }

  private:
    void apuntar();

    QLineEdit* nombre_;
    QComboBox* lista_;
};
