/*
 * Adapts the environment's job list to the library screen: jobs are copied into view records,
 * while new jobs, removals and the language question go straight to the environment.
 */
#include "trabajos_entorno.h"

#include "entorno.h"

TrabajosEntorno::TrabajosEntorno(Entorno& entorno, QObject* padre)
    : TrabajosBiblioteca(padre), entorno_(entorno) {}

std::vector<TrabajoVista> TrabajosEntorno::trabajos() const {
    std::vector<TrabajoVista> vistas;
    for (const auto& t : entorno_.trabajos()) {
        TrabajoVista v;
        v.titulo = t->titulo;
        v.texto = t->texto();
        // A job without an estado keeps the progress that TrabajoVista starts with.
        if (t->estado) v.progreso = t->estado->progreso;
        v.error = t->error;
        vistas.push_back(std::move(v));
    }
    return vistas;
}

void TrabajosEntorno::procesar(const QString& ruta, const QString& titulo,
                               const std::optional<QString>& artista,
                               const std::optional<QString>& idioma) {
    entorno_.procesar(ruta, titulo, artista, idioma);
}

void TrabajosEntorno::quitarTrabajo(int indice) {
    const auto& t = entorno_.trabajos();
    // The position counts in the list as it stands at this call, not as when trabajos() was read;
    // one outside it is ignored.
    if (indice < 0 || indice >= static_cast<int>(t.size())) return;
    entorno_.quitarTrabajo(t[static_cast<size_t>(indice)]);
}

void TrabajosEntorno::ponerPreguntaIdioma(PreguntaIdioma pregunta) {
    entorno_.preguntarIdioma = std::move(pregunta);
}
