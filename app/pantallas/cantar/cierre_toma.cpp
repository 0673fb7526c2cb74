/*
 * Carries a finished take from the singing state to what the user sees. `alTerminar` splits the
 * path: a party turn gets a card whose closing leaves the screen, while any other take goes
 * through `guardar` and then into a dialog filled by `datos`. The callbacks given to dialogs
 * capture copies, not this object, and ask for the state again when they run, since the screen may
 * have gone by then.
 */
#include "pantallas/cantar/cierre_toma.h"

#include <QFileInfo>
#include <algorithm>

#include "comun/dialogo_escena.h"
#include "comun/errores.h"
#include "pantallas/cantar/reparto.h"
#include "pantallas/cantar/resultado_fiesta.h"
#include "practica/historial.h"

namespace {

// A take without phrases counts as unscored too.
bool algunaPuntuada(const Resultado& r) {
    return std::any_of(r.frases.begin(), r.frases.end(),
                       [](const ResultadoFrase& f) { return f.valor > 0; });
}

}  // namespace

// `edicion` is kept by reference, so it must outlive this object.
CierreToma::CierreToma(QWidget* sobre, Vivo vivo, std::function<void()> salir,
                       std::function<void(const QString&)> aviso, Perfil perfil,
                       const FuncionesEdicion& edicion)
    : sobre_(sobre),
      vivo_(std::move(vivo)),
      salir_(std::move(salir)),
      aviso_(std::move(aviso)),
      perfil_(std::move(perfil)),
      edicion_(edicion) {}

void CierreToma::alTerminar(const FinToma& fin) {
    if (fin.enFiesta)
        resultadoFiesta(fin);
    else
        mostrarResultado(fin);
}

CierreToma::Guardado CierreToma::guardar(EstadoCantar& estado, const FinToma& fin,
                                         const std::optional<PerfilVoz>& perfil) {
    const Resultado& resultado = fin.resultado;
    const std::optional<QString>& ruta = fin.ruta;
    Guardado g;
    // Nothing sung to score: the history is left untouched and the result carries no attempt, best
    // or achievements.
    if (!algunaPuntuada(resultado)) return g;
    const Cancion& cancion = estado.cancion();
    Historial& historial = estado.historial();
    // Must be read before `anadir`, or the new attempt could count as its own previous best.
    if (auto mejor = historial.mejor(cancion.id())) g.mejorAntes = mejor->total;
    std::vector<std::pair<QString, int>> cantantes;
    // In solo mode the list of singers stays empty; otherwise the score is shared out by the
    // phrase assignment.
    if (estado.modo != Modo::solo) {
        Reparto reparto{estado.nombres, estado.melodia.frases, estado.melodia.lineaFrase};
        cantantes = reparto.porcentajes(resultado);
    }
    std::optional<QString> archivo;
    // The attempt keeps the bare file name, without its folder.
    if (ruta) archivo = QFileInfo(*ruta).fileName();
    // The speed comes before the key in Intento::de.
    g.intento = Intento::de(resultado, cancion.id(), cancion.titulo(), estado.dificultad,
                            estado.modo, fin.tempo, fin.tono, archivo, cantantes);
    // The attempt is already set at this point, so a failed save loses only the achievements.
    // Exceptions of other kinds go on to `mostrarResultado`.
    try {
        g.logros = historial.anadir(*g.intento, perfil);
    } catch (const ErrorVelisto& e) {
        // The attempt stays in memory and the dialog still shows it.
        g.fallo = e.mensaje();
    }
    return g;
}

DialogoResultado::Datos CierreToma::datos(const EstadoCantar& estado) {
    // The phrase texts are taken now: the dialog may outlive the screen.
    std::vector<QString> textos;
    textos.reserve(estado.melodia.frases.size());
    for (size_t i = 0; i < estado.melodia.frases.size(); ++i)
        textos.push_back(estado.textoFrase(static_cast<int>(i)));
    // The leading values start empty and the callers fill in what they have: `mostrarResultado`
    // the scores and the take, `abrirToma` the take alone.
    return DialogoResultado::Datos{std::nullopt,
                                   std::nullopt,
                                   std::nullopt,
                                   std::nullopt,
                                   estado.cancion(),
                                   estado.melodia.notas,
                                   estado.melodia.frases,
                                   [textos](int i) {
                                       // With 3 texts, both -1 and 3 give an empty string.
                                       return i >= 0 && static_cast<size_t>(i) < textos.size()
                                                  ? textos[static_cast<size_t>(i)]
                                                  : QString();
                                   },
                                   estado.vozOriginal};
}

void CierreToma::mostrarResultado(const FinToma& fin) {
    EstadoCantar* estado = vivo_ ? vivo_() : nullptr;
    // `sobre_` turns null by itself when its widget is destroyed. Returning here also means that
    // the attempt is not stored.
    if (!estado || !sobre_) return;
    // Every ended take ends in its dialog, or in a notice that says why not:
    // an attempt that cannot be made (a manifest without a title) still
    // shows the result, without the attempt.
    Guardado g;
    try {
        // Without a profile reader the attempt is stored with no voice profile.
        g = guardar(*estado, fin, perfil_ ? perfil_() : std::optional<PerfilVoz>());
    } catch (const std::exception& e) {
        g = Guardado{};
        g.fallo = textoFallo(e);
    }
    // The failure notice and the achievements come before the dialog, so they are announced even
    // if opening it throws.
    if (g.fallo && aviso_) aviso_(*g.fallo);
    estado->avisarLogros(g.logros);

    try {
        DialogoResultado::Datos d = datos(*estado);
        d.resultado = fin.resultado;
        d.intento = g.intento;
        d.mejorAntes = g.intento ? g.mejorAntes : std::nullopt;
        d.toma = fin.ruta;
        const Vivo vivo = vivo_;
        dialogo_ = DialogoResultado::abrir(
            sobre_, std::move(d),
            [vivo](std::optional<DialogoResultado::Accion> accion) {
                // Runs when the dialog closes, perhaps much later, so the pointer obtained above
                // cannot be reused. If an answer held both a path and a phrase, the path would
                // win.
                EstadoCantar* e = vivo ? vivo() : nullptr;
                if (!accion || !e || !e->vigente()) return;
                if (accion->ruta)
                    e->escuchar(*accion->ruta);
                else if (accion->frase)
                    e->practicar(*accion->frase);
            },
            edicion_);
    } catch (const std::exception& e) {
        if (aviso_) aviso_(textoFallo(e));
    }
}

// Static, as it needs no ended take: nothing is stored, and the caller supplies the state and the
// parent.
DialogoEscena* CierreToma::abrirToma(QWidget* sobre, const EstadoCantar& estado,
                                     const QString& ruta,
                                     std::function<void(std::optional<QString>)> alCerrar,
                                     const FuncionesEdicion& edicion) {
    DialogoResultado::Datos d = datos(estado);
    d.toma = ruta;
    return DialogoResultado::abrir(
        sobre, std::move(d),
        [alCerrar = std::move(alCerrar)](std::optional<DialogoResultado::Accion> accion) {
            if (!alCerrar) return;
            // A closed dialog and an answer without a path look the same to the caller: both give
            // none.
            alCerrar(accion ? accion->ruta : std::nullopt);
        },
        edicion);
}

// A party turn never reaches `guardar`, so this class adds no attempt to the history for it.
void CierreToma::resultadoFiesta(const FinToma& fin) {
    EstadoCantar* estado = vivo_ ? vivo_() : nullptr;
    if (!estado || !sobre_) return;
    const Vivo vivo = vivo_;
    const auto salir = salir_;
    ResultadoFiesta::abrir(sobre_, fin.nombre, fin.resultado, fin.puesto, fin.puntuado,
                           [vivo, salir] {
                               EstadoCantar* e = vivo ? vivo() : nullptr;
                               // Leaves only while the state exists and is still current, so
                               // closing the card late does nothing.
                               if (e && e->vigente() && salir) salir();
                           });
}
