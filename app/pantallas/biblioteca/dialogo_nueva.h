// The new-song dialog: title (proposed from a file name), artist and lyrics
// language of a song about to be processed.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class DialogoEscena;

// The dialog's answer.
struct ResultadoNueva {
    QString titulo;                  // never empty
    std::optional<QString> artista;  // none when left blank
    std::optional<QString> idioma;   // a lyrics-language code; none means detect
    bool operator==(const ResultadoNueva&) const = default;
};

class DialogoNueva : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAncho = 420;

    // Opens the dialog over the window of `sobre` for the name a title is
    // proposed from (a path, or the audio picker's display name). `alCerrar`
    // gets the answer, or none when the dialog was cancelled or tapped away.
    static DialogoEscena* abrir(QWidget* sobre, const QString& nombre,
                                std::function<void(std::optional<ResultadoNueva>)> alCerrar);

    // The proposed title: the last piece of the name after a slash or
    // backslash, without a final extension, then without a leading track
    // number ("07 - ").
    static QString tituloPropuesto(const QString& nombre);
    // The answer for the fields as typed: trimmed title (the catalogue's
    // "untitled" when empty), trimmed artist or none, the code or none.
    static ResultadoNueva resultado(const QString& titulo, const QString& artista,
                                    const std::optional<QString>& idioma);

    QLineEdit* campoTitulo() const { return titulo_; }
    QLineEdit* campoArtista() const { return artista_; }
    QComboBox* listaIdioma() const { return idioma_; }
    QPushButton* botonProcesar() const { return procesar_; }
    QPushButton* botonCancelar() const { return cancelar_; }

  private:
    explicit DialogoNueva(const QString& nombre);

    QLineEdit* titulo_;
    QLineEdit* artista_;
    QComboBox* idioma_;
    QPushButton* procesar_;
    QPushButton* cancelar_;
};
