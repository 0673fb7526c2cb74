// The score chart of the progress card: the medal thresholds as guide lines
// and the totals, oldest on the left, joined by a line with a dot on each.
#pragma once

#include <QPointF>
#include <QWidget>
#include <vector>

class GraficaPuntos : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAlto = 120;

    explicit GraficaPuntos(QWidget* padre = nullptr);

    // Repaints only when the totals differ from the ones shown.
    void ponerTotales(std::vector<int> totales);
    const std::vector<int>& totales() const { return totales_; }

    // Where each total goes on a w × h area: x = i / (n − 1) × w (0 for a
    // single point), 0 points at the bottom and 10000 at the top.
    static std::vector<QPointF> puntos(const std::vector<int>& totales, double w, double h);
    static double altura(int puntos, double h);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<int> totales_;
};
