/*
 * Holds one error text per calling thread, plus the constant version string.
 */
#include "api/frontera.h"

#include "velisto_nucleo.h"

namespace vn {

std::string& error_hilo() {
    thread_local std::string texto;
    return texto;
}

}  // namespace vn

extern "C" VN_API const char* vn_version(void) {
    return "0.1.0";
}
