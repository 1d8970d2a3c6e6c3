// Every character the program writes into a text it draws has a glyph in the fonts it draws
// with: a symbol the fonts lack shows as an empty box on screen and in every image.

#include "charts/plot/style.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

namespace tavoline {
namespace {

// The characters of the string and character literals of C++ source text, comments left out.
// Escapes \u and \U give their characters; \x escapes are bytes, not text. A quote between
// digits is a digit separator.
class LiteralScanner {
public:
    explicit LiteralScanner(QString source) : s_(std::move(source)) {}

    std::vector<char32_t> characters() {
        while (i_ < s_.size()) {
            const QChar c = s_[i_];
            if (c == u'/' && peek(1) == u'/') {
                skip_past(QStringLiteral("\n"));
            } else if (c == u'/' && peek(1) == u'*') {
                skip_past(QStringLiteral("*/"));
            } else if (c == u'"') {
                if (i_ > 0 && s_[i_ - 1] == u'R') raw_string();
                else quoted(u'"');
            } else if (c == u'\'' && !digit_separator()) {
                quoted(u'\'');
            } else {
                ++i_;
            }
        }
        return std::move(out_);
    }

private:
    QChar peek(qsizetype ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : QChar(); }

    void skip_past(const QString& end) {
        const qsizetype at = s_.indexOf(end, i_ + 2);
        i_ = at < 0 ? s_.size() : at + end.size();
    }

    // Whether the quote at i_ stands inside a number: the token before it starts with a digit.
    bool digit_separator() const {
        qsizetype k = i_;
        while (k > 0 && (s_[k - 1].isLetterOrNumber() || s_[k - 1] == u'_' || s_[k - 1] == u'\'' || s_[k - 1] == u'.')) --k;
        return k < i_ && s_[k].isDigit();
    }

    void text(QStringView part) {
        for (const char32_t c : part.toUcs4()) out_.push_back(c);
    }

    void raw_string() {
        const qsizetype open = s_.indexOf(u'(', i_);
        const QString end = u')' + s_.mid(i_ + 1, open - i_ - 1) + u'"';
        const qsizetype close = s_.indexOf(end, open);
        text(QStringView(s_).mid(open + 1, close - open - 1));
        i_ = close + end.size();
    }

    void quoted(QChar quote) {
        ++i_;
        qsizetype start = i_;
        while (i_ < s_.size() && s_[i_] != quote) {
            if (s_[i_] != u'\\') {
                ++i_;
                continue;
            }
            text(QStringView(s_).mid(start, i_ - start));
            const QChar kind = peek(1);
            if (kind == u'u' || kind == u'U') {
                const int digits = kind == u'u' ? 4 : 8;
                out_.push_back(char32_t(s_.mid(i_ + 2, digits).toUInt(nullptr, 16)));
                i_ += 2 + digits;
            } else if (kind == u'x') {
                i_ += 2;
                while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_].toLatin1()))) ++i_;
            } else {
                i_ += 2;
            }
            start = i_;
        }
        text(QStringView(s_).mid(start, i_ - start));
        ++i_;
    }

    QString s_;
    qsizetype i_ = 0;
    std::vector<char32_t> out_;
};

// Characters that draw nothing of their own: controls, format characters, spaces.
bool draws_a_glyph(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            return c > 0x20;
    }
}

TEST(Glyphs, TheScannerReadsLiteralsOnly) {
    const std::vector<char32_t> got =
        LiteralScanner(QStringLiteral("// ☃ in a comment\nint n = 1'000'000; /* ★ */ auto a = u\"℃\\u2013\\x41\", "
                                      "b = u'☂', c = uR\"x(\"☀\")x\";"))
            .characters();
    EXPECT_EQ(got, (std::vector<char32_t>{U'℃', U'–', U'☂', U'"', U'☀', U'"'}));
}

TEST(Glyphs, EveryCharacterInTheProgramsTextsHasAGlyphInTheChartFonts) {
    const QStringList families = plot::plot_defaults().font_families;
    // The fonts the dependency script installs; without them this test would prove nothing.
    for (const char* shipped : {"Noto Sans CJK SC", "DejaVu Sans"}) {
        ASSERT_TRUE(families.contains(QLatin1String(shipped))) << shipped << " is not installed";
    }
    std::vector<QRawFont> fonts;
    for (const QString& family : families) fonts.push_back(QRawFont::fromFont(QFont(family)));

    std::map<char32_t, QString> first_use;
    QDirIterator files(QStringLiteral(TAVOLINE_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++scanned;
        for (const char32_t c : LiteralScanner(QString::fromUtf8(file.readAll())).characters()) {
            if (draws_a_glyph(c)) first_use.try_emplace(c, path);
        }
    }
    EXPECT_GT(scanned, 100);
    ASSERT_TRUE(first_use.count(U'焓'));  // the scan saw the Chinese texts

    QStringList missing;
    for (const auto& [c, path] : first_use) {
        const bool held = std::any_of(fonts.begin(), fonts.end(), [c = c](const QRawFont& f) { return f.supportsCharacter(uint(c)); });
        if (!held) missing << QStringLiteral("U+%1 %2 (%3)").arg(uint(c), 4, 16, QLatin1Char('0')).arg(QString::fromUcs4(&c, 1), path);
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

}  // namespace
}  // namespace tavoline
