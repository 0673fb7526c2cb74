// The mode menu of the title bar: a button with a one-person face in solo
// and a two-people face otherwise; its entries (solo, duet, duel) carry a
// tick on the current mode. Choosing an entry, also the current one, calls
// `alElegir`.
#pragma once

#include <QToolButton>
#include <functional>

#include "practica/modo.h"

class QMenu;

class MenuModo : public QToolButton {
    Q_OBJECT
  public:
    explicit MenuModo(QWidget* padre = nullptr);

    std::function<void(Modo)> alElegir;

    void poner(Modo modo, bool habilitado);
    Modo modo() const { return modo_; }
    QAction* entrada(Modo m) const { return entradas_[static_cast<int>(m)]; }

  private:
    QMenu* menu_;
    QAction* entradas_[3];
    Modo modo_ = Modo::solo;
};
