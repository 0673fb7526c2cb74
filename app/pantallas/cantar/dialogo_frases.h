// The phrase-practice choice: the dialog titled fraseQuieresPracticar with,
// before a song's first attempt, a hint to sing it once, then one option per
// phrase. Each option is one line that starts with the phrase's start time
// and is cut with an ellipsis at its end. Tapping an option closes the
// dialog with the phrase's index; any other close gives none.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class DialogoEscena;
class QAbstractButton;
class TextoCortado;

class DialogoFrases : public QWidget {
    Q_OBJECT
  public:
    struct Opcion {
        double inicio = 0;  // song seconds
        QString texto;      // the phrase's lyrics line or numbered label (plain text)
    };

    // `consejo`: the song has no attempt yet.
    static DialogoEscena* abrir(QWidget* sobre, const std::vector<Opcion>& opciones, bool consejo,
                                std::function<void(std::optional<int>)> alElegir);

    const std::vector<QAbstractButton*>& botones() const { return botones_; }
    // The line each option shows (as drawn at its present width).
    QString visible(int i) const;

  private:
    DialogoFrases(const std::vector<Opcion>& opciones, bool consejo);
    std::vector<QAbstractButton*> botones_;
    std::vector<TextoCortado*> lineas_;
};
