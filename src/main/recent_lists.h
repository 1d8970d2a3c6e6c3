#pragma once
// The per-user folder and the two recent lists in it: small JSON arrays of paths, newest
// first, at most ten, written through a temporary file beside the list.

#include <QString>
#include <QStringList>

namespace tavoline::recent_lists {

inline constexpr qsizetype MAX_ENTRIES = 10;
// Ten paths take a few kilobytes; a list file beyond this is no list of this program's.
inline constexpr qint64 MAX_LIST_BYTES = qint64(1) << 20;

// "Tavoline" in the folder named by APPDATA; without it (unset or empty), in "AppData",
// "Roaming" of the home folder.
QString app_data_path();
QString recent_store_path();     // recent_files.json
QString recent_projects_path();  // recent_projects.json
// ".tavoline_recent.json" in the folder that holds the program's folder: read while the
// per-user EPW list does not exist, never written.
QString legacy_recent_path(const QString& program_dir);

// The first ten texts of a list file, in file order; elements that are no text are dropped.
// Empty when the file does not exist. FileError when it is no regular file, is beyond
// MAX_LIST_BYTES or cannot be read; ValueError when it is no JSON array.
QStringList read_list(const QString& path);
// The EPW list: the per-user file when it exists, else the legacy list.
QStringList read_recent_files(const QString& store_path, const QString& legacy_path);
// Writes the list (2-space indent, non-ASCII as is) to the same name with ".tmp" in place of
// ".json", then moves it over the list; creates the folder. FileError; the list file is then
// untouched.
void write_list(const QString& path, const QStringList& paths);
// `path` first, other equal texts removed, at most ten.
QStringList with_first(QStringList list, const QString& path);

// A submenu entry: the base name ("&" shown as itself), with "（文件不存在）" and disabled
// when the path names no existing file; the full path as a plain-text tooltip.
struct MenuEntry {
    QString text;
    QString tooltip;
    bool enabled = false;
};
MenuEntry menu_entry(const QString& path);

}  // namespace tavoline::recent_lists
