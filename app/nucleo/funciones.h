// The table of the core's exported functions, bound at run time.
#pragma once

#include <QLibrary>
#include <QString>
#include <stdexcept>

#include "velisto_nucleo.h"

// The library is opened and the functions are looked up by name, never linked:
// the application must start (and show its screens) on a machine where the core
// or its audio back end is missing. One table exists per thread that calls the
// core (the user-interface thread, and each background worker that exports a
// take), so no lock guards the slots. Each slot is filled on its first use; the
// library is never closed.
class Funciones {
  public:
    // Opens the library at `ruta`; throws ErrorCargaNucleo when it cannot.
    explicit Funciones(const QString& ruta);
    Funciones(const Funciones&) = delete;
    Funciones& operator=(const Funciones&) = delete;

    // The slot `ranura`, looked up as `nombre` on first use. Throws
    // ErrorCargaNucleo when the export is missing; the slot then stays empty so
    // that the next call looks again.
    template <typename T>
    T enlazar(T Funciones::*ranura, const char* nombre) {
        T& f = this->*ranura;
        if (!f) f = reinterpret_cast<T>(resolver(nombre));
        return f;
    }

    // One slot per bound export, typed from the shared header so that a
    // signature can never drift from the core's.
    decltype(&vn_version) version = nullptr;
    decltype(&vn_duracion_archivo) duracionArchivo = nullptr;
    decltype(&vn_crear) crear = nullptr;
    decltype(&vn_efectos_defecto) efectosDefecto = nullptr;
    decltype(&vn_destruir) destruir = nullptr;
    decltype(&vn_ultimo_error) ultimoError = nullptr;
    decltype(&vn_cargar_pista) cargarPista = nullptr;
    decltype(&vn_cerrar_pista) cerrarPista = nullptr;
    decltype(&vn_reproducir) reproducir = nullptr;
    decltype(&vn_pausar) pausar = nullptr;
    decltype(&vn_reproduciendo) reproduciendo = nullptr;
    decltype(&vn_buscar) buscar = nullptr;
    decltype(&vn_posicion) posicion = nullptr;
    decltype(&vn_duracion) duracion = nullptr;
    decltype(&vn_fijar_ganancia) fijarGanancia = nullptr;
    decltype(&vn_fijar_retorno) fijarRetorno = nullptr;
    decltype(&vn_fijar_tono) fijarTono = nullptr;
    decltype(&vn_fijar_tempo) fijarTempo = nullptr;
    decltype(&vn_fijar_formantes) fijarFormantes = nullptr;
    decltype(&vn_fijar_latencia) fijarLatencia = nullptr;
    decltype(&vn_calibrar_iniciar) calibrarIniciar = nullptr;
    decltype(&vn_calibrar_estado) calibrarEstado = nullptr;
    decltype(&vn_referencia) referencia = nullptr;
    decltype(&vn_toma_iniciar) tomaIniciar = nullptr;
    decltype(&vn_toma_parar) tomaParar = nullptr;
    decltype(&vn_toma_activa) tomaActiva = nullptr;
    decltype(&vn_escucha) escucha = nullptr;
    decltype(&vn_eco) eco = nullptr;
    decltype(&vn_micro_externo) microExterno = nullptr;
    decltype(&vn_micro_externo_escribir) microExternoEscribir = nullptr;
    decltype(&vn_leer_tramas) leerTramas = nullptr;
    decltype(&vn_resultado_toma) resultadoToma = nullptr;
    decltype(&vn_exportar_toma) exportarToma = nullptr;

  private:
    QFunctionPointer resolver(const char* nombre);

    QLibrary biblioteca_;
};

// The platform's failure to open the core's library or to find an export in
// it. Not an ErrorNucleo: it means a broken installation, not a failure of the
// engine.
class ErrorCargaNucleo : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
