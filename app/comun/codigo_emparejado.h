// The four-digit code a device on the home network gives to pair (a TV, a
// phone microphone), guarded against guessing: after `maxFallos` wrong codes
// in a row the code is renewed and every attempt is refused for a pause,
// which doubles with each renewal up to a ceiling. A right code starts the
// count and the pause length over.
//
// Thread: the owner's (the UI thread).
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <chrono>

class CodigoEmparejado {
  public:
    static constexpr int maxFallos = 10;

    CodigoEmparejado(std::chrono::milliseconds pausaInicial, std::chrono::milliseconds pausaMaxima);

    const QString& codigo() const { return codigo_; }
    // Wrong codes since the last right one or renewal.
    int fallos() const { return fallos_; }
    // While paused every attempt is refused, unchecked and uncounted.
    bool enPausa() const { return !pausaHasta_.hasExpired(); }

    // Counts a wrong code. True when this one renewed the code and started a
    // pause (the owner tells its listeners that the code changed).
    bool fallo();
    // A right code: the count and the pause length back to the start.
    void acierto();
    // A new random code, from 1000 to 9999.
    void renovar();

  private:
    std::chrono::milliseconds pausaInicial_;
    std::chrono::milliseconds pausaMaxima_;
    QString codigo_;
    int fallos_ = 0;
    std::chrono::milliseconds pausa_;  // the next pause's length
    QDeadlineTimer pausaHasta_;        // expired: no pause
};
