#pragma once

// The parameter kinds of the catalogue's accessors. A key's text parameters take
// `const QString&`; these two wrappers give the other kinds a type of their own so
// that a wrong argument fails to compile instead of being converted silently.

#include <QString>
#include <QStringView>
#include <concepts>
#include <exception>
#include <string>

namespace l10n {

// An integer parameter: written in plain decimal digits, with a minus sign when
// negative, no grouping and no language-dependent formatting. Floating-point
// arguments are refused: numbers that need formatting are formatted by the
// caller and passed as text.
class Entero {
  public:
    template <std::integral T>
    requires(!std::same_as<T, bool>) constexpr Entero(T n) : valor_(static_cast<long long>(n)) {}
    template <std::floating_point T>
    Entero(T) = delete;

    constexpr long long valor() const { return valor_; }

  private:
    long long valor_;
};

// Something with a message of its own, such as the application's typed errors.
template <class T>
concept ConMensaje = requires(const T& t) {
    { t.mensaje() } -> std::convertible_to<QString>;
};

// A value parameter: any object, inserted by its text form. Texts go in
// unchanged (UTF-8 for narrow strings), integers as plain digits, an error by
// its message (`mensaje()` when it has one, else `what()` as UTF-8).
class Valor {
  public:
    Valor(const QString& texto) : texto_(texto) {}
    Valor(QStringView texto) : texto_(texto.toString()) {}
    Valor(const char* utf8) : texto_(QString::fromUtf8(utf8)) {}
    Valor(const std::string& utf8) : texto_(QString::fromStdString(utf8)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Valor(T n)
        : texto_(QString::number(static_cast<long long>(n))) {}
    template <std::floating_point T>
    Valor(T) = delete;
    template <ConMensaje T>
    Valor(const T& conMensaje) : texto_(conMensaje.mensaje()) {}
    template <class E>
    requires(std::derived_from<E, std::exception> && !ConMensaje<E>) Valor(const E& error)
        : texto_(QString::fromUtf8(error.what())) {}

    const QString& texto() const { return texto_; }

  private:
    QString texto_;
};

}  // namespace l10n
