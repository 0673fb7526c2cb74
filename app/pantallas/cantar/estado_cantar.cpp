#include "pantallas/cantar/estado_cantar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "comun/errores.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "nucleo/error_nucleo.h"
#include "pantallas/cantar/datos_toma.h"
#include "practica/historial.h"
#include "practica/tramo.h"
#include "practica/unir_tomas.h"

namespace {

constexpr double kAntesPasadaS = 1.5;    // a pass starts this long before its phrase
constexpr double kDespuesPasadaS = 0.6;  // and ends this long after it
constexpr double kFinCancionS = 0.05;    // closer to the end than this counts as the end
constexpr double kVozSalvavidas = 0.8;
constexpr double kPasoVoz = 0.03;  // per displayed frame
constexpr int kMaxFrases = 512;
constexpr int kMaxPuntos = 10000;

bool algunaPuntuada(const Resultado& r) {
    return std::any_of(r.frases.begin(), r.frases.end(),
                       [](const ResultadoFrase& f) { return f.valor > 0; });
}

// The core keeps a take's speed and key as 32-bit reals (0.95 comes back
// as 0.949999988): back to the precision the controls send.
double cifraDelNucleo(double v) {
    return std::round(v * 1e4) / 1e4;
}

}  // namespace

EstadoCantar::EstadoCantar(Cancion cancion, MotorNucleo& motor, Historial& historial,
                           const Ajustes& ajustes, EntornoCantar entorno, TurnoCantar* turno,
                           bool expertoPermitido)
    : cancion_(std::move(cancion)),
      motor_(motor),
      historial_(historial),
      turno_(turno),
      entorno_(std::move(entorno)),
      ajustes_(ajustes) {
    vozOriginal = std::clamp(ajustes.vozOriginal, 0.0, 1.0);
    gVoz = vozOriginal;
    dificultad = std::clamp(ajustes.dificultad, 0, 2);
    if (dificultad == 2 && !expertoPermitido) dificultad = 1;
    salvavidasOn = ajustes.salvavidas;
    const l10n::AppLocalizations& t = l10n::tr();
    nombres = {t.cantante1(), t.cantante2()};
}

EstadoCantar::~EstadoCantar() {
    if (cancelarOrdenes_) cancelarOrdenes_();
}

// ---- start and end --------------------------------------------------------

void EstadoCantar::iniciar() {
    if (turno_ && !cancelarOrdenes_) {
        cancelarOrdenes_ = turno_->escucharOrdenes([this](OrdenTurno o) { orden(o); });
    }
}

void EstadoCantar::terminar() {
    if (!vigente_) return;
    vigente_ = false;
    if (cancelarOrdenes_) {
        auto cancelar = std::move(cancelarOrdenes_);
        cancelarOrdenes_ = nullptr;
        cancelar();
    }
    motor_.tomaParar();
    motor_.pausar();
}

void EstadoCantar::cargarCancion() {
    if (!vigente_) return;
    try {
        // The lyrics and the melody are read here, under the load's guard:
        // a song whose files do not parse shows the failure, it does not
        // throw out of a paint.
        if (!cancionLeida_) {
            letra = cancion_.letra();
            melodia = cancion_.melodia();
            mapaNotas_ = indicesPuntuador(melodia.notas);
            if (ajustes_.perfilVoz) ideal = tonoIdeal(melodia.notas, *ajustes_.perfilVoz);
            tonoGrave = tonoParaVoz(melodia.notas, VozRapida::grave);
            tonoAguda = tonoParaVoz(melodia.notas, VozRapida::aguda);
            cancionLeida_ = true;
        }
        if (!tonoListo) {
            tonoListo = true;
            if (turno_)
                tono = tonoTurno(melodia.notas, turno_->voz(), turno_->ajuste());
            else
                tono = historial_.tono(cancion_.id());
        }
        motor_.pausar();
        motor_.cargarPista(0, cancion_.ruta(QStringLiteral("instrumental.opus")));
        motor_.cargarPista(1, cancion_.ruta(QStringLiteral("voz.opus")));
        if (cancion_.tieneCoros())
            motor_.cargarPista(2, cancion_.ruta(QStringLiteral("coros.opus")));
        else
            motor_.cerrarPista(2);
        motor_.referencia(melodia.notas, melodia.frases);
        motor_.ganancia(0, 1.0);
        motor_.ganancia(2, 1.0);
        gVoz = vozOriginal;
        motor_.ganancia(1, gVoz);
        motor_.eco(ajustes_.sinCascos);
        motor_.retorno(ajustes_.sinCascos ? 0.0 : ajustes_.retorno);
        const std::optional<double> lat = entorno_.latencia ? entorno_.latencia() : std::nullopt;
        motor_.latencia(lat.value_or(0.0));
        motor_.tono(tono);
        motor_.tempo(tempo);
        motor_.buscar(0.0);
        tramas.clear();
        escuchando.reset();
        duracion = motor_.duracion();
        error.reset();
        rehacer();
        if (turno_ && !arrancada) {
            arrancada = true;
            cantar();
        }
    } catch (const std::exception& e) {
        error = l10n::tr().noPudoAbrirCancion(textoFallo(e));
        rehacer();
    }
}

// ---- takes and the loop ---------------------------------------------------

void EstadoCantar::cantar() {
    if (!vigente_ || frasePractica) return;
    salvavidas.reiniciar();
    if (tomaActiva || tomaPedida) {
        motor_.tomaParar();
        tomaPedida = false;
        rehacer();
        return;
    }
    const l10n::AppLocalizations& t = l10n::tr();
    if (!(entorno_.latencia && entorno_.latencia()))
        avisar(t.calibraLatenciaAjustesParaPuntuacion());
    try {
        std::optional<QString> ruta;
        if (!turno_) {
            const QString carpeta = cancion_.tomas();
            if (!QDir().mkpath(carpeta)) throw ErrorArchivo::de(carpeta, QStringLiteral("mkdir"));
            const QDateTime ahora =
                entorno_.ahora ? entorno_.ahora() : QDateTime::currentDateTime();
            ruta = QDir(carpeta).filePath(archivoToma(ahora));
        }
        // At the song's end a take would be armed for a block that is
        // never played: start from the top, as play does.
        if (duracion > 0 && pos >= duracion - kFinCancionS) motor_.buscar(0.0);
        // A sidecar left by an earlier take of the same second would read
        // as this take's (the core replaces the WAV itself).
        if (ruta) QFile::remove(DatosToma::ruta(*ruta));
        motor_.tomaIniciar(dificultad, ruta);
        tempoArmado_ = tempo;
        tonoArmado_ = tono;
        rutaToma = ruta;
        tomaPedida = true;
        puntos = 0;
        busquedaPropia_ = false;
        tomaCortada_ = false;
        if (!sonando) motor_.reproducir();
    } catch (const std::exception& e) {
        avisar(t.noPudoEmpezarGrabar(textoFallo(e)));
    }
    rehacer();
}

void EstadoCantar::tick() {
    if (!vigente_ || error) return;
    const double p = motor_.posicion();
    const bool son = motor_.reproduciendo();

    std::vector<Trama> nuevas = motor_.leerTramas();
    // The core counts the notes its scorer kept; the view and the lifeline
    // index the melody's own list.
    for (Trama& t : nuevas) {
        t.nota =
            (t.nota >= 0 && t.nota < static_cast<int>(mapaNotas_.size())) ? mapaNotas_[t.nota] : -1;
    }
    tramas.insert(tramas.end(), nuevas.begin(), nuevas.end());

    fase2(nuevas, son, p);
    if (!vigente_) return;

    std::erase_if(tramas, [p](const Trama& t) {
        return t.tiempo < p - kVentanaAtrasS || t.tiempo > p + kVentanaDelanteS;
    });

    const bool activa = motor_.tomaActiva();
    const bool pedidaAntes = tomaPedida;
    const bool activaAntes = tomaActiva;
    if (tomaPedida && activa) {
        tomaPedida = false;
        tomaActiva = true;
        inicioToma = p;
    } else if (tomaPedida && tomaCerradaSinVer()) {
        // Started and closed between two frames (a stall or a cut right
        // after its first block, or a frame held up on a busy machine): it
        // ends here like any other, from where the core says it began.
        tomaPedida = false;
        tomaActiva = true;
        inicioToma = p;
        try {
            if (const auto d = DatosToma::leerSiHay(*rutaToma)) inicioToma = d->inicio;
        } catch (const std::exception&) {
            // A sidecar with a field that is not a number: the position.
        }
        posTomaVista_ = inicioToma;
    }
    if (tomaActiva) {
        // After the screen's own seek the core may report the new position
        // for a moment before it ends the take: that place was never sung.
        if (activa && !busquedaPropia_) posTomaVista_ = p;
        long long vivos = motor_.resultado(1).total;
        for (const Resultado& r : tomasTurno) vivos += r.total;
        puntos = static_cast<int>(std::clamp<long long>(vivos, 0, kMaxPuntos));
    }
    if (tomaActiva && !activa) cerrarToma(p);

    // A take may end a frame after playback stopped: its end alone changes
    // what the view shows.
    const bool cambio = !(p == pos) || son != sonando || !nuevas.empty() ||
                        tomaPedida != pedidaAntes || tomaActiva != activaAntes;
    if (cambio) {
        pos = p;
        sonando = son;
        rehacer();
    }
}

void EstadoCantar::cerrarToma(double p) {
    tomaActiva = false;
    finToma = busquedaPropia_ ? posTomaVista_ : p;
    busquedaPropia_ = false;
    if (frasePractica) return;  // a pass's end is the practice loop's
    if (turno_) {
        const bool cortada = tomaCortada_ || turnoPausado;
        tomasTurno.push_back(soloCantadas(motor_.resultado(kMaxFrases), inicioToma, finToma));
        tomaCortada_ = false;
        if (cortada && !finTurno_) {
            // A pause ended this take, not the turn: keep it and, when the
            // host already resumed, go on with a new one.
            if (armarAlFin_) {
                armarAlFin_ = false;
                armarTomaTurno();
            }
            return;
        }
        finTurno_ = true;
        despues([this] { resultadoFiesta(); });
        return;
    }
    const std::optional<QString> ruta = rutaToma;
    despues([this, ruta] { mostrarResultado(ruta); });
}

void EstadoCantar::buscar(double segundos) {
    if (!vigente_) return;
    if (tomaActiva || tomaPedida) busquedaPropia_ = true;
    motor_.buscar(segundos);
}

void EstadoCantar::orden(OrdenTurno o) {
    if (!vigente_ || !turno_) return;
    switch (o) {
        case OrdenTurno::pausa:
            if (turnoPausado) return;
            // The engine may have started the take before a frame saw it.
            if (tomaPedida && motor_.tomaActiva()) {
                tomaPedida = false;
                tomaActiva = true;
                inicioToma = motor_.posicion();
            }
            if (tomaActiva) tomaCortada_ = true;
            turnoPausado = true;
            armarAlFin_ = false;
            motor_.pausar();
            rehacer();
            return;
        case OrdenTurno::seguir:
            if (!turnoPausado || finTurno_) return;
            turnoPausado = false;
            motor_.reproducir();
            if (tomaActiva)
                armarAlFin_ = true;  // the cut take's end is not seen yet
            else if (!tomaPedida)
                armarTomaTurno();
            rehacer();
            return;
        case OrdenTurno::saltar:
            saltada = true;
            motor_.tomaParar();
            if (entorno_.salir) entorno_.salir();
            return;
    }
}

void EstadoCantar::armarTomaTurno() {
    if (finTurno_) return;
    try {
        motor_.tomaIniciar(dificultad, std::nullopt);
        rutaToma.reset();
        tomaPedida = true;
    } catch (const std::exception& e) {
        avisar(l10n::tr().noPudoEmpezarGrabar(textoFallo(e)));
    }
}

void EstadoCantar::terminarTurnoPausado() {
    if (!vigente_ || !turno_ || !turnoPausado || finTurno_) return;
    finTurno_ = true;
    armarAlFin_ = false;
    if (tomaPedida) {
        motor_.tomaParar();
        tomaPedida = false;
    }
    // A cut take whose end is not seen yet is kept by that end, which then
    // finds the turn ending.
    if (tomaActiva) {
        motor_.tomaParar();
        tomaCortada_ = false;
        turnoPausado = false;
        return;
    }
    despues([this] { resultadoFiesta(); });
}

void EstadoCantar::escuchar(const QString& ruta) {
    if (!vigente_) return;
    try {
        motor_.pausar();
        motor_.cargarPista(0, ruta);
        motor_.cerrarPista(1);
        motor_.cerrarPista(2);
        motor_.ganancia(0, 1.0);
        // The fields keep the controls' key and speed for the way back.
        motor_.tono(0.0);
        motor_.tempo(1.0);
        motor_.buscar(0.0);
        tramas.clear();
        escuchando = ruta;
        duracion = motor_.duracion();
        rehacer();
        motor_.reproducir();
    } catch (const std::exception& e) {
        avisar(l10n::tr().noPudoReproducirToma(textoFallo(e)));
    }
}

// ---- lifeline and practice ------------------------------------------------

void EstadoCantar::fase2(const std::vector<Trama>& nuevas, bool son, double p) {
    const bool aplica = salvavidasOn && !frasePractica && (tomaActiva || tomaPedida);
    if (aplica) {
        const bool antes = salvavidas.activo;
        if (salvavidas.alimentar(nuevas) != antes) rehacer();
    } else if (salvavidas.activo) {
        salvavidas.reiniciar();
        rehacer();
    }
    const double objetivo =
        (aplica && salvavidas.activo) ? std::max(vozOriginal, kVozSalvavidas) : vozOriginal;
    if (std::abs(gVoz - objetivo) > 0.001) {
        gVoz += std::clamp(objetivo - gVoz, -kPasoVoz, kPasoVoz);
        motor_.ganancia(1, gVoz);
    }

    if (!frasePractica) return;
    const int i = *frasePractica;
    if (i < 0 || i >= static_cast<int>(melodia.frases.size())) return;
    const FraseRef& fr = melodia.frases[static_cast<size_t>(i)];
    for (const Trama& t : nuevas)
        if (t.sonora && t.tiempo >= fr.inicio && t.tiempo <= fr.fin) cantoEnFrase = true;

    const bool alFinal = duracion > 0 && p >= duracion - kFinCancionS;
    if (pasadaBuscada_) {
        // Until the engine applies the pass's seek it reports the old
        // position, which would end the pass again.
        const bool movida = p < posAntesBusqueda_ || (p >= objetivoBusqueda_ - 0.01 &&
                                                      p < fr.fin + kDespuesPasadaS && !alFinal);
        if (!movida) return;
        pasadaBuscada_ = false;
    }
    // The song's end stops playback: a phrase that ends within the pass's
    // tail of the end finishes its pass there.
    if ((son && p >= fr.fin + kDespuesPasadaS) || (!son && alFinal && p >= fr.inicio)) {
        finPasada();
    }
}

void EstadoCantar::practicar(std::optional<int> frase) {
    if (!vigente_) return;
    if (!frase) {
        if (!entorno_.elegirFrase) return;
        entorno_.elegirFrase([this](std::optional<int> elegida) {
            if (elegida && vigente_) practicar(elegida);
        });
        return;
    }
    if (*frase < 0 || *frase >= static_cast<int>(melodia.frases.size())) return;
    if (modo != Modo::solo) modo = Modo::solo;
    motor_.tomaParar();
    motor_.pausar();
    frasePractica = frase;
    pasadas.clear();
    rehacer();
    arrancarPasada();
}

void EstadoCantar::arrancarPasada() {
    if (!frasePractica) return;
    const FraseRef& fr = melodia.frases[static_cast<size_t>(*frasePractica)];
    cantoEnFrase = false;
    objetivoBusqueda_ = std::max(0.0, fr.inicio - kAntesPasadaS);
    posAntesBusqueda_ = motor_.posicion();
    motor_.buscar(objetivoBusqueda_);
    pasadaBuscada_ = true;
    tramas.clear();
    // The previous pass's take is over for this screen whatever the engine
    // still reports; arming again replaces it.
    tomaActiva = false;
    tomaPedida = false;
    try {
        motor_.tomaIniciar(dificultad, std::nullopt);
        tomaPedida = true;
    } catch (const std::exception&) {
        // The pass plays unscored.
    }
    if (!motor_.reproduciendo()) motor_.reproducir();
}

void EstadoCantar::finPasada() {
    if (!frasePractica) return;
    const FraseRef& fr = melodia.frases[static_cast<size_t>(*frasePractica)];
    const double p = motor_.posicion();
    // A pass counts only when its take ran to the pass's end: a take the
    // engine ended early (a seek, a pause, a change of speed or key) or never
    // started scores nothing. The song's end ends it legitimately.
    const bool alFinal = duracion > 0 && p >= duracion - kFinCancionS;
    const bool tomaEntera = tomaActiva && (motor_.tomaActiva() || alFinal);
    if (cantoEnFrase && tomaEntera) {
        const Resultado r = motor_.resultado(kMaxFrases);
        const auto f = std::find_if(r.frases.begin(), r.frases.end(), [&](const ResultadoFrase& x) {
            return std::abs(x.inicio - fr.inicio) < 0.01;
        });
        if (f != r.frases.end()) {
            pasadas.push_back(static_cast<int>(std::lround(std::clamp(f->valor, 0.0, 1.0) * 100)));
            rehacer();
            try {
                avisarLogros(historial_.anotarPractica(ajustes_.perfilVoz));
            } catch (const std::exception& e) {
                avisar(textoFallo(e));
            }
        }
    }
    arrancarPasada();
}

void EstadoCantar::salirPractica() {
    if (!vigente_) return;
    motor_.tomaParar();
    motor_.pausar();
    // Both flags: the pass's take must never reach the end of a take.
    tomaPedida = false;
    tomaActiva = false;
    pasadaBuscada_ = false;
    frasePractica.reset();
    pasadas.clear();
    rehacer();
}

QString EstadoCantar::textoFrase(int i) const {
    if (i >= 0 && static_cast<size_t>(i) < melodia.lineaFrase.size()) {
        const auto& linea = melodia.lineaFrase[static_cast<size_t>(i)];
        if (linea && *linea >= 0 && static_cast<size_t>(*linea) < letra.lineas.size())
            return letra.lineas[static_cast<size_t>(*linea)].texto;
    }
    const double inicio = (i >= 0 && static_cast<size_t>(i) < melodia.frases.size())
                              ? melodia.frases[static_cast<size_t>(i)].inicio
                              : 0.0;
    return l10n::tr().frase(i + 1, formatoTiempo(inicio));
}

QString EstadoCantar::textoBanda() const {
    const l10n::AppLocalizations& t = l10n::tr();
    if (pasadas.empty()) return t.repiteSolaBajaVelocidadSi();
    const int mejor = *std::max_element(pasadas.begin(), pasadas.end());
    return t.pasadaTonoTuMejor(static_cast<int>(pasadas.size()), QString::number(pasadas.back()),
                               QString::number(mejor));
}

// ---- end of a take --------------------------------------------------------

void EstadoCantar::mostrarResultado(const std::optional<QString>& ruta) {
    if (!vigente_) return;
    FinToma fin;
    fin.resultado = soloCantadas(motor_.resultado(kMaxFrases), inicioToma, finToma);
    fin.ruta = ruta;
    fin.inicio = inicioToma;
    fin.fin = finToma;
    // The controls now may differ from what the take was sung at (moving
    // them is what ends a take): the core's record of its first block.
    fin.tempo = tempoArmado_;
    fin.tono = tonoArmado_;
    try {
        if (const auto d = ruta ? DatosToma::leerSiHay(*ruta) : std::nullopt) {
            fin.tempo = cifraDelNucleo(d->tempo);
            fin.tono = cifraDelNucleo(d->transposicion);
        }
    } catch (const std::exception&) {
        // A sidecar with a field that is not a number: what was armed.
    }
    if (alTerminarToma) alTerminarToma(fin);
}

void EstadoCantar::resultadoFiesta() {
    if (!vigente_ || saltada || !turno_) return;
    FinToma fin;
    fin.enFiesta = true;
    fin.resultado = unirTomas(tomasTurno);
    fin.inicio = inicioToma;
    fin.fin = finToma;
    fin.nombre = turno_->nombre();
    fin.puntuado = algunaPuntuada(fin.resultado);
    if (fin.puntuado) {
        turno_->anotar(fin.nombre, cancion_.titulo(), fin.resultado.total);
        fin.puesto = turno_->puesto(fin.nombre, fin.resultado.total);
    }
    motor_.pausar();
    if (alTerminarToma)
        alTerminarToma(fin);
    else if (entorno_.salir)
        entorno_.salir();
}

void EstadoCantar::avisarLogros(const std::vector<Logro>& logros) {
    if (logros.empty() || !vigente_) return;
    const l10n::AppLocalizations& t = l10n::tr();
    if (logros.size() == 1) {
        avisar(t.logroConseguido(logros.front().titulo, logros.front().descripcion));
        return;
    }
    QStringList titulos;
    for (const Logro& l : logros) titulos << l.titulo;
    avisar(t.logrosConseguidos(titulos.join(QStringLiteral(", "))));
}

// ---- helpers --------------------------------------------------------------

QString EstadoCantar::archivoToma(const QDateTime& m) {
    return m.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".wav");
}

QString EstadoCantar::nombreToma(const QString& ruta) {
    const QString base = QFileInfo(ruta).completeBaseName();
    static const QRegularExpression forma(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})$"));
    const auto m = forma.match(base);
    if (!m.hasMatch()) return base;
    return m.captured(3) + '/' + m.captured(2) + '/' + m.captured(1) + ' ' + m.captured(4) + ':' +
           m.captured(5) + ':' + m.captured(6);
}

std::vector<int> EstadoCantar::indicesPuntuador(const std::vector<NotaRef>& notas) {
    // The scorer's filter, on the values the core receives (pitch and
    // confidence as f32).
    std::vector<int> r;
    for (size_t i = 0; i < notas.size(); ++i) {
        const NotaRef& n = notas[i];
        const float midi = static_cast<float>(n.midi);
        const float confianza = static_cast<float>(n.confianza);
        if (!std::isfinite(n.inicio) || !std::isfinite(n.fin) || !std::isfinite(midi)) continue;
        if (!(confianza >= 0.5f)) continue;
        const double d = n.fin - n.inicio;
        if (!(d >= 0.05) || !std::isfinite(d)) continue;
        r.push_back(static_cast<int>(i));
    }
    std::stable_sort(r.begin(), r.end(),
                     [&](int a, int b) { return notas[a].inicio < notas[b].inicio; });
    return r;
}

bool EstadoCantar::tomaCerradaSinVer() const {
    // The core writes a recorded take's sidecar when it closes the take;
    // `cantar` removed any older one. Practice passes and party turns
    // record nothing.
    return tomaPedida && !frasePractica && !turno_ && rutaToma &&
           QFileInfo::exists(DatosToma::ruta(*rutaToma));
}

void EstadoCantar::rehacer() {
    if (vigente_ && entorno_.reconstruir) entorno_.reconstruir();
}

void EstadoCantar::despues(std::function<void()> paso) {
    if (entorno_.despues)
        entorno_.despues(std::move(paso));
    else
        paso();
}

void EstadoCantar::avisar(const QString& texto) {
    if (vigente_ && entorno_.aviso) entorno_.aviso(texto);
}
