// One waiting or current turn of a party.
#pragma once

#include <QString>
#include <set>

#include "practica/voz_rapida.h"

struct Turno {
    int id = 0;  // 1, 2, 3, ... in sign-up order; never reused in a party
    QString cancion;
    QString titulo;   // the song's title at sign-up
    QString nombre;   // the singer, cleaned: 1 to 24 UTF-16 units
    QString cliente;  // the owner's client id, or "anfitrion-" + host token
    int secuencia = 0;
    std::set<QString> votos;  // client ids
    bool subido = false;      // raised to the head of the queue by the host
    VozRapida voz = VozRapida::original;
    int ajuste = 0;  // semitones, -6 to 6
};
