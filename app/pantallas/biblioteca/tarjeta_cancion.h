// A song card of the library grid: the cover with the medal badge, the title,
// artist and length, the best score, and a menu button.
#pragma once

#include <QFrame>
#include <functional>
#include <vector>

#include "pantallas/biblioteca/modelo_biblioteca.h"

class QToolButton;
class QMenu;

class TarjetaCancion : public QFrame {
    Q_OBJECT
  public:
    TarjetaCancion(const FichaCancion& ficha, const std::vector<EntradaMenu>& menu,
                   std::function<void()> alTocar, std::function<void(const QString&)> alMenu,
                   QWidget* padre = nullptr);

    QToolButton* botonMenu() const { return botonMenu_; }
    // The menu, made at its first use.
    QMenu* menu();
    // The medal badge over the cover; null without a medal.
    QWidget* insignia() const { return insignia_; }

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    std::function<void()> alTocar_;
    std::function<void(const QString&)> alMenu_;
    std::vector<EntradaMenu> entradas_;
    QToolButton* botonMenu_;
    QMenu* menu_ = nullptr;
    QWidget* insignia_ = nullptr;
};
