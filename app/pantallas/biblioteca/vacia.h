// The empty library's placeholder: an accent square with a note, a text and
// the add button.
#pragma once

#include <QWidget>
#include <functional>

class BotonEscena;

class Vacia : public QWidget {
    Q_OBJECT
  public:
    Vacia(const QString& texto, std::function<void()> alAnadir, QWidget* padre = nullptr);
    QString texto() const { return texto_; }
    BotonEscena* boton() const { return boton_; }

  private:
    QString texto_;
    BotonEscena* boton_;
};
