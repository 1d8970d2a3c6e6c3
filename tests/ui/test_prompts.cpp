// The boxes and file dialogs nobody is there to answer: none is shown, each is told to the one
// that answers instead, with what the box says, and a box takes its default.

#include "ui/guard.h"
#include "ui/prompts.h"

#include "core/errors.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <vector>

namespace tavoline {
namespace {

TEST(UnattendedPrompts, EveryBoxGoesToTheAnswererWithItsTextAndTakesItsDefault) {
    std::vector<UnattendedPrompt> told;
    const prompts::Unattended before = prompts::set_unattended([&](const UnattendedPrompt& prompt) {
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a box stands on the screen";
        told.push_back(prompt);
        return prompts::default_answer(prompt.buttons, prompt.default_button);
    });
    QtPrompts qt;
    EXPECT_EQ(qt.message(nullptr, QMessageBox::Warning, QStringLiteral("未保存的项目"), QStringLiteral("是否先保存？"),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save),
              QMessageBox::Save);
    EXPECT_EQ(qt.open_file_name(nullptr, QStringLiteral("打开 EPW 气象文件"), {}, QStringLiteral("EPW (*.epw)")),
              QString());
    EXPECT_EQ(qt.save_file_choice(nullptr, QStringLiteral("导出"), QStringLiteral("a.csv"), QStringLiteral("CSV (*.csv)"))
                  .path,
              QString());
    guard::guarded(nullptr, [] { throw ValueError(QStringLiteral("文件不可读")); });
    prompts::set_unattended(before);

    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[0].title, QStringLiteral("未保存的项目"));
    EXPECT_EQ(told[0].text, QStringLiteral("是否先保存？"));
    EXPECT_FALSE(told[0].file_dialog);
    EXPECT_TRUE(told[1].file_dialog);
    EXPECT_EQ(told[1].title, QStringLiteral("打开 EPW 气象文件"));
    EXPECT_TRUE(told[2].file_dialog);
    EXPECT_EQ(told[3].icon, QMessageBox::Critical);
    EXPECT_EQ(told[3].text, QStringLiteral("文件不可读"));
}

TEST(UnattendedPrompts, TheDefaultAnswerIsTheBoxsDefaultElseTheOneQtMakesDefault) {
    using B = QMessageBox;
    const struct {
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button, answer;
    } cases[] = {
        {B::Yes | B::No, B::NoButton, B::Yes},
        {B::Yes | B::No, B::No, B::No},
        {B::Save | B::Discard | B::Cancel, B::NoButton, B::Save},
        {B::Ok, B::NoButton, B::Ok},
        {B::NoButton, B::NoButton, B::Ok},
        {B::Cancel, B::NoButton, B::Cancel},
        {B::Ok | B::Cancel, B::Yes, B::Ok},  // a default the box lacks is none
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prompts::default_answer(c.buttons, c.default_button), c.answer)
            << int(c.buttons) << " " << int(c.default_button);
    }
}

// The test programs' own answerer: a box the test did not expect fails it at once, naming the
// box, instead of waiting for a click that never comes.
TEST(UnattendedPrompts, ABoxATestDidNotExpectFailsTheTestNamingTheBox) {
    QtPrompts qt;
    EXPECT_NONFATAL_FAILURE(qt.message(nullptr, QMessageBox::Information, QStringLiteral("提示"),
                                       QStringLiteral("请先生成单时段风玫瑰图。"), QMessageBox::Ok, QMessageBox::NoButton),
                            "请先生成单时段风玫瑰图。");
}

}  // namespace
}  // namespace tavoline
