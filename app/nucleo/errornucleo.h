// A failure of the native audio core as the application sees it.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Carries the core's own (untranslated, Spanish) last-error text, or the
// localised "could not open audio" text when no engine could be made. Its text
// form is the message alone, so screens insert it into their texts unchanged.
class ErrorNucleo : public std::exception {
  public:
    explicit ErrorNucleo(QString mensaje);

    const QString& mensaje() const noexcept { return mensaje_; }
    // UTF-8 form of the message, for code that only knows std::exception.
    const char* what() const noexcept override { return utf8_.constData(); }

  private:
    QString mensaje_;
    QByteArray utf8_;
};
