// An in-window modal dialog: a scrim over the whole window with a panel in
// its middle. It hands a value back to the flow that opened it through a
// callback; a tap outside the panel (or Escape) hands back none. No nested
// event loop runs while it is open.
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;

class DialogoEscena : public QWidget {
    Q_OBJECT
  public:
    using AlCerrar = std::function<void(std::optional<QVariant> valor)>;

    // Opens `contenido` (owned by the dialog) over the window of `sobre`.
    static DialogoEscena* abrir(QWidget* sobre, QWidget* contenido, AlCerrar alCerrar,
                                bool cerrarFuera = true);

    // Closes the dialog and hands `valor` back (none: the flow ends quietly).
    void cerrar(std::optional<QVariant> valor = std::nullopt);
    QFrame* panel() const { return panel_; }
    QWidget* contenido() const { return contenido_; }
    // The content's width, in pixels, while the window leaves room for it;
    // in a narrower window the panel narrows to fit the window and the
    // content with it (its texts wrap, nothing is clipped). Without one the
    // panel takes the content's own width, up to 560 pixels, whatever the
    // window's.
    void ponerAnchoContenido(int ancho);

    // The dialog that holds `w`, if any: content widgets use it to close.
    static DialogoEscena* de(QWidget* w);

    // Adapts a flow's typed callback to `AlCerrar`: the value the dialog was
    // closed with as a `T`, or none when it was dismissed; a missing callback
    // ignores the answer.
    template <typename T>
    static AlCerrar respuesta(std::function<void(std::optional<T>)> alCerrar) {
        return [alCerrar = std::move(alCerrar)](std::optional<QVariant> v) {
            if (!alCerrar) return;
            if (v)
                alCerrar(v->value<T>());
            else
                alCerrar(std::nullopt);
        };
    }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    DialogoEscena(QWidget* ventana, QWidget* contenido, AlCerrar alCerrar, bool cerrarFuera);
    // Keeps a panel of declared width within the window, on every resize.
    void ajustarPanel();

    QFrame* panel_;
    std::optional<int> anchoContenido_;
    QWidget* contenido_;
    AlCerrar alCerrar_;
    bool cerrarFuera_;
    bool cerrado_ = false;
};
