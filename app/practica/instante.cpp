/*
 * Turns moments into ISO-8601 text and back, and moves between UTC moments and the local calendar.
 * Writing is plain calendar arithmetic in UTC. Reading walks the text once with a small cursor,
 * gathers the fields, and checks their ranges only after the whole text has been consumed. The
 * system's time zone enters through the C library calls, for a moment's local day and for texts
 * that name no zone. Both directions share the signed six-digit form of unusual years, so a change
 * to one must be matched in the other.
 */
#include "practica/instante.h"

#include <cstdio>
#include <ctime>

using namespace std::chrono;

namespace {

// The two platforms take the same arguments in opposite order. Both variants fill the caller's own
// struct instead of the static buffer that plain localtime shares.
std::tm tmLocal(std::time_t s) {
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &s);
#else
    localtime_r(&s, &tm);
#endif
    return tm;
}

}  // namespace

Instante ahora() {
    // The system clock may tick finer than a microsecond; the cast drops what an Instante cannot
    // hold.
    return time_point_cast<microseconds>(system_clock::now());
}

std::string textoIso(Instante t) {
    // Rounding down rather than towards zero keeps the time of day non-negative before 1970: one
    // microsecond before the epoch gives 1969-12-31 and 23:59:59.999999.
    const sys_days dia = floor<days>(t);
    const year_month_day ymd{dia};
    const microseconds resto = t - dia;
    const hh_mm_ss<microseconds> hms{resto};
    const long long micros = hms.subseconds().count();
    const int anio = static_cast<int>(ymd.year());
    // The longest text is 30 characters: 7 for a signed year, 15 for the rest of the date and the
    // time, 8 for the fraction and the Z.
    char buf[64];
    // Years beyond four digits are written with a sign and six, as ISO-8601
    // allows; no real attempt has one, but no value may overflow the text.
    int n = (anio >= 0 && anio <= 9999)
                ? std::snprintf(buf, sizeof buf, "%04d", anio)
                : std::snprintf(buf, sizeof buf, "%c%06d", anio < 0 ? '-' : '+', std::abs(anio));
    n += std::snprintf(buf + n, sizeof buf - n, "-%02u-%02uT%02d:%02d:%02d", unsigned(ymd.month()),
                       unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                       int(hms.seconds().count()));
    // 45000 microseconds are written as .045Z, while 45001 need all six digits, .045001Z.
    if (micros % 1000 == 0) {
        std::snprintf(buf + n, sizeof buf - n, ".%03lldZ", micros / 1000);
    } else {
        std::snprintf(buf + n, sizeof buf - n, ".%06lldZ", micros);
    }
    return buf;
}

namespace {

// A cursor over the text that reads fixed runs of digits. It only moves
// forward, one character at a time, so no input can make it recurse or
// backtrack: the date reader is linear in the length of the text.
struct Lector {
    std::string_view t;
    std::size_t i = 0;

    bool fin() const { return i == t.size(); }
    bool es(char c) const { return !fin() && t[i] == c; }
    bool digito() const { return !fin() && t[i] >= '0' && t[i] <= '9'; }
    bool tomar(char c) {
        if (!es(c)) return false;
        ++i;
        return true;
    }
    // Exactly `n` digits as a number, or none (and the cursor unmoved).
    std::optional<int> digitos(int n) {
        const std::size_t inicio = i;
        int v = 0;
        for (int k = 0; k < n; ++k) {
            if (!digito()) {
                i = inicio;
                return std::nullopt;
            }
            v = v * 10 + (t[i++] - '0');
        }
        return v;
    }
    bool blanco() const {
        if (fin()) return false;
        const char c = t[i];
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
};

}  // namespace

std::optional<Instante> leerIso(std::string_view texto) {
    Lector l{texto};

    int anio = 0;
    // A sign announces exactly six year digits, as textoIso writes them; without one there must be
    // exactly four.
    if (l.es('+') || l.es('-')) {
        const bool negativo = l.es('-');
        ++l.i;
        const auto a = l.digitos(6);
        if (!a) return std::nullopt;
        anio = negativo ? -*a : *a;
    } else {
        const auto a = l.digitos(4);
        if (!a) return std::nullopt;
        anio = *a;
    }
    if (!l.tomar('-')) return std::nullopt;
    const auto mes = l.digitos(2);
    if (!mes || !l.tomar('-')) return std::nullopt;
    const auto dia = l.digitos(2);
    if (!dia) return std::nullopt;

    int h = 0, mi = 0, s = 0;
    long long micros = 0;
    if (l.es('T') || l.es(' ')) {
        // A blank after the date may also start the blanks before the zone.
        const std::size_t antes = l.i;
        ++l.i;
        const auto hh = l.digitos(2);
        if (hh && l.tomar(':')) {
            const auto mm = l.digitos(2);
            if (!mm) return std::nullopt;
            h = *hh;
            mi = *mm;
            if (l.tomar(':')) {
                const auto ss = l.digitos(2);
                if (!ss) return std::nullopt;
                s = *ss;
                if (l.es('.') || l.es(',')) {
                    ++l.i;
                    if (!l.digito()) return std::nullopt;
                    // Digits past the microsecond are dropped.
                    int n = 0;
                    for (; l.digito(); ++l.i, ++n) {
                        if (n < 6) micros = micros * 10 + (l.t[l.i] - '0');
                    }
                    // Pads a short fraction to microseconds: ".5" leaves 5 with n at 1, and five
                    // more factors of ten make 500000.
                    for (; n < 6; ++n) micros *= 10;
                }
            }
        } else if (texto[antes] == ' ') {
            l.i = antes;
        } else {
            return std::nullopt;
        }
    }

    while (l.blanco()) ++l.i;
    bool conZona = false;
    int signoZona = 0, zh = 0, zm = 0;
    if (l.tomar('z') || l.tomar('Z')) {
        conZona = true;
    } else if (l.es('+') || l.es('-')) {
        signoZona = l.es('+') ? 1 : -1;
        ++l.i;
        const auto a = l.digitos(2);
        if (!a) return std::nullopt;
        zh = *a;
        // "+02:00", "+0200" and "+02" are all taken; a colon with no two digits after it is
        // refused.
        const bool dosPuntos = l.tomar(':');
        if (const auto b = l.digitos(2)) {
            zm = *b;
        } else if (dosPuntos) {
            return std::nullopt;
        }
        conZona = true;
    }
    // Anything left over refuses the text, so a valid date followed by other characters is not
    // half accepted.
    if (!l.fin()) return std::nullopt;

    const year_month_day ymd{year{anio}, month{unsigned(*mes)}, day{unsigned(*dia)}};
    // The cursor checked only digit counts; this is where 30 February, hour 24 and second 60 are
    // refused.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    Instante t;
    if (conZona) {
        t = Instante{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{s};
        if (signoZona != 0) {
            if (zh > 23 || zm > 59) return std::nullopt;
            const minutes desfase = hours{zh} + minutes{zm};
            // 12:00+02:00 is 10:00 UTC.
            t += signoZona > 0 ? -desfase : desfase;
        }
    } else {
        t = desdeLocal(anio, int(*mes), int(*dia), h, mi, s);
    }
    // Added last because desdeLocal works in whole seconds; both branches need it.
    return t + microseconds{micros};
}

year_month_day diaLocal(Instante t) {
    const auto s = floor<seconds>(t);
    const std::tm tm = tmLocal(static_cast<std::time_t>(s.time_since_epoch().count()));
    return year_month_day{year{tm.tm_year + 1900}, month{unsigned(tm.tm_mon + 1)},
                          day{unsigned(tm.tm_mday)}};
}

// The C struct counts years from 1900 and months from 0, so December 2026 goes in as 126 and 11.
Instante desdeLocal(int anio, int mes, int dia, int hora, int minuto, int segundo) {
    std::tm tm{};
    tm.tm_year = anio - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_hour = hora;
    tm.tm_min = minuto;
    tm.tm_sec = segundo;
    tm.tm_isdst = -1;  // let the zone say whether summer time applies
    const std::time_t s = std::mktime(&tm);
    return Instante{seconds{s}};
}

QDateTime aQDateTime(Instante t) {
    return QDateTime::fromMSecsSinceEpoch(
        duration_cast<milliseconds>(t.time_since_epoch()).count());
}
