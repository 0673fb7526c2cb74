// Test fixtures made at test time by real tools (sox, espeak-ng, lame,
// opusenc) and cached in the build tree, so that every suite hears the same
// files and none is checked in. A verdict may depend on a fixture's exact
// samples, so every command must give the same bytes on every run: sox with
// -R (no fresh dither or noise seed), opusenc with --serial.
#pragma once

#include <string>

namespace velisto::prueba {

// Absolute path of a fixture file in the build tree's cache.
std::string rutaFixture(const std::string& nombre);

// Makes the fixture `nombre` once by running `comando` with every "{}"
// replaced by a temporary output path, then linking it into place, so that
// suites running in parallel never see a half-written file, and all of them
// read the one copy made first. The cached file lies in a folder named after
// a key of the command, so a changed command makes a new file. Returns the path, or an
// empty string when the command failed.
std::string fixture(const std::string& nombre, const std::string& comando);

// Runs a shell command; returns its exit status.
int ejecutar(const std::string& comando);

// Runs a shell command and returns what it printed on standard output.
std::string salidaDe(const std::string& comando);

// A fresh, empty folder for one test, under the build tree.
std::string carpetaTemporal(const std::string& prefijo);

}  // namespace velisto::prueba
