// The lyrics-language question a processing job asks when the language it
// detected is not confirmed. A tap outside does not close it.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class DialogoEscena;

class PreguntaIdioma : public QWidget {
    Q_OBJECT
  public:
    // The content's width when the window has room for it.
    static constexpr int kAncho = 420;

    // Opens the question for the job's title and the detected code;
    // `alCerrar` gets the chosen code (none only should it close otherwise).
    static DialogoEscena* abrir(QWidget* sobre, const QString& titulo, const QString& detectado,
                                std::function<void(std::optional<QString>)> alCerrar);

    // The entry the list starts on: the detected code when it is one of the
    // offered languages, else "es".
    static QString preseleccion(const QString& detectado);
    // How the sentence names the detected code: the language's name, or the
    // code itself when it is not offered.
    static QString nombre(const QString& detectado);

    QComboBox* lista() const { return lista_; }
    QPushButton* botonConfirmar() const { return confirmar_; }

  private:
    PreguntaIdioma(const QString& titulo, const QString& detectado);

    QComboBox* lista_;
    QPushButton* confirmar_;
};
