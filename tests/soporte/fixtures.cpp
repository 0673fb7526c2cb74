#include "soporte/fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace velisto::prueba {

std::string rutaFixture(const std::string& nombre) {
    return (fs::path(VELISTO_FIXTURES) / nombre).string();
}

namespace {

// The command with the fixture folder's own path written as "@", so that a
// fixture made from another fixture has one key in every build tree.
std::string ordenNormalizada(std::string cmd) {
    const std::string carpeta = VELISTO_FIXTURES;
    for (size_t pos = cmd.find(carpeta); pos != std::string::npos; pos = cmd.find(carpeta, pos)) {
        cmd.replace(pos, carpeta.size(), "@");
        pos += 1;
    }
    return cmd;
}

// FNV-1a, 64 bits, as 16 hex digits: a stable key across compilers and runs.
std::string clave(const std::string& texto) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : texto) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace

std::string fixture(const std::string& nombre, const std::string& comando) {
    // The cached file lies in a folder named after the command's key, so that
    // a changed command makes a new file in a tree that already holds the old
    // one, the file keeps the name a test asked for, and two trees can be
    // compared file by file (scripts/fixtures_iguales.sh): "<key>/<nombre>".
    const fs::path destino = rutaFixture(clave(ordenNormalizada(comando)) + "/" + nombre);
    std::error_code ec;
    if (fs::exists(destino, ec)) return destino.string();
    fs::create_directories(destino.parent_path(), ec);

    // The temporary keeps the extension: sox and friends choose the format by it.
    static std::atomic<int> contador{0};
    const fs::path temporal =
        destino.parent_path() / (".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(contador++) + "-" + destino.filename().string());
    std::string cmd = comando;
    for (size_t pos = cmd.find("{}"); pos != std::string::npos; pos = cmd.find("{}", pos)) {
        cmd.replace(pos, 2, "'" + temporal.string() + "'");
        pos += temporal.string().size() + 2;
    }
    if (ejecutar(cmd) != 0 || !fs::exists(temporal, ec)) {
        fs::remove(temporal, ec);
        return {};
    }
    // First maker wins: link() never replaces an existing file, so a copy
    // made at the same time by another test process cannot take the place of
    // one a test has already opened. Commands are written to give the same
    // bytes every time (sox -R, opusenc --serial), and the test command checks
    // that two build trees made the same files; this rule still keeps a test
    // that opens a fixture twice on one file if a tool ever does not.
    const int r = ::link(temporal.c_str(), destino.c_str());
    const int e = errno;
    fs::remove(temporal, ec);
    if (r != 0 && e != EEXIST) return {};
    return destino.string();
}

int ejecutar(const std::string& comando) {
    const int r = std::system(comando.c_str());
    if (r == -1) return -1;
    return WIFEXITED(r) ? WEXITSTATUS(r) : 128;
}

std::string salidaDe(const std::string& comando) {
    std::string salida;
    std::unique_ptr<FILE, int (*)(FILE*)> tubo(::popen(comando.c_str(), "r"), ::pclose);
    if (!tubo) return salida;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), tubo.get())) > 0)
        salida.append(buf.data(), n);
    return salida;
}

std::string carpetaTemporal(const std::string& prefijo) {
    static std::atomic<int> contador{0};
    const fs::path p =
        fs::path(VELISTO_FIXTURES) / "tmp" /
        (prefijo + "-" + std::to_string(::getpid()) + "-" + std::to_string(contador++));
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p, ec);
    return p.string();
}

}  // namespace velisto::prueba
