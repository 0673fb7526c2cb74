// The song-data dialog: edits a song's title and artist and rewrites its
// manifest. Answers yes once saved.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "paquete/cancion.h"

class QLabel;
class QLineEdit;
class QPushButton;
class DialogoEscena;

class DialogoDatosCancion : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAncho = 420;

    // `alCerrar` gets true when saved, false when cancelled, none when tapped
    // away.
    static DialogoEscena* abrir(QWidget* sobre, const Cancion& cancion,
                                std::function<void(std::optional<bool>)> alCerrar);

    QLineEdit* campoTitulo() const { return titulo_; }
    QLineEdit* campoArtista() const { return artista_; }
    QPushButton* botonGuardar() const { return guardar_; }
    // The "give it a title" line; hidden while the title is not blank.
    QLabel* error() const { return error_; }

    // Saves the fields (the Enter key and the save button). Nothing happens
    // while the trimmed title is empty; a failed manifest write keeps the
    // dialog open.
    void guardar();

  private:
    explicit DialogoDatosCancion(const Cancion& cancion);
    void seguirTitulo();

    Cancion cancion_;
    QLineEdit* titulo_;
    QLineEdit* artista_;
    QLabel* error_;
    QPushButton* guardar_;
};
