#pragma once
// The small two-language string table of shared words and the current interface language.
// Screen texts are written where they are used; only the chart toolbar and its dialogs follow
// the language, and they read it when they are built or opened.

#include <QString>
#include <QStringView>

#include <array>

namespace tavoline::i18n {

struct StringEntry {
    QStringView key;
    QStringView zh;
    QStringView en;
};

inline constexpr std::size_t STRING_COUNT = 30;
extern const std::array<StringEntry, STRING_COUNT> STRINGS;

// "zh" or "en"; any other value is ignored. Lives as long as the process, "zh" at start.
void set_language(const QString& lang);
QString get_language();

// The current language's text of `key`; the key itself when the table does not have it.
QString tr(const QString& key);

}  // namespace tavoline::i18n
