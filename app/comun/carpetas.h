// Where the application keeps its per-user data.
#pragma once

#include <QString>

// The folder that holds the editions' data folders: the value of APPDATA when
// it is set (Windows), otherwise the platform's per-user application data
// location (on Linux $XDG_DATA_HOME or ~/.local/share). Never a shared
// temporary folder: other users could read or plant files there.
QString carpetaBaseDatos();

// The data folder of this user and edition: carpetaBaseDatos() joined with
// the edition's data-folder name. It holds the settings, the history and the
// song library. Nothing is created here.
QString carpetaDatosPorDefecto();

// Path of the settings file inside a data folder.
QString rutaAjustes(const QString& carpetaDatos);

#include <filesystem>

// Conversions between Qt's paths and std::filesystem's (UTF-16 both ways,
// so names outside ASCII survive on every platform).
std::filesystem::path aRutaFs(const QString& ruta);
QString deRutaFs(const std::filesystem::path& ruta);
