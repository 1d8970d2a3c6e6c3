// What the EPW reader accepts can be kept: every time value it takes survives a project save,
// a load and an EPW export value for value, and one it could not keep refuses the file at open
// with its line and field. Cells that hold no finite number, or a number beyond the field's
// missing threshold, are read as missing and counted per field.

#include "core/data_quality.h"
#include "core/epw_io.h"
#include "core/errors.h"
#include "core/project_io.h"
#include "support/epw_builder.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::EpwBuilder;
using test::message_of;

// A data row opens with the five time columns and a flag column, so a field with index 0 sits in
// column 6. Time columns are addressed directly as 0 to 4, without this helper.
int column_of(const char* field) { return 6 + epw_io::field_index(QLatin1StringView(field)); }

class OpenKeepValues : public ::testing::Test {
protected:
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // The dataset after open, project save, load and an EPW export read again.
    EPWData kept(const EPWData& opened) {
        // The path comes from the result of the save, and the export below is written from the
        // loaded copy rather than from the argument. A value lost in either format therefore shows
        // in what is returned.
        const QString project = project_io::save(file(u"p.tvl"_s), &opened).path;
        const ProjectLoadResult loaded = project_io::load(project);
        epw_io::write(file(u"out.epw"_s), *loaded.epw);
        return epw_io::parse(file(u"out.epw"_s));
    }

    // GoogleTest builds a new fixture for each test, so tests do not see each other's files; cases
    // within one test share this directory.
    QTemporaryDir dir;
    // Stays const: every case copies it before changing a cell, so no case inherits another's
    // edits.
    const EpwBuilder day = EpwBuilder::days(QDate(2001, 1, 1), 1);
};

TEST_F(OpenKeepValues, EveryTimeValueThatOpensIsKeptAndOneThatCannotBeKeptIsRefused) {
    struct Case {
        int column;
        std::string text;
        bool opens;
    };
    std::vector<Case> cases;
    // Each field is tried at both ends of its range, one step past each end, and far outside.
    // 99999999999 does not fit 32 bits, and -9.2e18 comes in exponent notation close to the lower
    // limit of 64 bits.
    for (int c = 0; c < int(epw_io::TIME_FIELDS.size()); ++c) {
        const epw_io::TimeField& field = epw_io::TIME_FIELDS[std::size_t(c)];
        cases.push_back({c, std::to_string(field.highest()), true});
        cases.push_back({c, std::to_string(field.lowest()), true});
        cases.push_back({c, std::to_string(field.highest() + 1), false});
        cases.push_back({c, std::to_string(field.lowest() - 1), false});
        cases.push_back({c, "99999999999", false});
        cases.push_back({c, "-9.2e18", false});
    }
    cases.push_back({3, "70000", false});  // an hour a project cannot hold
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(epw_io::TIME_FIELDS[std::size_t(c.column)].name) + " = " + c.text);
        // Records are counted from 1 here, so record 7 is read back at index 6 below.
        const QString path = EpwBuilder(day).cell(7, c.column, QString::fromStdString(c.text)).write(dir);
        if (!c.opens) {
            const epw_io::TimeField& field = epw_io::TIME_FIELDS[std::size_t(c.column)];
            const QString message = message_of<ValueError>([&] { epw_io::parse(path); });
            EXPECT_TRUE(message.startsWith(u"EPW 第 15 行（数据记录 7）的“%1”字段值 "_s.arg(QString::fromUtf16(field.label))))
                << message.toStdString();
            // The limits quoted to the user must be the same ones the cases were built from.
            EXPECT_TRUE(message.contains(u"超出可保存的范围 %1 至 %2"_s.arg(field.lowest()).arg(field.highest())))
                << message.toStdString();
            continue;
        }
        const EPWData opened = epw_io::parse(path);
        const EPWData again = kept(opened);
        // All five columns are compared over all records, so an extreme value in one must not be
        // carried over into another, as an hour into a day.
        for (const char* name : {"year", "month", "day", "hour", "minute"}) {
            const QLatin1StringView column(name);
            EXPECT_TRUE((opened.get_time(column) == again.get_time(column)).all()) << name;
        }
        // The comparison above would also hold if the reader had altered the value on opening;
        // this one goes back to the text in the cell.
        EXPECT_EQ(again.get_time(QLatin1StringView(epw_io::TIME_FIELDS[std::size_t(c.column)].name))(6),
                  std::stoll(c.text));
    }
}

TEST_F(OpenKeepValues, CellsOfNoFiniteNumberAreReadAsMissingCountedAndKept) {
    const char* const spellings[] = {"nan", "NaN", "-nan", "inf", "-inf", "+Inf", "Infinity", "-INFINITY",
                                     "1e309", "-1e309", "1E400"};
    for (const char* text : spellings) {
        SCOPED_TRACE(text);
        // Two fields in two different records, so the counts and the message have to keep them
        // apart.
        const EPWData opened = epw_io::parse(EpwBuilder(day).cell(3, column_of("drybulb"), QString::fromLatin1(text))
                                                 .cell(5, column_of("wind_speed"), QString::fromLatin1(text))
                                                 .write(dir));
        // Each cell takes its own field's missing code, not a shared one. Records 3 and 5 are
        // indexes 2 and 4.
        EXPECT_EQ(opened.get(u"drybulb")(2), 99.9);
        EXPECT_EQ(opened.get(u"wind_speed")(4), 999.0);
        // Fatal on failure, because the next check indexes the list.
        ASSERT_EQ(opened.import_issues.size(), 2u);
        // A number beyond the doubles is told as one: it is no text.
        const bool number = QByteArray(text).contains('1');
        EXPECT_EQ(opened.import_issues.reason_text(opened.import_issues[0]),
                  (number ? u"数值超出可表示范围（绝对值大于约 1.8e308）："_s : u"非数字原值："_s) + QLatin1StringView(text));

        const data_quality::ReadAsMissing counts = data_quality::read_as_missing(opened);
        EXPECT_EQ(counts.total(), 2);
        EXPECT_EQ(data_quality::read_as_missing_text(counts),
                  u"读取时有 2 个单元格按缺失处理：干球温度 1 个（无法读取的数值 1 个）、风速 1 个（无法读取的数值 1 个）"_s);

        // Saved and loaded, the repaired cells stay missing and stay told; exported, they are
        // their fields' codes.
        const ProjectLoadResult loaded = project_io::load(project_io::save(file(u"q.tvl"_s), &opened).path);
        EXPECT_EQ(data_quality::read_as_missing(*loaded.epw).repaired, counts.repaired);
        // Equality over the whole array also rules out a NaN left in the data, since NaN never
        // equals itself.
        EXPECT_TRUE((kept(opened).data == opened.data).all());
    }
}

TEST_F(OpenKeepValues, NumbersBeyondTheMissingThresholdAreCountedButCodesAreNot) {
    struct Case {
        const char* field;
        const char* text;
        std::int64_t beyond;
    };
    // The count is no plain comparison: for glob_horiz_illum 999950 counts, while the larger
    // 999999 does not, being the code itself. Thresholds belong to the field, and an implausible
    // value below one, such as rh 998.5, is not counted.
    const Case cases[] = {
        {"drybulb", "99.9", 0},     {"drybulb", "150", 1},        {"drybulb", "1e300", 1},
        {"visibility", "9999", 0},  {"visibility", "999", 0},     {"visibility", "12000", 1},
        {"glob_horiz_illum", "999950", 1}, {"glob_horiz_illum", "999999", 0}, {"rh", "998.5", 0},
        {"zenith_lum", "9999", 0},  {"zenith_lum", "10030", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        const EPWData opened =
            epw_io::parse(EpwBuilder(day).cell(2, column_of(c.field), QString::fromLatin1(c.text)).write(dir));
        const data_quality::ReadAsMissing counts = data_quality::read_as_missing(opened);
        const int k = epw_io::field_index(QLatin1StringView(c.field));
        EXPECT_EQ(counts.beyond_range[std::size_t(k)], c.beyond);
        // The total equals the one field's count, so no other field contributed.
        EXPECT_EQ(counts.total(), c.beyond);
        if (c.beyond > 0) {
            // Dereferenced only for counted cases, so a field listed with a count of 1 must have a
            // threshold.
            const QString threshold = QString::number(*epw_io::FIELDS[std::size_t(k)].missing_at_or_above);
            EXPECT_TRUE(data_quality::read_as_missing_text(counts).contains(
                u"%1 1 个（达到缺失阈值 %2 的数值 1 个）"_s.arg(data_quality::field_label(QLatin1StringView(c.field)), threshold)));
        }
    }
}

}  // namespace
}  // namespace tavoline
