// Moments of time as the attempt history keeps them.
#pragma once

#include <QDateTime>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// A moment at microsecond precision, counted in UTC. The history's file keeps
// microseconds, which QDateTime cannot hold, so a file read and saved again
// keeps every digit. Local dates are taken from it with the process's time
// zone (TZ) when needed.
using Instante = std::chrono::sys_time<std::chrono::microseconds>;

Instante ahora();

// ISO-8601 text in UTC with a trailing "Z" and three fraction digits, six when
// the microseconds are not zero: 2026-12-17T00:43:17.123456Z.
std::string textoIso(Instante t);

// Reads an ISO-8601 date and time: "YYYY-MM-DD", then "T" or a blank and
// "HH:MM", optional ":SS" and fraction, and an optional zone ("Z" or
// "+HH:MM"). A text without a zone is local time. None when it does not parse
// or names no real date.
std::optional<Instante> leerIso(std::string_view texto);

// The local calendar day of a moment.
std::chrono::year_month_day diaLocal(Instante t);

// The moment of a local wall-clock time (used for texts without a zone and by
// tests). A time skipped by a daylight-saving change is taken as the system
// normalises it.
Instante desdeLocal(int anio, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0);

// For display: the same moment as a local QDateTime (milliseconds).
QDateTime aQDateTime(Instante t);
