// A message shown over the status bar's current one for a while: what comes back afterwards.

#include "ui/status_bar.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tavoline {
namespace {

TEST(StatusCover, TheCoveredMessageComesBackForWhatRemainsOfItsTime) {
    StatusBar bar;
    status_bar::Cover cover;

    // A message without a time comes back without one; an empty bar stays empty.
    bar.showMessage(QStringLiteral("设置文件未使用"));
    cover.show(bar, QStringLiteral("正在计算"));
    EXPECT_EQ(status_bar::remaining_ms(bar), 0);
    cover.end(bar);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("设置文件未使用"));
    EXPECT_EQ(status_bar::remaining_ms(bar), 0);
    bar.clearMessage();
    cover.show(bar, QStringLiteral("正在计算"));
    cover.end(bar);
    EXPECT_EQ(bar.currentMessage(), QString());

    // A timed one keeps its end, also over two shows of the cover.
    bar.showMessage(QStringLiteral("项目已保存"), 8000);
    cover.show(bar, QStringLiteral("正在计算 全年"));
    cover.show(bar, QStringLiteral("正在计算 1月"));
    cover.end(bar);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("项目已保存"));
    EXPECT_GT(status_bar::remaining_ms(bar), 0);
    EXPECT_LE(status_bar::remaining_ms(bar), 8000);

    // A message that replaced the cover meanwhile is the one the next show covers.
    cover.show(bar, QStringLiteral("正在计算"));
    bar.showMessage(QStringLiteral("已编辑"), 12000);
    cover.show(bar, QStringLiteral("正在计算"));
    cover.end(bar);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("已编辑"));
    // One that replaced it at its end stays as it is.
    cover.show(bar, QStringLiteral("正在计算"));
    bar.showMessage(QStringLiteral("项目已恢复"));
    cover.end(bar);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("项目已恢复"));

    // One whose time ran out under the cover does not come back.
    bar.showMessage(QStringLiteral("项目已保存"), 1);
    cover.show(bar, QStringLiteral("正在计算"));
    QTest::qWait(20);
    cover.end(bar);
    EXPECT_EQ(bar.currentMessage(), QString());
}

// Other data takes the place of the open data: what was said about the old goes, and no cover
// brings it back; a notice of the session stays.
TEST(StatusCover, NewDataTakesTheMessagesAboutTheOldDataButNotTheSessionsNotice) {
    StatusBar bar;
    status_bar::Cover cover;
    bar.showMessage(QStringLiteral("项目已保存：a.tvl"), 8000);
    status_bar::new_data(bar);
    EXPECT_EQ(bar.currentMessage(), QString());

    bar.showMessage(QStringLiteral("项目已保存：a.tvl"), 8000);
    cover.show(bar, QStringLiteral("正在计算"));
    status_bar::new_data(bar);
    cover.end(bar);
    EXPECT_EQ(bar.currentMessage(), QString());

    status_bar::show_notice(bar, QStringLiteral("设置文件无法写入"));
    status_bar::new_data(bar);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("设置文件无法写入"));
    cover.show(bar, QStringLiteral("正在计算"));
    status_bar::new_data(bar);
    cover.end(bar);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("设置文件无法写入"));
}

}  // namespace
}  // namespace tavoline
