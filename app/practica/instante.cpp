#include "practica/instante.h"

#include <cstdio>
#include <ctime>
#include <regex>

using namespace std::chrono;

namespace {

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
    return time_point_cast<microseconds>(system_clock::now());
}

std::string textoIso(Instante t) {
    const sys_days dia = floor<days>(t);
    const year_month_day ymd{dia};
    const microseconds resto = t - dia;
    const hh_mm_ss<microseconds> hms{resto};
    const long long micros = hms.subseconds().count();
    const int anio = static_cast<int>(ymd.year());
    char buf[64];
    // Years beyond four digits are written with a sign and six, as ISO-8601
    // allows; no real attempt has one, but no value may overflow the text.
    int n = (anio >= 0 && anio <= 9999)
                ? std::snprintf(buf, sizeof buf, "%04d", anio)
                : std::snprintf(buf, sizeof buf, "%c%06d", anio < 0 ? '-' : '+', std::abs(anio));
    n += std::snprintf(buf + n, sizeof buf - n, "-%02u-%02uT%02d:%02d:%02d", unsigned(ymd.month()),
                       unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                       int(hms.seconds().count()));
    if (micros % 1000 == 0) {
        std::snprintf(buf + n, sizeof buf - n, ".%03lldZ", micros / 1000);
    } else {
        std::snprintf(buf + n, sizeof buf - n, ".%06lldZ", micros);
    }
    return buf;
}

std::optional<Instante> leerIso(std::string_view texto) {
    static const std::regex forma(
        R"(([+-]\d{6}|\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:[.,](\d+))?)?)?)"
        R"(\s*(?:([zZ])|([+-])(\d\d)(?::?(\d\d))?)?)");
    std::cmatch m;
    if (!std::regex_match(texto.data(), texto.data() + texto.size(), m, forma)) return std::nullopt;
    auto entero = [&](int i) { return m[i].matched ? std::stoi(m[i].str()) : 0; };
    const year_month_day ymd{year{entero(1)}, month{unsigned(entero(2))}, day{unsigned(entero(3))}};
    const int h = entero(4), mi = entero(5), s = entero(6);
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    long long micros = 0;
    if (m[7].matched) {
        // Digits past the microsecond are dropped.
        std::string f = m[7].str().substr(0, 6);
        f.resize(6, '0');
        micros = std::stoll(f);
    }
    const bool conZona = m[8].matched || m[9].matched;
    Instante t;
    if (conZona) {
        t = Instante{sys_days{ymd}} + hours{h} + minutes{mi} + seconds{s};
        if (m[9].matched) {
            const int zh = entero(10), zm = entero(11);
            if (zh > 23 || zm > 59) return std::nullopt;
            const minutes desfase = hours{zh} + minutes{zm};
            // 12:00+02:00 is 10:00 UTC.
            t += m[9].str() == "+" ? -desfase : desfase;
        }
    } else {
        t = desdeLocal(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), h, mi,
                       s);
    }
    return t + microseconds{micros};
}

year_month_day diaLocal(Instante t) {
    const auto s = floor<seconds>(t);
    const std::tm tm = tmLocal(static_cast<std::time_t>(s.time_since_epoch().count()));
    return year_month_day{year{tm.tm_year + 1900}, month{unsigned(tm.tm_mon + 1)},
                          day{unsigned(tm.tm_mday)}};
}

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
