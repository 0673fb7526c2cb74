#include "soporte/fixtures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace velisto::prueba {

std::string rutaFixture(const std::string& nombre) {
    return (fs::path(VELISTO_FIXTURES) / nombre).string();
}

std::string fixture(const std::string& nombre, const std::string& comando) {
    const fs::path destino = rutaFixture(nombre);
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
    // one a test has already opened. The tools need not give the same bytes
    // twice (sox dithers and makes noise with a fresh seed), and a test that
    // opens a fixture twice must read one file.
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
