// The voice-test card of the my-voice screen: at rest the measured range (or
// the invitation to measure it) and the start button; during the test the
// step's instruction, the live note and the cancel and done buttons.
#pragma once

#include <QFrame>
#include <optional>

#include "comun/ajustes.h"
#include "pantallas/mi_voz/prueba_voz.h"

class QLabel;
class QVBoxLayout;

class TarjetaPruebaVoz : public QFrame {
    Q_OBJECT
  public:
    explicit TarjetaPruebaVoz(QWidget* padre = nullptr);

    // Rebuilds the card for the test's state and the stored profile.
    void mostrar(const PruebaVoz& prueba, const std::optional<PerfilVoz>& perfil);
    // Only the live note, on every tick of a running test.
    void mostrarNota(const PruebaVoz& prueba);

  Q_SIGNALS:
    void empezar();
    void listo();
    void cancelar();

  private:
    QVBoxLayout* capa_;
    QLabel* nota_ = nullptr;
};
