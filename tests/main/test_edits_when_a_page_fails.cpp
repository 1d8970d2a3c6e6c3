// Every road by which the working data change, taken while a page fails to refresh: the edit
// is either kept, logged and undoable, or undone and not logged, and never kept unlogged.

#include "main/main_window.h"

#include "tabs/editor/editor_tab.h"
#include "ui/prompts.h"

#include "main/editor_typing.h"
#include "main/recording_pages.h"
#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace tavoline {
namespace {

using test::find_named;

using test::EDIT_COLUMN;
using test::settle;

class EditsWhenAPageFailsTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        window = std::make_unique<MainWindow>(test::recording_pages(journal));
        test::script(*window);
        editor_prompts = scripted(*window->editor);
        psychro_prompts = scripted(*window->psychro);
        window->resize(1366, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_file(test::EpwBuilder::common_year().write(dir));
        ASSERT_TRUE(window->epw);
        window->tabs->setCurrentWidget(window->editor);
        QComboBox* var = named<QComboBox>("var");
        var->setCurrentIndex(var->findData(QStringLiteral("drybulb")));
        settle();
        // What the failing page's refresh throws comes to the user as an error box.
        previous_unattended = prompts::set_unattended([this](const UnattendedPrompt& prompt) {
            errors << prompt.text;
            return prompts::default_answer(prompt.buttons, prompt.default_button);
        });
    }
    void TearDown() override {
        prompts::set_unattended(previous_unattended);
        IsolatedSettings::TearDown();
    }

    static test::FakePrompts* scripted(TabPage& page) { return test::install_prompts(page); }
    EditorTab& editor() const { return dynamic_cast<EditorTab&>(*window->editor); }
    template <class W>
    W* named(const char* name) const {
        return find_named<W>(*window->editor, name);
    }
    QTableView* view() const { return named<QTableView>("view"); }
    void type_cell(int row, const QString& text) const {
        test::click_cell(*view(), row, EDIT_COLUMN);
        test::type_into(*view(), text);
    }
    void shift_all_dry_bulbs() const {
        named<QDoubleSpinBox>("d_offset")->setValue(0.5);
        named<QPushButton>("btn_tf")->click();
        settle();
    }

    test::Journal journal;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    test::FakePrompts* editor_prompts = nullptr;
    test::FakePrompts* psychro_prompts = nullptr;
    prompts::Unattended previous_unattended;
    QStringList errors;
};

TEST_F(EditsWhenAPageFailsTest, EveryWriteIsLoggedAndUndoableOrUndoneAndNotLogged) {
    const QString project = dir.filePath(QStringLiteral("saved.tvl"));
    struct Case {
        const char* path;
        std::function<void()> before;  // while every page refreshes
        std::function<void()> act;     // while the overview cannot
        QString logged;                // the action of the entry the act adds; none: refused
        bool undoes = false;           // the act is itself an undo
    };
    const Case cases[] = {
        // The consistency step, on by default, writes the dew point or RH of the record too.
        {"cell", {}, [&] { type_cell(10, QStringLiteral("31.5")); }, QStringLiteral("编辑单元格")},
        // A dry bulb far below the dew point kept is no moist-air state: refused whole.
        {"refused cell", {}, [&] { type_cell(12, QStringLiteral("-65")); }, {}},
        {"transform", {}, [&] { shift_all_dry_bulbs(); }, QStringLiteral("批量加/乘")},
        {"condition",
         {},
         [&] {
             QComboBox* field = named<QComboBox>("cvar");
             field->setCurrentIndex(field->findData(QStringLiteral("drybulb")));
             named<QDoubleSpinBox>("cval")->setValue(-50.0);
             named<QDoubleSpinBox>("camt")->setValue(1.0);
             named<QPushButton>("btn_cond")->click();
             settle();
         },
         QStringLiteral("条件修改")},
        {"paste",
         {},
         [&] {
             test::click_cell(*view(), 20, EDIT_COLUMN);
             QGuiApplication::clipboard()->setText(QStringLiteral("20.5\n21.5"));
             editor_prompts->answers = {QMessageBox::Yes};
             QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
             settle();
         },
         QStringLiteral("Excel粘贴")},
        {"undo", [&] { shift_all_dry_bulbs(); }, [&] { named<QPushButton>("btn_undo")->click(); },
         QStringLiteral("撤销"), true},
        {"reset", [&] { shift_all_dry_bulbs(); }, [&] { named<QPushButton>("btn_reset")->click(); },
         QStringLiteral("重置为源文件")},
        {"dew point",
         [&] { find_named<QCheckBox>(*window->psychro, "chk_cons")->setChecked(true); },
         [&] {
             psychro_prompts->answers = {QMessageBox::Yes};
             find_named<QPushButton>(*window->psychro, "btn_apply")->click();
             settle();
         },
         QStringLiteral("焓湿约束")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        journal.failing_refresh.clear();
        if (c.before) c.before();
        const DataMatrix before = window->epw->data;
        const std::size_t logged = window->change_log.size();
        const std::size_t steps = editor().undo_stack().size();
        ASSERT_TRUE(c.undoes || steps < EditorTab::MAX_UNDO);
        errors.clear();

        journal.failing_refresh = QStringLiteral("overview");
        const std::int64_t revision = window->data_revision;
        const std::size_t boxes = editor_prompts->boxes.size();
        c.act();
        if (c.logged.isEmpty()) {
            // Undone before anyone heard of it: no page refreshed, nothing logged or kept.
            EXPECT_TRUE((window->epw->data == before).all());
            EXPECT_TRUE(errors.isEmpty());
            ASSERT_EQ(editor_prompts->boxes.size(), boxes + 1);
            EXPECT_EQ(editor_prompts->boxes.back().title, QStringLiteral("焓湿关系无效"));
            EXPECT_EQ(window->change_log.size(), logged);
            EXPECT_EQ(editor().undo_stack().size(), steps);
            EXPECT_EQ(window->data_revision, revision);
            continue;
        }
        ASSERT_FALSE((window->epw->data == before).all()) << "the act changed nothing";
        // One change published, once.
        EXPECT_EQ(window->data_revision, revision + 1);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0], QStringLiteral("“概览 / 气候分区”页无法刷新"));
        // Kept, so logged.
        ASSERT_EQ(window->change_log.size(), logged + 1);
        EXPECT_EQ(window->change_log.back().action, c.logged);
        EXPECT_TRUE(window->project_dirty);
        if (c.undoes) {
            EXPECT_EQ(editor().undo_stack().size(), steps - 1);
            continue;
        }
        // And undoable: the step is this entry's and gives the data back.
        ASSERT_EQ(editor().undo_stack().size(), steps + 1);
        EXPECT_EQ(editor().undo_stack().back().log_length(), logged);
        journal.failing_refresh.clear();
        named<QPushButton>("btn_undo")->click();
        EXPECT_TRUE((window->epw->data == before).all());
        EXPECT_EQ(window->change_log.back().action, QStringLiteral("撤销"));
    }

    // A project load replaces data and log together: the log is the project's, and no step
    // of the data it replaced is left to undo.
    journal.failing_refresh.clear();
    shift_all_dry_bulbs();
    ASSERT_TRUE(window->session().save_to(project));
    const std::vector<ChangeLogEntry> saved = window->change_log;
    shift_all_dry_bulbs();
    journal.failing_refresh = QStringLiteral("overview");
    EXPECT_FALSE(window->load_project(project, false).value("ok", true));
    EXPECT_EQ(window->change_log, saved);
    EXPECT_TRUE(editor().undo_stack().empty());

    // So does opening a file: an empty log, nothing to undo, and clean, whatever a page makes
    // of the new data.
    journal.failing_refresh.clear();
    shift_all_dry_bulbs();
    ASSERT_FALSE(editor().undo_stack().empty());
    const std::uint64_t replaced = window->epw->instance_id();
    journal.failing_refresh = QStringLiteral("overview");
    window->load_file(test::EpwBuilder::common_year().write(dir, QStringLiteral("other.epw")));
    EXPECT_NE(window->epw->instance_id(), replaced);
    EXPECT_TRUE(window->change_log.empty());
    EXPECT_TRUE(editor().undo_stack().empty());
    EXPECT_FALSE(window->project_dirty);
}

}  // namespace
}  // namespace tavoline
