// The voice menu of the controls panel: a chip reading "Voice · key" whose
// menu offers the song's key, the keys for a typical low and high voice and,
// in the `completo` kind, the key proposed for the singer's measured voice
// or the way to measure it. The proposals are asked for once, when the menu
// first opens.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "comun/edicion.h"
#include "practica/voz_rapida.h"

class ChipConmutable;
class QMenu;

// One proposed key: the semitones to set and the proposal's text.
struct PropuestaTono {
    int semitonos = 0;
    QString texto;
};

struct PropuestasVoz {
    std::optional<PropuestaTono> grave, aguda;
    std::optional<PropuestaTono> ideal;  // none without a voice profile
};

class MenuVoz : public QWidget {
    Q_OBJECT
  public:
    // `registro` is where the melody lies (none when it has no usable note).
    MenuVoz(ControlTono tipo, std::optional<VozRapida> registro, QWidget* padre = nullptr);

    // Computes the proposals; called at the menu's first opening only.
    std::function<PropuestasVoz()> propuestas;
    // An entry that sets a key (always remembered).
    std::function<void(int semitonos)> alElegirTono;
    // The own-voice entry without a measured voice: the screen pauses and
    // opens the voice test.
    std::function<void()> alMedirVoz;

    void poner(double tono, bool bloqueado);

    ChipConmutable* cara() const { return cara_; }
    // The menu with its entries (built at the first call).
    QMenu* menu();

  private:
    void construir();

    ControlTono tipo_;
    std::optional<VozRapida> registro_;
    ChipConmutable* cara_;
    QMenu* menu_;
    bool construido_ = false;
    // Kept from the first opening; the entries are remade from them when
    // the language changes.
    std::optional<PropuestasVoz> propuestas_;
    QString idioma_;
    QString medido_;  // the language the face's width was measured in
};
