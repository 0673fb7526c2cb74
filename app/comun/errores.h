// The typed failures of the application's file handling. Callers tell them
// apart: a song import, for example, ignores the first three while it carries
// an old song's data over, and lets a data-type error through.
#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// Base of the application's typed errors: `mensaje` is what a screen shows,
// and the text form (what()) is that message alone, in UTF-8.
class ErrorVelisto : public std::runtime_error {
  public:
    explicit ErrorVelisto(const QString& mensaje);
    const QString& mensaje() const { return mensaje_; }

  private:
    QString mensaje_;
};

// A failure's text as the application shows it: a typed error's message,
// else what() read as UTF-8; "?" for what is no std::exception.
QString textoFallo(const std::exception& fallo);
QString textoFallo(const std::exception_ptr& fallo);

// A file missing, unreadable or not writable, or a folder that cannot be made,
// moved or deleted. `ruta` names the path involved.
class ErrorArchivo : public ErrorVelisto {
  public:
    ErrorArchivo(const QString& mensaje, const QString& ruta);
    const QString& ruta() const { return ruta_; }

    // The usual message: the path and the system's reason.
    static ErrorArchivo de(const QString& ruta, const QString& motivo);

  private:
    QString ruta_;
};

// A file that is not valid UTF-8 or not valid JSON.
class ErrorFormato : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};

// A value required by the reading code is absent or of another JSON type.
class ErrorTipoDatos : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};

// An argument the operation refuses (such as a blank song title).
class ErrorArgumento : public ErrorVelisto {
  public:
    using ErrorVelisto::ErrorVelisto;
};
