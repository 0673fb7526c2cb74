// The switches of an edition: one constant record per edition, read by every
// screen that offers a feature only one edition has.
#pragma once

#include <QString>

#include "comun/edicion.h"

struct FuncionesEdicion {
    Edicion edicion;
    ControlTono controlTono;
    bool tonoTurnos;         // party guests may choose a voice and key ("tono")
    bool dificultadExperto;  // difficulty 2 offered; without it a stored 2 is used as 1
    bool controlVelocidad;   // speed slider of the singing screen
    bool practicarFrase;     // phrase practice
    bool mapaCalor;          // per-phrase heat map of the take result
    bool detalleResultado;   // pitch, rhythm and long-note bars and the register figures
    EfectosToma efectosToma;
    bool editorLetra;  // lyrics editor entry of a song card's menu

    // Display name: window title, about section, guest page.
    QString nombreApp() const;
    // Name of the data folder inside the per-user data location.
    QString carpetaDatos() const;
    // Address of the update manifest on the download server `servidor`
    // (scheme and host, with or without a final slash): the server, then
    // "/descargas/", the edition's path part and "/actualizaciones.json".
    QString urlActualizaciones(const QString& servidor = servidorDescargas) const;

    // Default address of the maker's download server (scheme and host), the
    // build setting VELISTO_SERVIDOR_DESCARGAS.
    static const QString servidorDescargas;
    static const FuncionesEdicion pro;
    static const FuncionesEdicion party;
};

// The record of the compiled edition, chosen on first use and kept.
const FuncionesEdicion& funcionesEdicion();
