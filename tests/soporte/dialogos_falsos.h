// The platform's file dialogs stood in for: open and save answer at once
// from one queue of answers (none when it is empty) and keep what they were
// asked.
#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "comun/dialogos.h"

namespace velisto::prueba {

class DialogosFalsos : public dialogos::Dialogos {
  public:
    std::deque<std::optional<QString>> respuestas;
    std::vector<QString> titulos;
    std::vector<std::vector<dialogos::Filtro>> filtros;
    std::vector<QString> nombres;  // the names proposed to save dialogs

    void abrirArchivo(const QString& titulo, const std::vector<dialogos::Filtro>& f,
                      dialogos::Respuesta r) override {
        titulos.push_back(titulo);
        filtros.push_back(f);
        r(siguiente());
    }
    void guardarArchivo(const QString& titulo, const std::vector<dialogos::Filtro>& f,
                        const QString& nombre, dialogos::Respuesta r) override {
        titulos.push_back(titulo);
        filtros.push_back(f);
        nombres.push_back(nombre);
        r(siguiente());
    }

  private:
    std::optional<QString> siguiente() {
        if (respuestas.empty()) return std::nullopt;
        std::optional<QString> ruta = respuestas.front();
        respuestas.pop_front();
        return ruta;
    }
};

}  // namespace velisto::prueba
