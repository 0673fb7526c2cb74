// The names dialog of duet and duel: two one-line fields prefilled with the
// current names; "done" answers the two names, cancel answers nothing.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "practica/modo.h"

class DialogoEscena;
class QLineEdit;
class QPushButton;

class DialogoNombres : public QWidget {
    Q_OBJECT
  public:
    using Nombres = std::array<QString, 2>;

    // Opens the dialog for `modo` (duo or duelo) with `nombres` prefilled.
    static DialogoEscena* abrir(QWidget* sobre, const Nombres& nombres, Modo modo,
                                std::function<void(std::optional<Nombres>)> alCerrar);

    // The answer for two typed names: each trimmed, or the default singer
    // name when nothing is left; " (2)" appended to the second when it
    // equals the first exactly.
    static Nombres confirmar(const QString& a, const QString& b);

    // The mode menu's choice: `solo` applies at once with the names kept;
    // duo and duel ask for the names first and apply only on an answer.
    // `aplicar` is not called when the dialog is cancelled.
    static void elegirModo(QWidget* sobre, Modo modo, const Nombres& nombres,
                           std::function<void(Modo, Nombres)> aplicar);

    QLineEdit* campoA() const { return a_; }
    QLineEdit* campoB() const { return b_; }
    QPushButton* botonCancelar() const { return cancelar_; }
    QPushButton* botonListo() const { return listo_; }

  private:
    DialogoNombres(const Nombres& nombres, Modo modo);

    QLineEdit* a_;
    QLineEdit* b_;
    QPushButton* cancelar_;
    QPushButton* listo_;
};

Q_DECLARE_METATYPE(DialogoNombres::Nombres)
