// Where the application keeps its per-user data.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The folder that holds the editions' data folders: the value of APPDATA when
// it is set (Windows), otherwise carpetaUsuarioDatos(). Never a shared
// temporary folder: other users could read or plant files there. Raises
// ErrorArchivo as carpetaUsuarioDatos() does.
QString carpetaBaseDatos();

// The platform's per-user application data location (on Linux an absolute
// $XDG_DATA_HOME or $HOME/.local/share). Raises ErrorArchivo, with a message
// saying which variable to set, when neither names a folder: HOME unset,
// empty or relative (the toolkit would then answer a folder under the root),
// or a value that is no valid name in the system's file-name encoding.
QString carpetaUsuarioDatos();

// A path given by the environment or the command line, decoded with the
// platform's file-name codec (QFile::decodeName). None when the bytes do not
// come back from the decoded text (QFile::encodeName): such a path (a name
// that is not valid UTF-8 on Linux) cannot be opened through the toolkit,
// which would use a sibling named with U+FFFD instead.
std::optional<QString> rutaDelSistema(const QByteArray& bytes);

// The environment variable `nombre` as a path: none when unset or empty.
// Raises ErrorArchivo naming the variable when it cannot be decoded
// faithfully (see rutaDelSistema).
std::optional<QString> rutaDelEntorno(const char* nombre);

// The data folder of this user and edition: carpetaBaseDatos() joined with
// the edition's data-folder name. It holds the settings, the history and the
// song library. Nothing is created here.
QString carpetaDatosPorDefecto();

// Path of the settings file inside a data folder.
QString rutaAjustes(const QString& carpetaDatos);

// Removes the file or folder `ruta` with all it holds, never following links
// (QDir::removeRecursively follows them, and would empty the folder a link
// points to). Answers whether nothing is left there; a path that was never
// there counts as removed. On failure `motivo`, when given, gets the
// system's reason.
bool borrarTodo(const QString& ruta, QString* motivo = nullptr);

// A fresh, empty folder of our own under the system's temporary folder,
// named velisto-XXXXXX and open to its owner only. Nothing removes it on its
// own: the caller does, with borrarTodo, also when links were planted in it.
// Raises ErrorArchivo when it cannot be made.
QString crearCarpetaTemporal();

// Folder of the running executable, also before (or without) a
// QCoreApplication; empty when it cannot be found.
QString carpetaEjecutable();

#include <filesystem>

// Conversions between Qt's paths and std::filesystem's (UTF-16 both ways,
// so names outside ASCII survive on every platform).
std::filesystem::path aRutaFs(const QString& ruta);
QString deRutaFs(const std::filesystem::path& ruta);
