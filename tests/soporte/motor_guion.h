// A scripted engine for screen tests: every call is logged as one line
// ("buscar 12.5", "ganancia 1 0.8", "tomaIniciar 1 /x/y.wav"), state is plain
// members a test sets, and the frames and results it hands out are queued by
// the test. No core library is loaded.
#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "nucleo/error_nucleo.h"
#include "nucleo/motor_nucleo.h"

class MotorGuion : public MotorNucleo {
  public:
    // What the engine answers; a test changes them at will.
    double pos = 0;
    double dur = 0;
    bool sonando = false;
    bool tomaEnCurso = false;
    QString error;
    // Every `cargarPista` of this track number throws ErrorNucleo(error).
    int pistaQueFalla = -1;
    bool referenciaFalla = false;
    bool tomaFalla = false;
    // A seek moves `pos` at once unless the test wants the core's one-block
    // delay (`pos` then changes only when the test sets it).
    bool buscarInmediato = true;
    // A take armed by `tomaIniciar` becomes active at once unless the test
    // wants the core's wait for the next played block (it then sets
    // `tomaEnCurso` itself).
    bool tomaInmediata = true;
    // Frame batches handed out by `leerTramas`, one batch per call.
    std::deque<std::vector<Trama>> tramas;
    // Calls of `leerTramas`: a screen that reads the frames once per
    // displayed frame counts its frames here, which a test can wait on.
    int lecturasTramas = 0;
    Resultado res;

    std::vector<std::string> registro;

    // Log lines that start with `prefijo`.
    std::vector<std::string> llamadas(const std::string& prefijo) const {
        std::vector<std::string> r;
        for (const auto& l : registro)
            if (l.rfind(prefijo, 0) == 0) r.push_back(l);
        return r;
    }

    QString ultimoError() const override { return error; }
    void cargarPista(int pista, const QString& ruta) override {
        anotar("cargarPista " + std::to_string(pista) + " " + ruta.toStdString());
        if (pista == pistaQueFalla) throw ErrorNucleo(error);
    }
    void cerrarPista(int pista) override { anotar("cerrarPista " + std::to_string(pista)); }
    void reproducir() override {
        anotar("reproducir");
        sonando = true;
    }
    void pausar() override {
        anotar("pausar");
        sonando = false;
        tomaEnCurso = false;
    }
    bool reproduciendo() const override { return sonando; }
    void buscar(double s) override {
        anotar("buscar " + num(s));
        if (buscarInmediato) pos = s;
        tomaEnCurso = false;
    }
    double posicion() const override { return pos; }
    double duracion() const override { return dur; }
    void ganancia(int pista, double v) override {
        anotar("ganancia " + std::to_string(pista) + " " + num(v));
    }
    void retorno(double v) override { anotar("retorno " + num(v)); }
    void tono(double v) override { anotar("tono " + num(v)); }
    void tempo(double v) override { anotar("tempo " + num(v)); }
    void formantes() override { anotar("formantes"); }
    void latencia(double v) override { anotar("latencia " + num(v)); }
    void referencia(const std::vector<NotaRef>& n, const std::vector<FraseRef>& f) override {
        anotar("referencia " + std::to_string(n.size()) + " " + std::to_string(f.size()));
        if (referenciaFalla) throw ErrorNucleo(error);
    }
    void tomaIniciar(int dificultad, const std::optional<QString>& ruta) override {
        anotar("tomaIniciar " + std::to_string(dificultad) + " " +
               (ruta ? ruta->toStdString() : std::string("-")));
        if (tomaFalla) throw ErrorNucleo(error);
        tomaEnCurso = tomaInmediata;
    }
    void tomaParar() override {
        anotar("tomaParar");
        tomaEnCurso = false;
    }
    bool tomaActiva() const override { return tomaEnCurso; }
    void escucha(bool a) override { anotar(std::string("escucha ") + (a ? "1" : "0")); }
    void eco(bool a) override { anotar(std::string("eco ") + (a ? "1" : "0")); }
    void microExterno(bool a) override { anotar(std::string("microExterno ") + (a ? "1" : "0")); }
    void escribirMicroExterno(QByteArrayView b) override {
        anotar("escribirMicroExterno " + std::to_string(b.size()));
    }
    std::vector<Trama> leerTramas() override {
        ++lecturasTramas;
        if (tramas.empty()) return {};
        auto t = std::move(tramas.front());
        tramas.pop_front();
        return t;
    }
    Resultado resultado(int maxFrases) override {
        Resultado r = res;
        if (static_cast<int>(r.frases.size()) > maxFrases) r.frases.resize(maxFrases);
        return r;
    }

  private:
    void anotar(std::string linea) { registro.push_back(std::move(linea)); }
    static std::string num(double v) {
        std::string s = std::to_string(v);
        // "12.500000" -> "12.5"
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
};
