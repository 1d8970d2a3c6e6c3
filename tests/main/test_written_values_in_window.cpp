// The values a user gets back in a written EPW, in the real window: every road from a file to
// an export (a project, the autosave and its recovery, a reset to the source) keeps every value
// the source held; an edit with the consistency step exports with a passing check and reopens to
// the design values shown; a failed check keeps the previous target; and edits that change no
// value change nothing and log nothing.

#include "main/main_window.h"

#include "core/design_conditions.h"
#include "core/text_format.h"
#include "tabs/editor/editor_tab.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "support/epw_builder.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "support/working_data.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

class WrittenValuesTest : public test::IsolatedSettings {
protected:
    QString in_dir(const QString& name) const { return dir.filePath(name); }

    // A year whose generator wrote relative humidity and radiation with decimals, and a missing
    // wind direction as -999.9.
    QString decimal_year() const {
        return test::EpwBuilder::common_year()
            .edit([](int record, QStringList& cells) {
                const QString hundredths = u".%1"_s.arg(record % 97, 2, 10, QChar(u'0'));
                if (cells[8].toInt() < 100) cells[8] += hundredths;  // rh
                cells[13] += hundredths;                              // glob_horiz_rad
                if (record % 500 == 3) cells[20] = u"-999.9"_s;       // wind_dir
            })
            .write(dir, u"decimal.epw"_s);
    }

    // The files the roads start from: the made year, and Tokyo's (13 decimals of humidity).
    std::vector<QString> sources() const {
        std::vector<QString> files{decimal_year()};
        if (const auto tokyo = test::test_data_file(u"tokyo.epw"_s)) files.push_back(*tokyo);
        return files;
    }

    // The window's editor with its boxes and dialogs answered by the returned script.
    static test::FakePrompts& script_editor(MainWindow& window) {
        auto owned = std::make_unique<test::FakePrompts>();
        test::FakePrompts& prompts = *owned;
        editor(window).set_prompts(std::move(owned));
        return prompts;
    }
    static EditorTab& editor(MainWindow& window) { return dynamic_cast<EditorTab&>(*window.editor); }
    static void click(MainWindow& window, const char* button) {
        QTest::mouseClick(find_named<QPushButton>(editor(window), button), Qt::LeftButton);
    }

    // Exports through the editor's button to `name`; the box it showed.
    test::Box export_epw(MainWindow& window, test::FakePrompts& prompts, const QString& name) {
        prompts.files = {in_dir(name)};
        const std::size_t shown = prompts.boxes.size();
        click(window, "btn_epw");
        EXPECT_EQ(prompts.boxes.size(), shown + 1);
        return prompts.boxes.empty() ? test::Box{} : prompts.boxes.back();
    }

    // Values of the file at `name` that differ from `meant`.
    static Eigen::Index changed_values(const QString& path, const EPWData& meant) {
        return (epw_io::parse(path).data != meant.data).count();
    }

    QTemporaryDir dir;
};

// Open, save a project, reopen it and export; autosave, recover and export; reset to the source
// and export: no value of the source changes on any road.
TEST_F(WrittenValuesTest, EveryRoadToAnExportKeepsEveryValueOfTheSource) {
    for (const QString& source : sources()) {
        SCOPED_TRACE(source.toStdString());
        const EPWData meant = epw_io::parse(source);
        const QString project = in_dir(u"work.tvl"_s);
        {
            MainWindow opened;
            test::script(opened);
            opened.load_file(source);
            ASSERT_TRUE(opened.session().save_to(project));
        }
        QString recovery;
        {
            MainWindow reopened;
            test::script(reopened);
            reopened.load_project(project);
            auto& prompts = script_editor(reopened);
            EXPECT_EQ(export_epw(reopened, prompts, u"project.epw"_s).title, u"完成"_s);
            EXPECT_EQ(changed_values(in_dir(u"project.epw"_s), meant), 0) << "through a project";
            RecordProperty("values_changed_through_a_project", int(changed_values(in_dir(u"project.epw"_s), meant)));

            reopened.record_change(u"未保存的编辑"_s);
            reopened.session().autosave();
            recovery = reopened.session().recovery_path();
        }  // gone without a close, as in a crash
        MainWindow recovered;
        auto& answers = test::script(recovered);
        answers.answers = {QMessageBox::Yes};
        recovered.session().offer_recovery();
        ASSERT_TRUE(recovered.epw);
        auto& prompts = script_editor(recovered);
        EXPECT_EQ(export_epw(recovered, prompts, u"recovered.epw"_s).title, u"完成"_s);
        EXPECT_EQ(changed_values(in_dir(u"recovered.epw"_s), meant), 0) << "through the recovery";

        // The recovered values are the source's own. The reset, taken without a question,
        // writes only where the source file's spelling of a cell differs from the recovered
        // one, and where nothing differs it says so and logs nothing.
        const std::size_t logged = recovered.change_log.size();
        click(recovered, "btn_reset");
        if (recovered.change_log.size() == logged)
            EXPECT_EQ(find_named<QLabel>(editor(recovered), "hint")->text(), u"工作数据与源文件一致，无需重置"_s);
        else
            EXPECT_EQ(recovered.change_log.back().action, u"重置为源文件"_s);
        EXPECT_EQ(export_epw(recovered, prompts, u"reset.epw"_s).title, u"完成"_s);
        EXPECT_EQ(changed_values(in_dir(u"reset.epw"_s), meant), 0) << "through a reset";
        QFile::remove(recovery);
    }
}

// The dry bulb of the warmest hours raised with the consistency step keeping the dew point:
// the relative humidity it recomputes is written with the decimals it needs, the check passes,
// and the file reopened gives the design values the program showed, to their shown digits.
TEST_F(WrittenValuesTest, AnEditWithTheConsistencyStepExportsAndReopensToTheSameDesignValues) {
    TAVOLINE_REQUIRE_TEST_FILE(tokyo, "tokyo.epw");
    MainWindow window;
    test::script(window);
    window.load_file(tokyo);
    ASSERT_TRUE(window.epw);
    auto& prompts = script_editor(window);
    EditorTab& page = editor(window);

    std::vector<double> drybulb(window.epw->get("drybulb").begin(), window.epw->get("drybulb").end());
    std::nth_element(drybulb.begin(), drybulb.begin() + 123, drybulb.end(), std::greater<>());
    const auto select = [&](const char* name, const char* key) {
        auto* combo = find_named<QComboBox>(page, name);
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(key)));
    };
    select("var", "drybulb");
    select("cvar", "drybulb");
    find_named<QComboBox>(page, "cop")->setCurrentIndex(1);  // >=
    find_named<QDoubleSpinBox>(page, "cval")->setValue(drybulb[123]);
    find_named<QComboBox>(page, "cmode")->setCurrentIndex(0);  // add
    find_named<QDoubleSpinBox>(page, "camt")->setValue(0.7);
    ASSERT_TRUE(find_named<QCheckBox>(page, "chk_psy")->isChecked());
    select("keep_var", "dewpoint");
    const DataMatrix before = window.epw->data;
    click(window, "btn_cond");
    const Eigen::Index edited = (window.epw->data.col(0) != before.col(0)).count();
    EXPECT_GE(edited, 124);
    RecordProperty("dry_bulb_cells_edited", int(edited));
    EXPECT_GE((window.epw->data.col(2) != before.col(2)).count(), 100);  // rh

    const auto box = export_epw(window, prompts, u"edited.epw"_s);
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_TRUE(box.text.contains(u"（往返校验通过"_s)) << box.text.toStdString();

    const DesignResult shown = design_conditions::compute_design(epw_io::immutable_snapshot(window.epw));
    const DesignResult reopened = design_conditions::compute_design(
        std::make_shared<const EPWData>(epw_io::parse(in_dir(u"edited.epw"_s))));
    ASSERT_EQ(shown.values.size(), reopened.values.size());
    for (std::size_t i = 0; i < shown.values.size(); ++i)
        EXPECT_EQ(text_format::qshown(shown.values[i].second, 2), text_format::qshown(reopened.values[i].second, 2))
            << shown.values[i].first;
}

// A file that would read back otherwise than meant (a flag text holding the separator) is a
// warning, not done, and the file already at the target stays as it was.
TEST_F(WrittenValuesTest, AFailedCheckWarnsAndKeepsThePreviousTarget) {
    MainWindow window;
    test::script(window);
    window.load_file(decimal_year());
    ASSERT_TRUE(window.epw);
    auto& prompts = script_editor(window);
    const QString target = test::write_file(dir, u"kept.epw"_s, QByteArray("previous"));
    test::arrange(window).flags[3] = u"A,B"_s;
    const auto box = export_epw(window, prompts, u"kept.epw"_s);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.title, u"往返校验未通过"_s);
    EXPECT_TRUE(box.text.contains(u"现有目标文件保持不变"_s)) << box.text.toStdString();
    EXPECT_EQ(test::read_file(target), QByteArray("previous"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"decimal.epw"_s, u"kept.epw"_s}));
}

// "+0 ×1", a cell's own value typed again, and a block copied and pasted back untouched change
// no value, add no change record and no undo step; each says that nothing changed.
TEST_F(WrittenValuesTest, EditsThatChangeNoValueChangeNothing) {
    MainWindow window;
    test::script(window);
    const std::optional<QString> tokyo = test::test_data_file(u"tokyo.epw"_s);
    window.load_file(tokyo ? *tokyo : decimal_year());
    ASSERT_TRUE(window.epw);
    window.resize(1366, 768);
    window.show();
    window.tabs->setCurrentWidget(window.editor);
    QApplication::processEvents();
    auto& prompts = script_editor(window);
    EditorTab& page = editor(window);
    auto* var = find_named<QComboBox>(page, "var");
    auto* view = find_named<QTableView>(page, "view");
    auto* hint = find_named<QLabel>(page, "hint");
    const DataMatrix data = window.epw->data;
    const std::size_t log = window.change_log.size();
    const auto unchanged = [&](const char* what) {
        EXPECT_TRUE((window.epw->data == data).all()) << what;
        EXPECT_EQ(window.change_log.size(), log) << what;
        EXPECT_TRUE(page.undo_stack().empty()) << what;
    };
    // The column of the edited field in the table.
    const auto column_of = [&] {
        for (int c = 0; c < view->model()->columnCount(); ++c)
            if (view->model()->flags(view->model()->index(0, c)) & Qt::ItemIsEditable) return c;
        return -1;
    };

    var->setCurrentIndex(var->findData(u"drybulb"_s));
    find_named<QDoubleSpinBox>(page, "d_offset")->setValue(0.0);
    find_named<QDoubleSpinBox>(page, "d_scale")->setValue(1.0);
    click(window, "btn_tf");
    unchanged("+0 ×1");
    EXPECT_EQ(hint->text(), u"没有数值发生变化，数据与变更记录均未改动"_s);

    const int column = column_of();
    ASSERT_GE(column, 0);
    const QModelIndex cell = view->model()->index(40, column);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* line = view->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, text_format::qfixed(window.epw->get("drybulb")(40), 2));  // "3.80"
    QTest::keyClick(line, Qt::Key_Return);
    unchanged("the cell's own value typed");
    EXPECT_EQ(hint->text(), u"没有数值发生变化，数据与变更记录均未改动"_s);

    var->setCurrentIndex(var->findData(u"rh"_s));
    const int rh_column = column_of();
    const int first = 744, last = 744 + 695;  // 29 days from 1 February
    view->selectionModel()->select(
        QItemSelection(view->model()->index(first, rh_column), view->model()->index(last, rh_column)),
        QItemSelectionModel::ClearAndSelect);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    unchanged("a copy pasted back");
    ASSERT_FALSE(prompts.boxes.empty());
    EXPECT_EQ(prompts.boxes.back().title, u"粘贴预览"_s);
    EXPECT_EQ(prompts.boxes.back().text, u"粘贴的 696 个数值与当前数据相同，没有需要修改的单元格。"_s);
}

}  // namespace
}  // namespace tavoline
