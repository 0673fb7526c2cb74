/*
 * Asks the file system what a path names without opening it; a failed query counts as no.
 */
#include "archivos/archivo_regular.h"

#ifdef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <sys/stat.h>
#endif

namespace vn {

bool es_archivo_regular(const std::string& ruta) {
    // An embedded NUL would end the path early in c_str(), testing a different file.
    if (ruta.empty() || ruta.find('\0') != std::string::npos) return false;
#ifdef _WIN32
    std::error_code ec;
    const std::filesystem::path p(std::u8string(ruta.begin(), ruta.end()));
    return std::filesystem::is_regular_file(p, ec);
#else
    struct stat st {};
    return ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

}  // namespace vn
