// The editor's table in the real window on a whole year, typed into and clicked as a user
// does: values typed down a column land in consecutive records, and every kind of write keeps
// the current cell, the selection and the scroll position; a refused entry says why.

#include "main/main_window.h"

#include "tabs/editor/editor_clipboard_plan.h"
#include "tabs/editor/editor_tab.h"
#include "tabs/editor/editor_table.h"

#include "main/editor_typing.h"
#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>
#include <numeric>

namespace tavoline {
namespace {

using test::find_named;

using test::EDIT_COLUMN;
using test::settle;

// What the user has in hand: the current cell, the selected cells and the scroll position.
struct Place {
    int row = -1, column = -1;
    QModelIndexList selected;
    int vertical = 0, horizontal = 0;

    static Place of(const QTableView& view) {
        QModelIndexList selected = view.selectionModel()->selectedIndexes();
        std::sort(selected.begin(), selected.end());
        return {view.currentIndex().row(), view.currentIndex().column(), selected, view.verticalScrollBar()->value(),
                view.horizontalScrollBar()->value()};
    }
    bool operator==(const Place&) const = default;
};

class EditorTableInWindowTest : public test::IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        window = std::make_unique<MainWindow>();
        test::script(*window);
        auto owned = std::make_unique<test::FakePrompts>();
        prompts = owned.get();
        editor().set_prompts(std::move(owned));
        window->resize(1366, 768);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->load_file(test::EpwBuilder::common_year().write(dir));
        ASSERT_EQ(window->epw->n_rows, 8760);
        window->tabs->setCurrentWidget(window->editor);
        named<QCheckBox>("chk_psy")->setChecked(false);
        settle();
    }

    EditorTab& editor() const { return dynamic_cast<EditorTab&>(*window->editor); }
    template <class W>
    W* named(const char* name) const {
        return find_named<W>(*window->editor, name);
    }
    QTableView* view() const { return named<QTableView>("view"); }
    QString hint() const { return named<QLabel>("hint")->text(); }
    double value(const char* field, Eigen::Index record) const { return window->epw->get(field)(record); }

    void edit_field(const char* field) const {
        QComboBox* var = named<QComboBox>("var");
        var->setCurrentIndex(var->findData(QString::fromLatin1(field)));
    }
    // Clicks a cell, scrolled into sight, Shift held when `extend`.
    void click_cell(int row, int column, bool extend = false) const { test::click_cell(*view(), row, column, extend); }
    // Types into the current cell as a user does: the first key opens the cell's editor, the
    // rest goes to it, and `end` closes it.
    void type(const QString& text, Qt::Key end = Qt::Key_Return) const { test::type_into(*view(), text, end); }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    test::FakePrompts* prompts = nullptr;
};

TEST_F(EditorTableInWindowTest, ValuesTypedDownAColumnLandInConsecutiveRecords) {
    edit_field("wind_speed");
    click_cell(4499, EDIT_COLUMN);
    const int scrolled = view()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 4000);
    // A value typed over an equal one changes nothing and logs nothing.
    std::size_t changed = 0;
    for (int i = 0; i < 10; ++i) changed += value("wind_speed", 4499 + i) != i + 1.5;
    for (int i = 0; i < 10; ++i) type(QString::number(i + 1) + QStringLiteral(".5"));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(value("wind_speed", 4499 + i), i + 1.5) << i;
    EXPECT_EQ(window->change_log.size(), changed);
    EXPECT_EQ(view()->currentIndex().row(), 4509);
    EXPECT_EQ(view()->currentIndex().column(), EDIT_COLUMN);
    EXPECT_NEAR(view()->verticalScrollBar()->value(), scrolled, 12);

    // The arrow keys go on from there, not from the first record.
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(view()->currentIndex().row(), 4510);
    // Escape and Tab leave a cell without the step down.
    type(QStringLiteral("7"), Qt::Key_Escape);
    EXPECT_EQ(view()->currentIndex().row(), 4510);
    EXPECT_NE(value("wind_speed", 4510), 7.0);
}

TEST_F(EditorTableInWindowTest, ARefusedEntrySaysWhyAndKeepsTheCell) {
    click_cell(2000, EDIT_COLUMN);
    const double before = value("drybulb", 2000);
    const QString shown = view()->model()->index(2000, EDIT_COLUMN).data().toString();
    const std::size_t log = window->change_log.size();
    struct Case {
        const char* typed;
        const char* hint;
    };
    const Case cases[] = {
        {"150", "未写入“150”：高于允许上限 70（干球温度 (°C)，允许范围：-70～70）；单元格保持原值"},
        {"-80", "未写入“-80”：低于允许下限 -70（干球温度 (°C)，允许范围：-70～70）；单元格保持原值"},
        {"abc", "未写入“abc”：不是有效数字（干球温度 (°C)，允许范围：-70～70）；单元格保持原值"},
    };
    for (const Case& c : cases) {
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(hint(), QString::fromUtf8(c.hint)) << c.typed;
        EXPECT_EQ(value("drybulb", 2000), before) << c.typed;
        EXPECT_EQ(view()->currentIndex().row(), 2000) << "a refused entry stays on its cell: " << c.typed;
    }
    EXPECT_EQ(window->change_log.size(), log);
    EXPECT_TRUE(editor().undo_stack().empty());
    EXPECT_EQ(view()->model()->index(2000, EDIT_COLUMN).data().toString(), shown);
}

// Enter moves on as the entry is handed over; refused by the consistency check after that, the
// entry takes the user back to its cell, the one selected, to retype.
TEST_F(EditorTableInWindowTest, AnEntryRefusedAfterEnterGivesBackItsCell) {
    named<QCheckBox>("chk_psy")->setChecked(true);
    edit_field("dewpoint");
    click_cell(3000, EDIT_COLUMN);
    const double before = value("dewpoint", 3000);
    ASSERT_LT(value("drybulb", 3000), 60.0);
    type(QStringLiteral("69"));  // above the dry bulb: no state of air
    ASSERT_FALSE(prompts->boxes.empty());
    EXPECT_EQ(prompts->last().title, QStringLiteral("焓湿关系无效"));
    EXPECT_EQ(value("dewpoint", 3000), before);
    EXPECT_EQ(view()->currentIndex(), view()->model()->index(3000, EDIT_COLUMN));
    EXPECT_EQ(view()->selectionModel()->selectedIndexes(), QModelIndexList{view()->model()->index(3000, EDIT_COLUMN)});
    // Retyped there, an entry that holds goes in and moves on as ever.
    type(QString::number(before - 1.0));
    EXPECT_EQ(value("dewpoint", 3000), before - 1.0);
    EXPECT_EQ(view()->currentIndex().row(), 3001);
}

// A typed value is written, kept consistent and committed by the Enter that hands it over: a
// Ctrl+Z pressed before the window has run another turn of its event loop undoes it, as the
// button does, with the consistency step on and off.
TEST_F(EditorTableInWindowTest, AnUndoRightAfterEnterUndoesTheTypedCell) {
    for (const bool consistent : {false, true}) {
        SCOPED_TRACE(consistent ? "consistency step on" : "consistency step off");
        named<QCheckBox>("chk_psy")->setChecked(consistent);
        click_cell(1200, EDIT_COLUMN);
        const double dry = value("drybulb", 1200), dew = value("dewpoint", 1200), rh = value("rh", 1200);
        const std::size_t boxes = prompts->boxes.size();
        const QString shown = view()->model()->index(1200, EDIT_COLUMN).data().toString();
        QTest::keyClicks(view(), QStringLiteral("3"));
        QLineEdit* line = test::open_editor(*view());
        ASSERT_NE(line, nullptr);
        QTest::keyClicks(line, QStringLiteral("1.5"));
        QTest::keyClick(line, Qt::Key_Return);
        // No event processed in between: the entry is in, as one step of the undo.
        EXPECT_EQ(value("drybulb", 1200), 31.5);
        ASSERT_EQ(editor().undo_stack().size(), 1u);
        QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(prompts->boxes.size(), boxes) << prompts->last().text.toStdString();
        EXPECT_EQ(value("drybulb", 1200), dry);
        EXPECT_EQ(value("dewpoint", 1200), dew);
        EXPECT_EQ(value("rh", 1200), rh);
        EXPECT_TRUE(editor().undo_stack().empty());
        EXPECT_EQ(hint(), QStringLiteral("已撤销"));
        settle();
        EXPECT_EQ(view()->model()->index(1200, EDIT_COLUMN).data().toString(), shown);
    }
}

// The EPW export dialogs of the editor and of the export page start in the source's folder,
// then in the folder the last EPW export went to, whichever page wrote it.
TEST_F(EditorTableInWindowTest, EpwExportsStartWhereTheLastOneWent) {
    test::FakePrompts& exports = *test::install_prompts(*window->export_tab);
    auto* export_epw = find_named<QPushButton>(*window->export_tab, "btn");
    auto* editor_epw = named<QPushButton>("btn_epw");
    const QString source = QFileInfo(window->origin().file_path).absolutePath();
    QTemporaryDir other;

    window->tabs->setCurrentWidget(window->export_tab);
    exports.files.push_back({});
    QTest::mouseClick(export_epw, Qt::LeftButton);
    ASSERT_EQ(exports.dialogs.size(), 1u);
    EXPECT_EQ(exports.dialogs.back().start, QDir(source).filePath(QStringLiteral("modified.epw")));

    window->tabs->setCurrentWidget(window->editor);
    prompts->files.push_back(QDir(other.path()).filePath(QStringLiteral("kept.epw")));
    QTest::mouseClick(editor_epw, Qt::LeftButton);
    ASSERT_EQ(prompts->dialogs.size(), 1u);
    EXPECT_EQ(prompts->dialogs.back().start, QDir(source).filePath(QStringLiteral("test_edited.epw")));
    EXPECT_TRUE(QFileInfo::exists(QDir(other.path()).filePath(QStringLiteral("kept.epw"))));

    window->tabs->setCurrentWidget(window->export_tab);
    exports.files.push_back({});
    QTest::mouseClick(export_epw, Qt::LeftButton);
    EXPECT_EQ(exports.dialogs.back().start, QDir(other.path()).filePath(QStringLiteral("modified.epw")));
    window->tabs->setCurrentWidget(window->editor);
    prompts->files.push_back({});
    QTest::mouseClick(editor_epw, Qt::LeftButton);
    EXPECT_EQ(prompts->dialogs.back().start, QDir(other.path()).filePath(QStringLiteral("test_edited.epw")));
}

TEST_F(EditorTableInWindowTest, EveryKindOfWriteKeepsThePlace) {
    // A block of cells well down the year, the current cell inside it.
    click_cell(6000, 1);
    click_cell(6003, EDIT_COLUMN, true);
    const Place place = Place::of(*view());
    ASSERT_EQ(place.selected.size(), 4 * 3);
    ASSERT_GT(place.vertical, 5000);

    const auto paste_shifted = [&] {
        EPWData shifted = *window->epw;
        for (Eigen::Index r = 5990; r < 6010; ++r) shifted.data(r, 0) += 0.25;
        std::vector<Eigen::Index> records(20);
        std::iota(records.begin(), records.end(), Eigen::Index(5990));
        QGuiApplication::clipboard()->setText(
            editor_clipboard::structured_table(shifted, records, {QStringLiteral("drybulb")}).section(u'\n', 1));
        prompts->answers = {QMessageBox::Yes};
        named<QPushButton>("btn_paste_excel")->click();
    };
    struct Case {
        const char* write;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"transform",
         [&] {
             named<QDoubleSpinBox>("d_offset")->setValue(0.5);
             named<QPushButton>("btn_tf")->click();
         }},
        {"condition",
         [&] {
             named<QDoubleSpinBox>("cval")->setValue(10.0);
             named<QDoubleSpinBox>("camt")->setValue(-0.5);
             named<QPushButton>("btn_cond")->click();
         }},
        {"paste", paste_shifted},
        {"undo", [&] { named<QPushButton>("btn_undo")->click(); }},
        {"undo by key", [&] { QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier); }},
        {"reset", [&] { named<QPushButton>("btn_reset")->click(); }},
    };
    for (const Case& c : cases) {
        const std::int64_t revision = window->data_revision;
        c.act();
        settle();
        EXPECT_GT(window->data_revision, revision) << c.write << ": nothing was written";
        EXPECT_EQ(Place::of(*view()), place) << c.write;
    }
}

}  // namespace
}  // namespace tavoline
