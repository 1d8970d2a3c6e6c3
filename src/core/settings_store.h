#pragma once
// The per-user preferences: one store for the whole program, or an INI file that the
// environment names (tests and portable set-ups use that to keep the real store untouched).

#include <QSettings>

#include <QString>
#include <QVariant>

namespace tavoline::settings_store {

// The environment variable whose non-blank value is the path of the INI file to use.
inline constexpr char SETTINGS_FILE_ENV[] = "TAVOLINE_SETTINGS_FILE";

// Keys of the shell. The psychrometric and comfort pages keep theirs under "psychro/" and
// "comfort/".
inline constexpr char KEY_SOURCE_PATH_POLICY[] = "project/source_path_policy";

// The process's one store object over the storage the environment names now: the INI file at
// the absolute form of the path in SETTINGS_FILE_ENV, else the native per-user store of
// organisation and application "Tavoline" (a store object of its own for each storage named).
// Each call takes in what another program wrote to the storage since, at the cost of a look at
// the file's size and time. Values written as numbers or booleans may read back as text, so
// readers convert. A settings file that is no regular file (a pipe, a device, a folder), is
// beyond 4 MB or cannot be read is neither read nor written: the store then starts from the
// defaults and lives as long as the process. One that cannot be written by the rule of every
// save (read-only, even for the superuser) gives its settings, and the changes live as long as
// the process. For the GUI thread.
QSettings& app_settings();

// Changes to a store, written with one flush of its storage when the last of them is done, and
// only if a value differs from the one stored (as it reads back): storing preferences that
// stand costs no disk access, so that nothing a user does waits for the disk unless it changes
// a preference.
class Changes {
public:
    explicit Changes(QSettings& settings) : settings_(settings) {}
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;
    ~Changes();

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

private:
    QSettings& settings_;
    bool changed_ = false;
};

// Empty, or the Chinese notice that the settings file is not used, or not written.
QString notice();

}  // namespace tavoline::settings_store
