// A yes/no question: a title, a text, a text button that answers no and a
// filled one that answers yes. A tap outside answers nothing.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class DialogoEscena;

class DialogoConfirmar : public QWidget {
    Q_OBJECT
  public:
    // The content's width when the window has room for it.
    static constexpr int kAncho = 420;

    static DialogoEscena* abrir(QWidget* sobre, const QString& titulo, const QString& texto,
                                const QString& no, const QString& si,
                                std::function<void(std::optional<bool>)> alCerrar);

    QPushButton* botonNo() const { return no_; }
    QPushButton* botonSi() const { return si_; }

  private:
    DialogoConfirmar(const QString& titulo, const QString& texto, const QString& no,
                     const QString& si);
    QPushButton* no_;
    QPushButton* si_;
};
