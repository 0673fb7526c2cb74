// Fake programs for tests: small executable Python 3 scripts written at test
// time, started by the code under test through its ordinary path (the
// processing program, docker, an installer, ...). A fake typically records
// its arguments and environment in a file beside it and answers as the
// scenario needs:
//
//   escribirFalso(ruta, R"(
//   import json, sys
//   json.dump(sys.argv[1:], open(sys.argv[0] + ".args", "w"))
//   )");
//
// The script gets "#!<python3>" as its first line (an absolute path, so a
// PATH changed by the test does not matter), the body as given, and the
// owner's execute bit.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace velisto::prueba {

// The Python 3 interpreter the fakes run with.
inline QString python3() {
    const QString p = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return p.isEmpty() ? QStringLiteral("/usr/bin/python3") : p;
}

// Writes the fake at `ruta` (making its folder) and makes it executable.
// Answers false when it cannot be written.
inline bool escribirFalso(const QString& ruta, const QString& cuerpo) {
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write("#!" + python3().toUtf8() + "\n");
    f.write(cuerpo.toUtf8());
    f.write("\n");
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
}

}  // namespace velisto::prueba
