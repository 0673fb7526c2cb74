// A failure of the cloud service: an answer with an error status, no answer,
// no connection, or a check the application makes itself before a request.
#pragma once

#include <optional>

#include "comun/errores.h"

class ErrorNube : public ErrorVelisto {
  public:
    explicit ErrorNube(const QString& mensaje, std::optional<int> codigo = std::nullopt)
        : ErrorVelisto(mensaje), codigo_(codigo) {}
    // The HTTP status of the service's answer; none for connection problems
    // and our own checks (a missing sign-in is our own 401).
    std::optional<int> codigo() const { return codigo_; }

  private:
    std::optional<int> codigo_;
};
