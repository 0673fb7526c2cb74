// A named pipe for tests of readers that must refuse one: a reader that
// opens it blocks until a writer comes, so the call under test runs on a
// thread and, when it has not returned in time, the pipe is opened for
// writing to set it free and the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace velisto::prueba {

// Makes a named pipe at `ruta`; false when it cannot.
inline bool hacerTuberia(const std::string& ruta) {
    ::unlink(ruta.c_str());
    return ::mkfifo(ruta.c_str(), 0600) == 0;
}

// Runs `llamada` and answers its result; when it does not return within
// `plazo`, fails the test, frees the reader blocked on `tuberia` and answers
// what the call then returns.
template <typename F>
auto sinBloquear(const std::string& tuberia, F llamada,
                 std::chrono::seconds plazo = std::chrono::seconds(20)) {
    auto resultado = std::async(std::launch::async, llamada);
    if (resultado.wait_for(plazo) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the named pipe " << tuberia;
        while (resultado.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            const int fd = ::open(tuberia.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    return resultado.get();
}

}  // namespace velisto::prueba
