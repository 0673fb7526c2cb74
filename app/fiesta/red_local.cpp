/*
 * Copies each interface Qt reports, with its loopback flag and addresses, into a plain structure;
 * one without addresses stays in the list.
 */
#include "fiesta/red_local.h"

#include <QNetworkInterface>

std::vector<InterfazRed> interfacesSistema() {
    std::vector<InterfazRed> lista;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        InterfazRed r;
        r.bucle = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& e : i.addressEntries()) r.direcciones.append(e.ip());
        lista.push_back(std::move(r));
    }
    return lista;
}
