#pragma once
// Where the program finds its pictures: a "logos" folder beside the program, above it, or
// in a "Tavoline" package folder above it. One search serves the splash, the about box and
// the window icons.

#include <QString>
#include <QStringList>

#include <optional>

namespace tavoline::logos {

inline constexpr char16_t LOGO_FILE[] = u"03_栖岚_Tavoline.png";
inline constexpr char16_t APP_ICON_FILE[] = u"app_icon.ico";

// The "logos" folders to try, in order, for a program in `program_dir`.
QStringList candidate_folders(const QString& program_dir);

// The first existing file `name` in `folders`.
std::optional<QString> find_in(const QStringList& folders, const QString& name);

// The logo, searched beside the running program.
std::optional<QString> _find_logo();

// The logo's icon twin: the same path with ".ico" in place of its extension.
QString icon_twin(const QString& logo_path);

// The window icon of the constructor: "app_icon.ico" beside the running program.
std::optional<QString> app_icon();

}  // namespace tavoline::logos
