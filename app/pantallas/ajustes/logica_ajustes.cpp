#include "pantallas/ajustes/logica_ajustes.h"

#include "comun/registro_fallos.h"
#include "entorno.h"
#include "pantallas/ajustes/reglas_ajustes.h"

void LogicaAjustes::elegirIdioma(const std::optional<QString>& codigo) {
    entorno_.ajustes().idioma = codigo;
    // The root view switches the catalogue on the announcement and every
    // open screen re-reads its texts.
    entorno_.guardarAjustes();
}

void LogicaAjustes::elegirDificultad(int valor) {
    entorno_.ajustes().dificultad = valor;
    entorno_.guardarAjustes();
}

bool LogicaAjustes::cambiarSinCascos(bool on) {
    Ajustes& a = entorno_.ajustes();
    a.sinCascos = on;
    try {
        Nucleo& n = entorno_.nucleo();
        n.eco(on);
        n.retorno(reglasAjustes::nivelRetornoMotor(on, a.retorno));
    } catch (const std::exception& err) {
        registrarFallo("ajustes.sinCascos", err.what());
        return false;
    }
    entorno_.guardarAjustes();
    return true;
}

bool LogicaAjustes::moverRetorno(int paso, bool arrastrando) {
    Ajustes& a = entorno_.ajustes();
    a.retorno = reglasAjustes::valorRetorno(paso);
    try {
        entorno_.nucleo().retorno(a.retorno);
    } catch (const std::exception& err) {
        registrarFallo("ajustes.retorno", err.what());
        return false;
    }
    if (arrastrando) {
        // While dragging: live, without writing the file.
        entorno_.avisar();
    } else {
        // A key or a click on the groove is a whole change of its own.
        entorno_.guardarAjustes();
    }
    return true;
}

void LogicaAjustes::soltarRetorno() {
    entorno_.guardarAjustes();
}

void LogicaAjustes::cambiarSubida(bool on) {
    entorno_.ajustes().subirTemas = on;
    entorno_.guardarAjustes();
    if (on) entorno_.pasadaSubidas();
}

void LogicaAjustes::guardarLatencia(double segundos) {
    // The latency of the microphone in use: the phone's while one is connected.
    entorno_.fijarLatencia(segundos);
    entorno_.guardarAjustes();
}
