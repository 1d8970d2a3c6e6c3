// The psychrometric page's dew-point action in the real window: one published edit, one undo
// step in the editor, one change-log entry, a dirty project.

#include "main/main_window.h"

#include "tabs/editor/editor_tab.h"
#include "tabs/psychro/psychro_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QStatusBar>

namespace tavoline {
namespace {

using test::find_named;

class DewPointInWindowTest : public test::IsolatedSettings {
protected:
    QTemporaryDir dir;
};

TEST_F(DewPointInWindowTest, OneEditOneUndoStepOneLogEntry) {
    MainWindow window;
    test::script(window);
    auto* page = dynamic_cast<PsychroTab*>(window.psychro);
    auto* editor = dynamic_cast<EditorTab*>(window.editor);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(editor, nullptr);
    auto owned = std::make_unique<test::FakePrompts>();
    test::FakePrompts& prompts = *owned;
    page->set_prompts(std::move(owned));

    window.load_file(test::EpwBuilder::common_year().write(dir));
    ASSERT_TRUE(window.epw);
    const DataMatrix before = window.epw->data;
    find_named<QCheckBox>(*page, "chk_cons")->setChecked(true);
    window.project_dirty = false;  // the check box is an input of its own; the edit must mark it too
    const std::int64_t revision = window.data_revision;

    prompts.answers = {QMessageBox::Yes};
    find_named<QPushButton>(*page, "btn_apply")->click();

    EXPECT_EQ(prompts.titles(), QStringList({QStringLiteral("确认应用焓湿约束"), QStringLiteral("完成")}));
    EXPECT_EQ(window.data_revision, revision + 1);
    EXPECT_TRUE(window.project_dirty);
    ASSERT_EQ(window.change_log.size(), 1U);
    EXPECT_EQ(window.change_log[0].action, QStringLiteral("焓湿约束"));
    EXPECT_EQ(window.change_log[0].affected, 8760);
    EXPECT_FALSE(window.statusBar()->currentMessage().isEmpty());

    ASSERT_EQ(editor->undo_stack().size(), 1U);
    DataMatrix undone = window.epw->data;
    editor->undo_stack().back().restore(undone);
    EXPECT_TRUE((undone == before).all());
    // The step keeps the one column the action changed.
    EXPECT_EQ(editor->undo_stack().back().bytes(), 8760 * (sizeof(double) + sizeof(Eigen::Index)) + sizeof(int));
    // Only the dew point changed.
    const Eigen::Index dew = epw_io::field_index("dewpoint");
    for (Eigen::Index field = 0; field < before.cols(); ++field) {
        EXPECT_EQ((window.epw->data.col(field) == before.col(field)).all(), field != dew) << field;
    }
}

}  // namespace
}  // namespace tavoline
