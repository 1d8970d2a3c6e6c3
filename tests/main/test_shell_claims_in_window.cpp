// What the window's shell claims follows what has happened since: the quality page names the
// project a save has just written, and a recent entry whose file was renamed away shows as gone
// when its menu opens, whatever place it holds in the list.

#include "main/main_window.h"
#include "main/project_session.h"

#include "tabs/quality/quality_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTest>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

class ShellClaimsInWindow : public test::IsolatedSettings {
protected:
    QTemporaryDir dir;
};

TEST_F(ShellClaimsInWindow, TheQualityPageNamesTheProjectASaveHasWritten) {
    MainWindow window;
    test::script(window);
    window.load_file(test::EpwBuilder::days(QDate(2001, 7, 1), 2).write(dir, u"A.epw"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.quality->report().summary.total == 48; }, 60000));
    const QLabel* provenance = find_named<QLabel>(*window.quality, "provenance");
    EXPECT_TRUE(provenance->text().contains(u"项目：尚未保存为 .tvl"_s));
    for (const QString& name : {u"first.tvl"_s, u"second.tvl"_s}) {  // a save, then a save under another name
        ASSERT_TRUE(window.session().save_to(dir.filePath(name)));
        EXPECT_TRUE(provenance->text().contains(u"项目："_s + window.origin().project_path)) << provenance->text().toStdString();
        EXPECT_TRUE(window.origin().project_path.endsWith(name));
    }
}

TEST_F(ShellClaimsInWindow, ARecentFileRenamedAwayShowsAsGoneWhenTheMenuOpens) {
    MainWindow window;
    test::script(window);
    const QString older = test::EpwBuilder::days(QDate(2001, 7, 1), 1).write(dir, u"older.epw"_s);
    const QString newer = test::EpwBuilder::days(QDate(2001, 7, 1), 1).write(dir, u"newer.epw"_s);
    window.load_file(older);
    window.load_file(newer);
    ASSERT_EQ(window.session().recent_files(), (QStringList{newer, older}));
    QMenu* recent_menu = find_named<QMenu>(window, "recent_menu");
    for (const QString& gone : {newer, older}) {  // first in the list, and further down
        ASSERT_TRUE(QFile::rename(gone, gone + u".moved"_s));
        Q_EMIT recent_menu->aboutToShow();
        const QList<QAction*> entries = recent_menu->actions();
        const qsizetype at = window.session().recent_files().indexOf(gone);
        ASSERT_GE(at, 0);
        EXPECT_EQ(entries[at]->text(), QFileInfo(gone).fileName() + u"（文件不存在）"_s);
        EXPECT_FALSE(entries[at]->isEnabled());
        ASSERT_TRUE(QFile::rename(gone + u".moved"_s, gone));
        Q_EMIT recent_menu->aboutToShow();
        EXPECT_TRUE(recent_menu->actions()[at]->isEnabled());
    }
}

}  // namespace
}  // namespace tavoline
