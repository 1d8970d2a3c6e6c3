// A real year with cells that hold no finite number, or a number beyond the field's missing
// threshold, opens with a word about each field in the status bar, and the quality page lists
// each repaired cell under the field's name as users read it. A time value no project can keep
// refuses the file, naming its line and field.

#include "main/main_window.h"

#include "main/window_fixture.h"
#include "support/test_data.h"
#include "tabs/quality/quality_tab.h"
#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStatusBar>
#include <QTest>

#include <map>

namespace tavoline {
namespace {

class CellsReadAsMissingInWindow : public test::IsolatedSettings {
protected:
    // chicago.epw with cells replaced: {record (1-based), column (0-based), text}.
    struct Cell {
        int record;
        int column;
        QByteArray text;
    };
    QString damaged_year(const QString& source, std::initializer_list<Cell> cells) {
        QFile in(source);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = in.readAll().split('\n');
        for (const Cell& c : cells) {
            QList<QByteArray> parts = lines[7 + c.record].split(',');
            parts[c.column] = c.text;
            lines[7 + c.record] = parts.join(',');
        }
        const QString path = dir.filePath(QStringLiteral("damaged.epw"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines.join('\n'));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(CellsReadAsMissingInWindow, EachFieldIsCountedAtOpenAndEachCellListedOnTheQualityPage) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    constexpr int DRYBULB = 6, WIND_SPEED = 6 + 15;
    const QString path = damaged_year(chicago, {{100, DRYBULB, "nan"},
                                                {200, DRYBULB, "-inf"},
                                                {300, WIND_SPEED, "1e309"},
                                                {400, DRYBULB, "150"}});
    MainWindow window;
    test::MessageBoxes boxes;
    window.load_file(path);
    ASSERT_TRUE(window.epw);
    EXPECT_TRUE(boxes.empty());
    // The year itself holds 661 zenith luminances beyond the field's missing threshold: no
    // analysis uses them, and now the user is told so.
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("读取时有 665 个单元格按缺失处理：干球温度 3 个（无法读取的数值 2 个，达到缺失阈值 99.9 的数值 1 个）、"
                             "天顶亮度 661 个（达到缺失阈值 9999 的数值 661 个）、风速 1 个（无法读取的数值 1 个）（详见“数据质量”页）"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.quality->report().summary.total == 8760; }, 60000));
    std::map<QString, std::vector<std::int64_t>> repaired;  // records by field label
    const QualityRows& rows = window.quality->report().issues;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QualityIssue row = rows[i];
        if (row.category == u"导入修复") repaired[row.variable].push_back(row.indices.front() + 1);
    }
    EXPECT_EQ(repaired, (std::map<QString, std::vector<std::int64_t>>{{QStringLiteral("干球温度"), {100, 200}},
                                                                      {QStringLiteral("风速"), {300}}}));
}

TEST_F(CellsReadAsMissingInWindow, AnHourNoProjectCanKeepRefusesTheFileWithItsLineAndField) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString path = damaged_year(chicago, {{100, 3, "70000"}});
    MainWindow window;
    test::MessageBoxes boxes;
    window.load_file(path);
    EXPECT_FALSE(window.epw);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.last().title, QStringLiteral("打开失败"));
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("EPW 第 108 行（数据记录 100）的“时”字段值 70000 超出可保存的范围")))
        << boxes.last().text.toStdString();
}

}  // namespace
}  // namespace tavoline
