// The take list dialog: one row per recorded take (display name, points, a
// star on the best take), or a note when there are none. Tapping a row
// closes it with that take's full path; any other close gives none.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "pantallas/cantar/lista_tomas.h"

class DialogoEscena;
class QAbstractButton;

class DialogoTomas : public QWidget {
    Q_OBJECT
  public:
    static DialogoEscena* abrir(QWidget* sobre, const std::vector<FilaToma>& filas,
                                std::function<void(std::optional<QString>)> alCerrar);

    const std::vector<QAbstractButton*>& botones() const { return botones_; }

  private:
    explicit DialogoTomas(const std::vector<FilaToma>& filas);
    std::vector<QAbstractButton*> botones_;
};
