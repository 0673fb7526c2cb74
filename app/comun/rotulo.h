// A small upper-case caption in the hint colour.
#pragma once

#include <QLabel>

class Rotulo : public QLabel {
    Q_OBJECT
  public:
    explicit Rotulo(const QString& texto, QWidget* padre = nullptr);
    void ponerTexto(const QString& texto);
};
