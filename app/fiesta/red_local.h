// The computer's network interfaces, as the party's address lookup reads
// them. Tests give their own listing.
#pragma once

#include <QHostAddress>
#include <QList>
#include <functional>
#include <vector>

struct InterfazRed {
    bool bucle = false;  // a loopback interface
    QList<QHostAddress> direcciones;
};

// Lists the interfaces in the system's order; may throw.
using ListadoRed = std::function<std::vector<InterfazRed>()>;

// The system's listing (QNetworkInterface).
std::vector<InterfazRed> interfacesSistema();
