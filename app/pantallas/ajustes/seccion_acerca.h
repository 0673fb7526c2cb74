// The settings screen's about section: the core's version and the songs'
// folder.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

class SeccionAcerca : public QWidget {
    Q_OBJECT
  public:
    explicit SeccionAcerca(QWidget* padre = nullptr);
    void retraducir();
    // `version` empty: the core is not loaded.
    void mostrar(const QString& version, const QString& carpetaCanciones);

  private:
    QLabel* titulo_;
    QLabel* texto_;
};
