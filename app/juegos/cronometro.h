// The stopwatch that times a quiz answer, behind a small interface so that
// tests can set the time an answer took.
#pragma once

#include <QElapsedTimer>
#include <chrono>

class Cronometro {
  public:
    virtual ~Cronometro() = default;
    // Resets to zero and starts.
    virtual void iniciar() = 0;
    // Stops; the elapsed time then stays as it was.
    virtual void parar() = 0;
    virtual std::chrono::microseconds transcurrido() const = 0;
};

// The monotonic clock of the system.
class CronometroReal : public Cronometro {
  public:
    void iniciar() override;
    void parar() override;
    std::chrono::microseconds transcurrido() const override;

  private:
    QElapsedTimer reloj_;
    bool enMarcha_ = false;
    std::chrono::microseconds parado_{0};
};
