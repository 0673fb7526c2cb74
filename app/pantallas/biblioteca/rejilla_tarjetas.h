// The library grid: tiles 100 pixels high and 14 apart, as many columns as
// fit tiles of at most 440 pixels. Only the tiles near the visible part of
// the scrolling area exist as widgets; they are made by `fabrica` as rows
// come into view and dropped as they leave, so a library of thousands of
// songs costs a few dozen widgets and scrolls without stalls.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

class RejillaTarjetas : public QWidget {
    Q_OBJECT
  public:
    using Fabrica = std::function<QWidget*(int indice)>;
    // What a tile shows, as a key: a tile made for one key can be placed at
    // any index of the same key. Empty: the tile is never reused.
    using Clave = std::function<QString(int indice)>;

    RejillaTarjetas(int cuenta, Fabrica fabrica, QWidget* padre = nullptr, Clave clave = {});

    // Another list of tiles in the same grid (a new search): tiles already
    // made whose key is in the new list near the visible part are moved to
    // their new place instead of being made again; the others are dropped.
    void cambiar(int cuenta, Fabrica fabrica, Clave clave);

    int cuenta() const { return cuenta_; }
    int columnas() const;
    // The tile's box for the current width.
    QRect caja(int indice) const;
    // The tile widget, when it is made.
    QWidget* tarjeta(int indice) const;
    int tarjetasHechas() const { return static_cast<int>(hechas_.size()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  public Q_SLOTS:
    // Makes the tiles of the rows near the visible part, drops the others.
    void actualizar();

  protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

  private:
    int filas(int columnas) const;

    struct Hecha {
        QWidget* tarjeta;
        QString clave;
    };
    // A tile for `i`: one left by the last list under the same key, or a
    // new one.
    QWidget* tarjetaPara(int i, QString& clave);

    int cuenta_;
    Fabrica fabrica_;
    Clave clave_;
    std::map<int, Hecha> hechas_;
    // Tiles of the previous list, by key, until the next update places or
    // drops them.
    std::multimap<QString, QWidget*> sueltas_;
};
