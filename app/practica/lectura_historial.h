// Reading historial.json value by value, so that a damaged file gives up only
// what lies at and after the damage.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "practica/instante.h"
#include "practica/intento.h"

// Where the reading hands each value the moment it is whole.
struct DestinoLectura {
    std::function<void(Intento)> intento;
    std::function<void(int)> pasadas;  // 0..INT32_MAX
    std::function<void(QString, Instante)> logro;
    std::function<void(QString, int)> tono;  // -6..6
};

// Reads the bytes of a history file: one object whose members `intentos`
// (an array of attempt objects), `pasadas_practica`, `logros` and `tonos` are
// taken in file order; null is an absent member, other members are skipped.
// Each attempt goes to `destino` as soon as its object has closed, each
// achievement and transposition as soon as its value has been read, so that
// a file cut short keeps every attempt written whole before the cut (and the
// later members only if the cut lies beyond them).
// Raises at the first fault, keeping what was handed over before it:
// ErrorFormato where the bytes stop being JSON (a cut, a stray byte, bad
// UTF-8, nesting deeper than kMaxProfundidadJson, a number beyond a double),
// ErrorTipoDatos for a value of the wrong type (Intento::desde's rules for an
// attempt). `origen` names the file in the messages.
void leerHistorial(const QByteArray& bytes, const QString& origen, const DestinoLectura& destino);
