// The export page's data writers: the EPW read-back check against files that differ from
// their dataset in each way it tells apart, the hourly, summary and all-variables CSVs.

#include "core/export_writers.h"

#include "core/errors.h"
#include "core/transforms.h"
#include "support/epw_builder.h"
#include "support/expect_error.h"
#include "support/recording_sink.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using test::EpwBuilder;
using test::RecordingSink;

// The lines of a CSV written by the program, after checking its byte-order mark and CR LF ends.
QStringList csv_lines(const QString& path) {
    const QByteArray bytes = test::read_file(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QString text = QString::fromUtf8(bytes.mid(3));
    text.chop(2);
    EXPECT_FALSE(text.contains(QRegularExpression(u"[^\r]\n"_s)));
    return text.split(u"\r\n"_s);
}

void replace_line(const QString& path, int line, const std::function<void(QStringList&)>& edit) {
    QStringList lines = QString::fromUtf8(test::read_file(path)).split(u'\n');
    QStringList cells = lines[line].split(u',');
    edit(cells);
    lines[line] = cells.join(u',');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join(u'\n').toUtf8());
}

class ExportWriters : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    EPWData two_days() const { return epw_io::parse(EpwBuilder::days(QDate(2001, 6, 1), 2).write(dir, u"src.epw"_s)); }

    QTemporaryDir dir;
};

TEST_F(ExportWriters, FormattedValuesFollowTheSourcePrecision) {
    const struct {
        const char* field;
        double value;
        const char* text;
    } cases[] = {
        {"rh", 55.3, "55"},           {"rh", 54.5, "54"},          {"rh", 55.5, "56"},
        {"rh", -0.4, "0"},            {"glob_horiz_rad", 9999, "9999"},
        {"drybulb", 99.9, "99.90"},   {"drybulb", -3.456, "-3.46"}, {"wind_speed", -0.04, "-0.0"},
        {"albedo", 999, "999.000"},   {"aerosol", 0.999, "0.9990"},
        {"pres_weather_codes", 999999999, "999999999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(export_writers::formatted_epw_value(QLatin1StringView(c.field), c.value), QLatin1StringView(c.text))
            << c.field << " " << c.value;
    EXPECT_THROW(export_writers::formatted_epw_value(u"temperature", 1.0), KeyError);

    const QStringList& headers = export_writers::hourly_headers();
    ASSERT_EQ(headers.size(), 34);
    EXPECT_EQ(headers.mid(0, 6), (QStringList{u"年"_s, u"月"_s, u"日"_s, u"时"_s, u"分钟"_s, u"drybulb"_s}));
    EXPECT_EQ(headers.last(), u"liq_precip_rate"_s);
}

// Each working value is written by the EPW writer and read back. A value is written with the
// decimals it needs, at least its field's: what an edit computed reads back as it was meant,
// arithmetic noise far below the last decimal is no difference, and only a value that carries
// more than the writer's most decimals is rounded there, which the pass states.
TEST_F(ExportWriters, RoundtripOfWorkingValues) {
    const struct {
        const char* field;
        double value;
        const char* written;
        const char* message;
    } cases[] = {
        {"drybulb", 12.5, "12.50", "OK"},
        {"rh", 999.0, "999", "OK"},  // the missing code survives
        {"aerosol", 0.999, "0.9990", "OK"},
        {"drybulb", -12.25, "-12.25", "OK"},
        {"rh", 55.3, "55.3", "OK"},
        {"rh", 41.4999, "41.4999", "OK"},
        {"pressure", 101325.5, "101325.5", "OK"},
        {"wind_dir", 22.5, "22.5", "OK"},
        {"drybulb", 21.237, "21.237", "OK"},
        {"drybulb", 0.1 * 38, "3.80", "OK"},  // 3.8000000000000003
        {"aerosol", 0.12346, "0.12346", "OK"},
        {"rh", 100.0 / 3, "33.33333333", "1 个数值按最多 8 位小数舍入写出：rh 1 个（最大差 3.33e-09）"},
    };
    for (const auto& c : cases) {
        EPWData data = two_days();
        const int k = epw_io::require_field_index(QLatin1StringView(c.field));
        data.field(k)[7] = c.value;
        const QString out = path(u"out.epw"_s);
        epw_io::write(out, data);
        EXPECT_EQ(QString::fromUtf8(test::read_file(out)).split(u'\n')[8 + 7].split(u',')[6 + k], QLatin1StringView(c.written))
            << c.field << " " << c.value;
        const export_writers::RoundtripCheck check = export_writers::verify_epw_roundtrip(out, data);
        const bool exact = std::string_view(c.message) == "OK";
        EXPECT_TRUE(check.passed) << c.field << " " << c.value;
        EXPECT_EQ(check.rounded.size(), exact ? 0u : 1u);
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.field << " " << c.value;
    }
}

// A file that carries more decimals than the fields' formats (relative humidity and radiation
// with decimals, as some generators of typical years write them).
class DecimalSource : public ExportWriters {
protected:
    void SetUp() override {
        source = EpwBuilder::common_year()
                     .edit([](int record, QStringList& cells) {
                         const QString hundredths = u".%1"_s.arg(record % 100, 2, 10, QChar(u'0'));
                         if (cells[8].toInt() < 100) cells[8] += hundredths;  // rh
                         cells[12] += hundredths;                              // horiz_ir
                         if (cells[14] != u"0"_s) cells[14] += u".%1"_s.arg(record % 10);  // dir_norm_rad
                         if (record == 5) cells[6] = u"1.5e1"_s;               // an exponent: 15.00
                     })
                     .write(dir, u"decimal.epw"_s);
        data = epw_io::parse(source);
    }

    QString source;
    EPWData data;
};

// Unedited, the file reads back value for value, and every cell as the source wrote it.
TEST_F(DecimalSource, UneditedFileKeepsEveryValue) {
    // What the fields' formats alone would round away.
    qsizetype rounded_by_formats = 0;
    for (Eigen::Index r = 0; r < data.n_rows; ++r)
        for (int k = 0; k < epw_io::N_DATA; ++k)
            rounded_by_formats +=
                export_writers::formatted_epw_value(epw_io::field_name(k), data.data(r, k)).toDouble() != data.data(r, k);
    EXPECT_GT(rounded_by_formats, 8760);
    RecordProperty("values_rounded_by_the_field_formats", int(rounded_by_formats));

    const QString out = path(u"out.epw"_s);
    epw_io::write(out, data);
    const export_writers::RoundtripCheck check = export_writers::verify_epw_roundtrip(out, data);
    EXPECT_TRUE(check.passed) << check.message.toStdString();
    EXPECT_EQ(check.message, u"OK"_s);
    const EPWData back = epw_io::parse(out);
    const Eigen::Index differing = (back.data != data.data).count();
    EXPECT_EQ(differing, 0);
    RecordProperty("values_changed_by_an_unedited_export", int(differing));
    const QStringList written = QString::fromUtf8(test::read_file(out)).split(u'\n');
    const QStringList read = QString::fromUtf8(test::read_file(source)).split(u'\n');
    for (int line : {8, 9, 20, 4000, 8767}) {
        const QStringList a = written[line].split(u',');
        const QStringList b = read[line].split(u',');
        for (int c : {8, 12, 14}) EXPECT_EQ(a[c], b[c]) << line << " " << c;
    }
    EXPECT_EQ(written[12].split(u',')[6], u"15.00"_s);  // the exponent's value in the field's format
    // The all-variables table keeps them as well.
    const QString csv = path(u"all.csv"_s);
    export_writers::write_all_variables_csv(csv, data);
    EXPECT_EQ(csv_lines(csv)[1].split(u',')[7], read[8].split(u',')[8]);
}

// Edited values are written with the decimals they need: relative humidity recomputed from an
// edited dry bulb takes the writer's most decimals, and the check passes stating that rounding,
// while the edited dry bulb reads back exactly.
TEST_F(DecimalSource, EditedValuesAreWrittenWithTheDecimalsTheyNeed) {
    BoolMask changed = BoolMask::Constant(data.n_rows, false);
    for (Eigen::Index r = 4000; r < 4100; ++r) {
        data.get("drybulb")[r] += 1.25;
        changed[r] = true;
    }
    transforms::enforce_psychro(data, u"dewpoint", changed, true);
    const QString out = path(u"out.epw"_s);
    epw_io::write(out, data);
    const export_writers::RoundtripCheck check = export_writers::verify_epw_roundtrip(out, data);
    EXPECT_TRUE(check.passed) << check.message.toStdString();
    ASSERT_EQ(check.rounded.size(), 1u) << check.message.toStdString();
    EXPECT_EQ(check.rounded[0].field, u"rh"_s);
    EXPECT_GT(check.rounded[0].count, 50);
    EXPECT_LE(check.rounded[0].count, 100);
    EXPECT_LE(check.rounded[0].largest, 5e-9 + 1e-15);
    EXPECT_TRUE(check.message.contains(u"按最多 8 位小数舍入写出：rh "_s)) << check.message.toStdString();

    const EPWData back = epw_io::parse(out);
    for (Eigen::Index r = 4000; r < 4100; ++r) {
        EXPECT_EQ(back.get("drybulb")[r], data.get("drybulb")[r]) << r;
        EXPECT_NEAR(back.get("rh")[r], data.get("rh")[r], 5e-9 + 1e-15) << r;
    }
    const QString rh_cell = QString::fromUtf8(test::read_file(out)).split(u'\n')[8 + 4050].split(u',')[8];
    EXPECT_EQ(rh_cell.size() - rh_cell.indexOf(u'.'), 9) << rh_cell.toStdString();
    // Values outside the edit still read back as the source wrote them.
    EXPECT_EQ(back.get("rh")[100], data.get("rh")[100]);
    EXPECT_EQ(back.get("horiz_ir")[4050], data.get("horiz_ir")[4050]);
}

// A value that is no finite number (a missing cell some readers give as NaN) is written as
// its field's missing code, whatever the field's format; the writer and the check count them.
TEST_F(ExportWriters, NonFiniteValuesAreWrittenAsTheirFieldsMissingCode) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* field;
        double value;
        const char* written;
    } cases[] = {
        {"drybulb", nan, "99.90"},     {"drybulb", inf, "99.90"},       {"wind_speed", -inf, "999.0"},
        {"aerosol", nan, "0.9990"},    {"rh", inf, "999"},              {"pres_weather_codes", nan, "999999999"},
    };
    for (const auto& c : cases) {
        EPWData data = two_days();
        const int k = epw_io::require_field_index(QLatin1StringView(c.field));
        data.field(k)[7] = c.value;
        data.get("dewpoint")[39] = nan;
        const QString out = path(u"out.epw"_s);
        EXPECT_EQ(epw_io::write(out, data).missing_codes_written, 2) << c.field;
        const QStringList lines = QString::fromUtf8(test::read_file(out)).split(u'\n');
        EXPECT_EQ(lines[8 + 7].split(u',')[6 + k], QLatin1StringView(c.written)) << c.field;
        EXPECT_EQ(lines[8 + 39].split(u',')[7], u"99.90"_s);
        const export_writers::RoundtripCheck check = export_writers::verify_epw_roundtrip(out, data);
        EXPECT_TRUE(check.passed) << c.field << " " << check.message.toStdString();
        EXPECT_EQ(check.missing_codes, 2) << c.field;
    }
}

// A file that opens with a cell that is no number can be exported, whichever way the reader
// took the cell.
TEST_F(ExportWriters, AFileWithANanCellIsExported) {
    const QString source = EpwBuilder::days(QDate(2001, 6, 1), 2).cell(40, 7, u"nan"_s).write(dir, u"nan.epw"_s);
    const EPWData data = epw_io::parse(source);
    const QString out = path(u"out.epw"_s);
    const export_writers::CheckedEpwWrite written = export_writers::write_checked_epw(out, data, true);
    EXPECT_TRUE(written.replaced) << written.check.message.toStdString();
    EXPECT_TRUE(written.check.passed);
    EXPECT_EQ(QString::fromUtf8(test::read_file(out)).split(u'\n')[8 + 39].split(u',')[7], u"99.90"_s);
}

// The file is written beside the target and checked there: a file that reads back otherwise
// never replaces what the target held, and leaves nothing beside it; one that passes does.
TEST_F(ExportWriters, AFailedCheckKeepsThePreviousTarget) {
    const QString out = test::write_file(dir, u"kept.epw"_s, QByteArray("old"));
    EPWData data = two_days();
    data.flags[3] = u"A,B"_s;  // a separator inside a text shifts every cell after it
    const export_writers::CheckedEpwWrite failed = export_writers::write_checked_epw(out, data, true);
    EXPECT_FALSE(failed.replaced);
    EXPECT_TRUE(failed.check.failed());
    EXPECT_FALSE(failed.check.message.isEmpty());
    EXPECT_EQ(test::read_file(out), QByteArray("old"));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{u"kept.epw"_s, u"src.epw"_s}));

    data.flags[3] = data.flags[2];
    const export_writers::CheckedEpwWrite passed = export_writers::write_checked_epw(out, data, true);
    EXPECT_TRUE(passed.replaced);
    EXPECT_EQ(passed.check.message, u"OK"_s);
    EXPECT_EQ(epw_io::parse(out).n_rows, 48);
}

// A file that differs from its dataset is caught by the first step that sees it.
TEST_F(ExportWriters, RoundtripNamesWhatChangedInTheFile) {
    const struct {
        const char* what;
        std::function<void(const QString&)> tamper;
        const char* message;
    } cases[] = {
        {"header", [](const QString& p) { replace_line(p, 4, [](QStringList& c) { c[1] = u"Yes"_s; }); },
         "EPW 表头在往返后发生变化"},
        {"flags", [](const QString& p) { replace_line(p, 10, [](QStringList& c) { c[5] = u"*"_s; }); },
         "数据来源与不确定度标志在往返后发生变化"},
        {"minute", [](const QString& p) { replace_line(p, 10, [](QStringList& c) { c[4] = u"30"_s; }); },
         "时间字段 minute 在往返后发生变化"},
        {"value", [](const QString& p) { replace_line(p, 10, [](QStringList& c) { c[8] = QString::number(c[8].toInt() + 1); }); },
         "变量 rh 误差过大（最大差 1.000）"},
        {"decimal", [](const QString& p) { replace_line(p, 10, [](QStringList& c) { c[6] = QString::number(c[6].toDouble() + 0.1, 'f', 1); }); },
         "变量 drybulb 误差过大（最大差 0.100）"},
        {"records",
         [](const QString& p) {
             QByteArray bytes = test::read_file(p);
             bytes.chop(1);
             bytes.truncate(bytes.lastIndexOf('\n') + 1);
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(bytes);
         },
         "行数不一致：47 vs 48"},
    };
    const EPWData data = two_days();
    for (const auto& c : cases) {
        const QString out = path(u"out.epw"_s);
        epw_io::write(out, data);
        c.tamper(out);
        const auto check = export_writers::verify_epw_roundtrip(out, data);
        EXPECT_FALSE(check.passed) << c.what;
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.what;
    }

    const auto missing = export_writers::verify_epw_roundtrip(path(u"none.epw"_s), data);
    EXPECT_FALSE(missing.passed);
    EXPECT_TRUE(missing.message.startsWith(u"重解析失败："_s)) << missing.message.toStdString();
    EXPECT_GT(missing.message.size(), 6);
}

TEST_F(ExportWriters, HourlyCsvStampsTheRecordsYearsWithFullPrecision) {
    EPWData data = two_days();
    data.get("drybulb")[1] = 21.237;
    data.get("rh")[1] = 55.3;
    data.get("dewpoint")[2] = std::numeric_limits<double>::quiet_NaN();
    data.get("glob_horiz_rad")[2] = 9999.0;
    const QString out = path(u"epw_hourly.csv"_s);
    export_writers::write_hourly_csv(out, data);
    const QStringList lines = csv_lines(out);
    ASSERT_EQ(lines.size(), 49);
    EXPECT_TRUE(lines[0].startsWith(u",drybulb,dewpoint,rh,"_s));
    EXPECT_TRUE(lines[0].endsWith(u",liq_precip_rate,year,month,day,hour"_s));
    EXPECT_EQ(lines[0].split(u',').size(), 34);

    const QStringList second = lines[2].split(u',');
    EXPECT_EQ(second[0], u"2001-06-01 01:00:00"_s);  // hour 2 covers 01:00 to 02:00
    EXPECT_EQ(second[1], u"21.237"_s);
    EXPECT_EQ(second[3], u"55.3"_s);
    EXPECT_EQ(second.mid(30), (QStringList{u"2001"_s, u"6"_s, u"1"_s, u"2"_s}));
    const QStringList third = lines[3].split(u',');
    EXPECT_EQ(third[2], QString());  // a NaN stays empty
    EXPECT_EQ(third[8], u"9999.0"_s);
    EXPECT_EQ(lines[48].split(u',')[0], u"2001-06-02 23:00:00"_s);

    // Records of one actual year are stamped in it, 29 February included; a typical year, whose
    // source years change, on the canonical calendar: 2000 with a 29 February, else 2001.
    const EPWData leap = epw_io::parse(EpwBuilder::days(QDate(2012, 2, 28), 2).write(dir, u"leap.epw"_s));
    export_writers::write_hourly_csv(out, leap);
    const QStringList leap_lines = csv_lines(out);
    EXPECT_TRUE(leap_lines[1].startsWith(u"2012-02-28 00:00:00,"_s));
    EXPECT_TRUE(leap_lines[48].startsWith(u"2012-02-29 23:00:00,"_s));
    EXPECT_TRUE(leap_lines[48].endsWith(u",2012,2,29,24"_s));
    const EPWData typical = epw_io::parse(EpwBuilder::days(QDate(2012, 2, 28), 2)
                                              .edit([](int record, QStringList& cells) {
                                                  cells[0] = QString::number(record <= 24 ? 1990 : 1995);
                                              })
                                              .write(dir, u"typical.epw"_s));
    export_writers::write_hourly_csv(out, typical);
    EXPECT_TRUE(csv_lines(out)[1].startsWith(u"2000-02-28 00:00:00,"_s));
    EXPECT_TRUE(csv_lines(out)[48].startsWith(u"2000-02-29 23:00:00,"_s));
    EXPECT_TRUE(csv_lines(out)[48].endsWith(u",1995,2,29,24"_s));
}

TEST_F(ExportWriters, HourlyCsvRefusesInvalidTimesAndKeepsTheOldFile) {
    const QString out = path(u"epw_hourly.csv"_s);
    test::write_file(dir, u"epw_hourly.csv"_s, QByteArray("old"));
    EPWData data = two_days();
    data.hour[4] = 25;
    const QString message = test::message_of<ValueError>([&] { export_writers::write_hourly_csv(out, data); });
    EXPECT_TRUE(message.startsWith(u"EPW记录5的时间“"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"25时"_s));
    EXPECT_EQ(test::read_file(out), QByteArray("old"));
}

TEST_F(ExportWriters, SummaryCsv) {
    EPWData data = two_days();
    data.set(u"drybulb", 20.0);
    data.get("drybulb")[5] = 32.0;
    const QString out = path(u"epw_summary.csv"_s);
    export_writers::write_summary_csv(out, data);
    QStringList lines = csv_lines(out);
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], u"变量,年均,最小,最大"_s);
    EXPECT_EQ(lines[1], u"drybulb,20.250,20.000,32.000"_s);
    const QStringList fields{u"drybulb"_s, u"dewpoint"_s, u"rh"_s, u"pressure"_s, u"wind_speed"_s, u"glob_horiz_rad"_s};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(lines[1 + i].startsWith(fields[i] + u','));
    EXPECT_EQ(lines[7], QString());
    EXPECT_EQ(lines[8], u"月,干球均值,干球最小,干球最大"_s);
    EXPECT_EQ(lines[9], u"1,nan,nan,nan"_s);
    EXPECT_EQ(lines[14], u"6,20.25,20.00,32.00"_s);
    EXPECT_EQ(lines[20], u"12,nan,nan,nan"_s);

    // No valid dry bulb at all: every dry-bulb cell reads "nan", every row is still there.
    data.set(u"drybulb", 99.9);
    export_writers::write_summary_csv(out, data);
    lines = csv_lines(out);
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[1], u"drybulb,nan,nan,nan"_s);
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(lines[8 + m], u"%1,nan,nan,nan"_s.arg(m));
}

TEST_F(ExportWriters, AllVariablesCsvOfAYear) {
    EPWData data = epw_io::parse(EpwBuilder::common_year().write(dir, u"year.epw"_s));
    data.get("aerosol")[0] = 0.999;
    data.get("rh")[0] = 55.5;
    const QString out = path(u"epw_all_variables.csv"_s);
    RecordingSink sink;
    const export_writers::TableSize size = export_writers::write_all_variables_csv(out, data, &sink);
    EXPECT_EQ(size.columns, 34);
    EXPECT_EQ(size.rows, 8760);

    const QStringList lines = csv_lines(out);
    ASSERT_EQ(lines.size(), 8761);
    EXPECT_EQ(lines[0], export_writers::hourly_headers().join(u','));
    const QStringList first = lines[1].split(u',');
    EXPECT_EQ(first.mid(0, 5), (QStringList{u"2001"_s, u"1"_s, u"1"_s, u"1"_s, u"0"_s}));
    EXPECT_EQ(first[5 + 2], u"55.5"_s);
    EXPECT_EQ(first[5 + 23], u"0.9990"_s);
    EXPECT_TRUE(lines[8760].startsWith(u"2001,12,31,24,0,"_s));

    // Every 256 records, between the opening and the closing report.
    ASSERT_EQ(sink.reports.size(), 2u + 35u);
    EXPECT_EQ(sink.reports[0], (std::pair{3, std::string("正在创建完整逐时CSV…")}));
    EXPECT_EQ(sink.reports[1], (std::pair{5, std::string("正在写入逐时CSV：0 / 8,760 行")}));
    EXPECT_EQ(sink.reports[2], (std::pair{7, std::string("正在写入逐时CSV：256 / 8,760 行")}));
    EXPECT_EQ(sink.reports[35], (std::pair{94, std::string("正在写入逐时CSV：8,704 / 8,760 行")}));
    EXPECT_EQ(sink.reports.back(), (std::pair{100, std::string("完整逐时CSV写入完成。")}));
}

TEST_F(ExportWriters, CancelledAllVariablesCsvWritesNothing) {
    const EPWData data = epw_io::parse(EpwBuilder::days(QDate(2001, 1, 1), 30).write(dir, u"month.epw"_s));
    const QString out = path(u"epw_all_variables.csv"_s);
    RecordingSink sink(2);
    EXPECT_THROW(export_writers::write_all_variables_csv(out, data, &sink), TaskCancelled);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"month.epw"_s});
}

}  // namespace
}  // namespace tavoline
