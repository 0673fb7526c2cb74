// The settings screen's interface-language section: the system's language or
// one of the application's.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;

class SeccionIdioma : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionIdioma(QWidget* padre = nullptr);
    void retraducir();
    // None: the system's language.
    void mostrar(const std::optional<QString>& idioma);

  Q_SIGNALS:
    // The user chose a language; none for the system's.
    void elegido(const std::optional<QString>& codigo);

  private:
    QLabel* etiqueta_;
    QComboBox* idioma_;
};
