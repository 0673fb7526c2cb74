// The one test every reader of a path from outside makes before it opens
// the path: a named pipe blocks open(2) until a writer comes (for ever, for
// a pipe nobody writes), and a device such as /dev/zero never ends.
#pragma once

#include <string>

namespace vn {

// True when the UTF-8 path names a regular file, links followed. Any
// thread; does not block on what the path names.
bool es_archivo_regular(const std::string& ruta);

}  // namespace vn
