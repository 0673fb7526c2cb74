// The sign-in provider. None is configured in this build: the sign-in button
// stays disabled and sign-out has nothing to end at the provider.
#pragma once

#include <QFuture>

class EntrarGoogle {
  public:
    static constexpr bool configurado = false;
    static QFuture<void> salir() { return QtFuture::makeReadyFuture(); }
};
