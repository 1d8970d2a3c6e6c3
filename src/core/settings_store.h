#pragma once
// The per-user preferences: one store for the whole program, or an INI file that the
// environment names (tests and portable set-ups use that to keep the real store untouched).

#include <QSettings>

#include <memory>

namespace tavoline::settings_store {

// The environment variable whose non-blank value is the path of the INI file to use.
inline constexpr char SETTINGS_FILE_ENV[] = "TAVOLINE_SETTINGS_FILE";

// Keys of the shell. The psychrometric and comfort pages keep theirs under "psychro/" and
// "comfort/".
inline constexpr char KEY_SOURCE_PATH_POLICY[] = "project/source_path_policy";

// A new store object over the one storage: the INI file at the absolute form of the path
// in SETTINGS_FILE_ENV, else the native per-user store of organisation and application
// "Tavoline". Values written through one object are read through the next. Values written
// as numbers or booleans may read back as text, so readers convert. A settings file that is
// no regular file (a pipe, a device, a folder), is beyond 4 MB or cannot be read is neither
// read nor written: the store then starts from the defaults and lives as long as the process.
// One that cannot be written by the rule of every save (read-only, even for the superuser)
// gives its settings, and the changes live as long as the process.
std::unique_ptr<QSettings> app_settings();

// Empty, or the Chinese notice that the settings file is not used, or not written.
QString notice();

}  // namespace tavoline::settings_store
