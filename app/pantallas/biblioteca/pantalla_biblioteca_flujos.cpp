// The library screen's flows: adding, importing, deleting and renaming songs,
// and the lyrics-language question. Every flow checks after each wait that
// the screen still exists before it touches it again.
#include <QPointer>

#include "comun/dialogo_confirmar.h"
#include "comun/dialogos.h"
#include "comun/errores.h"
#include "comun/navegador.h"
#include "comun/plataforma.h"
#include "comun/registro_fallos.h"
#include "entorno.h"
#include "l10n/idioma.h"
#include "nucleo/nucleo.h"
#include "pantallas/biblioteca/dialogo_datos_cancion.h"
#include "pantallas/biblioteca/dialogo_nueva.h"
#include "pantallas/biblioteca/pantalla_biblioteca.h"
#include "pantallas/biblioteca/pregunta_idioma.h"
#include "pantallas/biblioteca/trabajos_biblioteca.h"

namespace {

// The add-song file filter, built at each use so its labels follow the
// interface language.
std::vector<dialogos::Filtro> filtroAudio() {
    // The second entry lets the user pick a file with an extension the first one lacks; the flow
    // does not test the extension afterwards.
    const auto& t = l10n::tr();
    return {
        {t.audioVideo(),
         QStringLiteral(
             "*.mp3;*.wav;*.flac;*.m4a;*.ogg;*.opus;*.aac;*.wma;*.mp4;*.mkv;*.webm;*.mov")},
        {t.todosArchivos(), QStringLiteral("*.*")},
    };
}

}  // namespace

// Picks one of three routes. Cloud mode is tested first, so the local processing folder is never
// looked up there. Otherwise an existing folder leads straight to the file dialog, and a missing
// one leads through the set-up screen, which needs both its hook and a navigator to be pushed on.
void PantallaBiblioteca::anadir() {
    vigilar("biblioteca: anadir", [&] {
        if (Entorno::usaNube()) {
            anadirNube();
            return;
        }
        if (entornoPresente().componentes().carpetaProcesado()) {
            elegirArchivo();
            return;
        }
        // The processing program is not installed: its set-up screen first.
        if (!destinos_.preparar || !navegador()) {
            qCInfo(lcVelisto) << "biblioteca: no processing program and no set-up screen";
            return;
        }
        QPointer<PantallaBiblioteca> yo(this);
        navegador()->empujar(destinos_.preparar(), [yo](const QVariant&) {
            // Closing the set-up screen does not prove that anything was installed, so its result
            // is ignored and the folder is looked up again. If it is still missing, the flow ends
            // here without a notice.
            if (!yo) return;
            vigilar("biblioteca: tras preparar", [&] {
                if (yo->entornoPresente().componentes().carpetaProcesado()) yo->elegirArchivo();
            });
        });
    });
}

// The local route: the full path serves both as the file to process and as the name given to the
// dialog, and the duration check is left out.
void PantallaBiblioteca::elegirArchivo() {
    QPointer<PantallaBiblioteca> yo(this);
    dialogos::abrirArchivo(l10n::tr().eligeCancion(), filtroAudio(),
                           [yo](std::optional<QString> ruta) {
                               if (!ruta || !yo) return;
                               yo->nuevaCancion(*ruta, *ruta, false);
                           });
}

void PantallaBiblioteca::anadirNube() {
    QPointer<PantallaBiblioteca> yo(this);
    // Shared by the signed-in route and the account callback. It captures only the guarded
    // pointer, by value, so a copy of it can run after this method has returned.
    auto elegir = [yo] {
        if (!yo) return;
        try {
            Plataforma::elegirAudio([yo](std::optional<Plataforma::AudioElegido> audio) {
                if (!audio || !yo) return;
                yo->nuevaCancion(audio->ruta, audio->nombre, true);
            });
        } catch (const std::exception& e) {
            yo->aviso(textoFallo(e));
        }
    };
    // An unset hook counts as signed out. It has to be tested before the call, because calling an
    // empty std::function throws std::bad_function_call.
    const bool conSesion = destinos_.sesionNube && destinos_.sesionNube();
    if (conSesion) {
        elegir();
        return;
    }
    // Signed out: the account screen first; without a sign-in the flow ends.
    if (!destinos_.abrirCuenta) return;
    destinos_.abrirCuenta(this, [elegir](bool dentro) {
        if (dentro) elegir();
    });
}

// The common end of both add routes. `nombre` only feeds the dialog, while `ruta` is what gets
// measured and processed; the title, artist and language come from the dialog's result. A
// dismissed dialog gives no result and ends the flow.
void PantallaBiblioteca::nuevaCancion(const QString& ruta, const QString& nombre,
                                      bool comprobarDuracion) {
    QPointer<PantallaBiblioteca> yo(this);
    DialogoNueva::abrir(
        this, nombre, [yo, ruta, comprobarDuracion](std::optional<ResultadoNueva> r) {
            if (!r || !yo) return;
            vigilar("biblioteca: nueva", [&] {
                // Only whether a duration was obtained matters; its value is not passed on. A
                // throw leaves `duracion` empty, so it ends in the same notice as a file for which
                // the core returns no duration.
                if (comprobarDuracion) {
                    std::optional<double> duracion;
                    try {
                        duracion = Nucleo::duracionArchivo(ruta);
                    } catch (const std::exception& e) {
                        // The core could not be loaded: the audio cannot be read either.
                        qCWarning(lcVelisto).noquote() << "biblioteca: duration:" << e.what();
                    }
                    if (!duracion) {
                        yo->aviso(l10n::tr().noPuedeLeerEseAudio());
                        return;
                    }
                }
                // The jobs are held through a QPointer, which is null when none were set and also
                // when the object was destroyed while the dialog was open. The test therefore
                // belongs here, right before the use.
                if (!yo->trabajos_) {
                    qCInfo(lcVelisto) << "biblioteca: song processing is not available";
                    return;
                }
                yo->trabajos_->procesar(ruta, r->titulo, r->artista, r->idioma);
            });
        });
}

void PantallaBiblioteca::preguntarIdioma(const QString& titulo, const QString& codigo,
                                         std::function<void(std::optional<QString>)> respuesta) {
    PreguntaIdioma::abrir(this, titulo, codigo, std::move(respuesta));
}

void PantallaBiblioteca::importar() {
    const auto& t = l10n::tr();
    QPointer<PantallaBiblioteca> yo(this);
    dialogos::abrirArchivo(t.importarPaqueteCancion(),
                           {{t.paqueteVelisto(), QStringLiteral("*.velisto")}},
                           [yo](std::optional<QString> ruta) {
                               if (!ruta || !yo) return;
                               // The lambda captures only `yo`, so it fetches the texts itself
                               // rather than use the outer reference, which is local to
                               // `importar`.
                               const auto& t = l10n::tr();
                               try {
                                   Entorno& e = yo->entornoPresente();
                                   // A song loaded in the engine keeps its stem files open;
                                   // release them so the same song can be imported over itself.
                                   e.soltarPistas();
                                   const Cancion c = e.biblioteca().importar(*ruta);
                                   QString titulo;
                                   // The import has already succeeded at this point. Without this
                                   // inner catch, an unreadable title would reach the outer one
                                   // and be reported as a failed import; the song's id stands in
                                   // for the title instead.
                                   try {
                                       titulo = c.titulo();
                                   } catch (const std::exception&) {
                                       titulo = c.id();
                                   }
                                   // Announced before the notice, and only after a successful
                                   // import. The announcement runs other code, so `yo` is tested
                                   // again after it.
                                   e.avisar();
                                   if (yo) yo->aviso(t.importada(titulo));
                               } catch (const std::exception& error) {
                                   if (yo) yo->aviso(t.noPudoImportar(textoFallo(error)));
                               }
                           });
}

void PantallaBiblioteca::borrar(const Cancion& cancion) {
    const auto& t = l10n::tr();
    // Read before the question because both the dialog and the notices after the deletion need it.
    // If reading fails it stays empty and the flow goes on, so a song with an unreadable title can
    // still be deleted.
    QString titulo;
    try {
        titulo = cancion.titulo();
    } catch (const std::exception&) {
    }
    QPointer<PantallaBiblioteca> yo(this);
    DialogoConfirmar::abrir(this, t.borrar(titulo), t.borranCancionTodasSusTomas(), t.cancelar(),
                            t.borrar2(), [yo, cancion, titulo](std::optional<bool> si) {
                                // Only an explicit yes deletes: a dialog closed without an answer
                                // and a "no" both stop here. The song and its title are captured
                                // by value, so the answer does not depend on the caller's
                                // reference still being valid.
                                if (!si || !*si || !yo) return;
                                const auto& t = l10n::tr();
                                try {
                                    yo->entornoPresente().borrarCancion(cancion);
                                } catch (const std::exception& e) {
                                    // The song stays; the trash move failed (a folder in use).
                                    if (yo) yo->aviso(t.noPudoBorrar(titulo, textoFallo(e)));
                                    return;
                                }
                                if (yo) yo->aviso(t.borrada(titulo));
                            });
}

void PantallaBiblioteca::editarDatos(const Cancion& cancion) {
    QPointer<PantallaBiblioteca> yo(this);
    // This flow writes nothing itself. It announces a change only when the dialog reports true, so
    // cancelling causes no rebuild.
    DialogoDatosCancion::abrir(this, cancion, [yo](std::optional<bool> guardado) {
        if (!guardado || !*guardado || !yo) return;
        vigilar("biblioteca: datos", [&] { yo->entornoPresente().avisar(); });
    });
}
