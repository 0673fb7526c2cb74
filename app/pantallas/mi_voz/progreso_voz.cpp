/*
 * Sums up the history in one pass over the attempts and one over the distinct songs, and takes the
 * streak, the practice passes and the medals from the history's own queries.
 */
#include "pantallas/mi_voz/progreso_voz.h"

#include <QSet>
#include <QString>

#include "practica/historial.h"
#include "practica/intento.h"

ProgresoVoz ProgresoVoz::de(const Historial& historial) {
    ProgresoVoz p;
    const auto& intentos = historial.intentos();
    p.intentos = static_cast<int>(intentos.size());
    // The set tells whether a song was already seen; the vector lists each song once, so its medal
    // is counted once however many attempts it has.
    QSet<QString> vistas;
    std::vector<QString> canciones;
    for (const Intento& i : intentos) {
        if (!vistas.contains(i.cancion)) {
            vistas.insert(i.cancion);
            canciones.push_back(i.cancion);
        }
        // This filter affects the chart only: an attempt that does not count still adds to
        // intentos and canciones.
        if (i.contado()) p.grafica.push_back(i.total);
    }
    p.canciones = static_cast<int>(canciones.size());
    // Drops the oldest totals from the front: 34 lose their first 4. The size check keeps the end
    // of the erased range from falling before begin().
    if (p.grafica.size() > kPuntosGrafica)
        p.grafica.erase(p.grafica.begin(), p.grafica.end() - kPuntosGrafica);
    p.racha = historial.rachaDias();
    p.pasadas = historial.pasadasPractica();
    for (const QString& c : canciones) {
        switch (historial.medalla(c)) {
            case Medalla::oro:
                ++p.oro;
                break;
            case Medalla::plata:
                ++p.plata;
                break;
            case Medalla::bronce:
                ++p.bronce;
                break;
            case Medalla::ninguna:
                break;
        }
    }
    return p;
}
