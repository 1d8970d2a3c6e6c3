/*
 * Checks the table of interface strings, the lookup by key and the switching of languages. A
 * lookup takes the text of the current language and falls back to the key itself. That language is
 * state shared by the whole process, so the fixture sets it back to "zh" after each test.
 */
#include "ui/i18n.h"

#include "ui/qt_printers.h"

#include <gtest/gtest.h>

#include <set>

namespace tavoline {
namespace {

class I18n : public ::testing::Test {
protected:
    // Runs even when an assertion ended the test early, so the next test still starts in Chinese.
    void TearDown() override { i18n::set_language(QStringLiteral("zh")); }
};

TEST_F(I18n, TableHasThirtyDistinctKeysWithBothTexts) {
    // A set drops repeats, so a duplicate key would bring the count below 30.
    std::set<QString> keys;
    for (const auto& entry : i18n::STRINGS) {
        keys.insert(entry.key.toString());
        EXPECT_FALSE(entry.zh.isEmpty()) << entry.key.toString().toStdString();
        EXPECT_FALSE(entry.en.isEmpty()) << entry.key.toString().toStdString();
    }
    EXPECT_EQ(keys.size(), 30u);
}

TEST_F(I18n, LooksUpTheCurrentLanguageAndFallsBackToTheKey) {
    struct Case {
        const char* lang;  // set before the lookup; nullptr keeps the language
        QString key;
        QString expected;
    };
    // The order matters, since a language set in one row stays for those after it: "fr" is ignored
    // and leaves "en", which lasts until the "zh" row. That row also shows that a Chinese text may
    // differ from its key.
    const Case cases[] = {
        {nullptr, QStringLiteral("保存"), QStringLiteral("保存")},
        {"en", QStringLiteral("保存"), QStringLiteral("Save")},
        {"fr", QStringLiteral("保存"), QStringLiteral("Save")},  // ignored: still English
        {nullptr, QStringLiteral("提示"), QStringLiteral("Info")},
        {nullptr, QStringLiteral("打开 EPW"), QStringLiteral("Open EPW Weather File…")},
        {nullptr, QStringLiteral("语言已切换"), QStringLiteral("Language switched to English. Restart for full effect.")},
        {nullptr, QStringLiteral("不存在的词"), QStringLiteral("不存在的词")},
        {"zh", QStringLiteral("切换主题"), QStringLiteral("切换 深/浅 主题")},
        {nullptr, QStringLiteral("语言已切换为中文。重启后界面语言全部生效。"),
         QStringLiteral("语言已切换为中文。重启后界面语言全部生效。")},
    };
    for (const Case& c : cases) {
        if (c.lang) i18n::set_language(QString::fromLatin1(c.lang));
        EXPECT_EQ(i18n::tr(c.key), c.expected) << c.key.toStdString();
    }
    // The last language set by a row was "zh".
    EXPECT_EQ(i18n::get_language(), QStringLiteral("zh"));
}

TEST_F(I18n, StartsInChineseAndIgnoresUnknownLanguages) {
    EXPECT_EQ(i18n::get_language(), QStringLiteral("zh"));
    // Codes are case-sensitive: "EN" counts as unknown and changes nothing.
    i18n::set_language(QStringLiteral("EN"));
    EXPECT_EQ(i18n::get_language(), QStringLiteral("zh"));
    i18n::set_language(QStringLiteral("en"));
    EXPECT_EQ(i18n::get_language(), QStringLiteral("en"));
}

}  // namespace
}  // namespace tavoline
