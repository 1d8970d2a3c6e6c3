// Files whose year column a user numbered wrongly: the years run back, repeat or skip one, or a
// year holds a 29 February it does not have. Each fault is told when the file opens, and the
// annual figures are those of the records themselves, per year where the years are complete and
// distinct, over the records as one sample (and said to be) where they are not.

#include "core/design_conditions.h"
#include "core/epw_io.h"

#include "support/epw_builder.h"
#include "support/repeated_years.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
namespace dc = design_conditions;

struct Part {
    const char* source;
    int year;
    bool feb29 = false;
};

struct YearFaultCase {
    const char* name;
    std::vector<Part> parts;
    QStringList notices;
    QString note;  // what the annual figures say they are
};

void PrintTo(const YearFaultCase& c, std::ostream* os) { *os << c.name; }

// The figures counted from the file's text: its records are whole days of 24 hours in order and
// each part a year, so a day is 24 lines and a year's figure the mean over the parts. Radiation
// counts the records the shortwave screening admits (`ghi_valid`), whatever their years.
struct Counted {
    double hdd = 0, cdd = 0, cdd10 = 0, ghi_wh = 0;
    std::array<double, 12> monthly_hdd{};
    std::int64_t days = 0;
};

Counted count_from_text(const QString& path, int parts, const BoolMask& ghi_valid) {
    QStringList lines = QString::fromUtf8(test::read_file(path)).split(u'\n').mid(8);
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    Counted c;
    for (qsizetype first = 0; first + 24 <= lines.size(); first += 24) {
        double sum = 0;
        int month = 0;
        for (qsizetype i = first; i < first + 24; ++i) {
            const QStringList cells = lines[i].split(u',');
            month = cells[1].toInt();
            sum += cells[6].toDouble();
            if (ghi_valid[i]) c.ghi_wh += cells[13].toDouble();
        }
        const double mean = sum / 24.0;
        c.hdd += std::max(18.3 - mean, 0.0);
        c.cdd += std::max(mean - 18.3, 0.0);
        c.cdd10 += std::max(mean - 10.0, 0.0);
        c.monthly_hdd[std::size_t(month - 1)] += std::max(18.3 - mean, 0.0);
        ++c.days;
    }
    c.hdd /= parts;
    c.cdd /= parts;
    c.cdd10 /= parts;
    c.ghi_wh /= parts;
    for (double& m : c.monthly_hdd) m /= parts;
    return c;
}

class YearFaults : public ::testing::TestWithParam<YearFaultCase> {};

TEST_P(YearFaults, AreToldAtOpenAndTheFiguresAreThoseOfTheRecords) {
    const YearFaultCase& c = GetParam();
    std::vector<test::YearPart> parts;
    for (const Part& p : c.parts) {
        const auto source = test::test_data_file(QString::fromLatin1(p.source));
        if (!source) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or " << p.source << " missing";
        parts.push_back({*source, p.year, p.feb29});
    }
    QTemporaryDir dir;
    const QString path = test::write_years(dir, parts);
    const auto data = std::make_shared<const EPWData>(epw_io::parse(path));

    QStringList notices;
    for (const epw_io::CoverageIssue& issue : epw_io::coverage_issues(*data))
        if (issue.kind == epw_io::CoverageKind::years) notices << issue.text;
    EXPECT_EQ(notices, c.notices);

    const Counted expected = count_from_text(path, int(c.parts.size()), dc::radiation_series(*data).valid);
    const DesignResult design = dc::compute_design(data);
    const auto near = [](double value, double want, const char* what) {
        EXPECT_NEAR(value, want, 1e-6 * std::max(1.0, std::abs(want))) << what;
    };
    near(design.value("HDD_18.3"), expected.hdd, "HDD 18.3");
    near(design.value("CDD_18.3"), expected.cdd, "CDD 18.3");
    near(design.value("CDD_10.0"), expected.cdd10, "CDD 10");
    near(design.value("GHI_sum"), expected.ghi_wh, "GHI");
    const DegreeDayResult dd = dc::degree_days(data, 18.3);
    for (std::size_t m = 0; m < 12; ++m) near(dd.monthly_hdd[m], expected.monthly_hdd[m], "monthly HDD");

    const QString days = QString::number(expected.days / std::int64_t(c.parts.size()));
    const QString summary = dc::quality_summary_text(&design);
    EXPECT_TRUE(summary.endsWith(u"度日有效 %1/%1 天"_s.arg(days) + c.note)) << summary.toStdString();
    EXPECT_EQ(dc::annual_radiation_text(design.to_json()),
              dc::format_value(expected.ghi_wh / 1000.0, 0, u"kWh/m²"_s) + c.note);
}

const QString SAMPLE_OF_CYCLES = u"各页的年度值不按年份分年，而把记录作为一个样本：按先后顺序每跨一次年末计一个年周期"_s;

INSTANTIATE_TEST_SUITE_P(
    Files, YearFaults,
    ::testing::Values(
        YearFaultCase{"InOrder", {{"chicago.epw", 2001}, {"tokyo.epw", 2002}}, {}, u"（2个完整自然年的年均）"_s},
        YearFaultCase{"Reversed",
                      {{"tokyo.epw", 2002}, {"chicago.epw", 2001}},
                      {u"年份倒退：EPW记录8761起为2001年，在2002年之后"_s},
                      u"（2个完整自然年的年均）"_s},
        YearFaultCase{"Repeated",
                      {{"chicago.epw", 2001}, {"tokyo.epw", 2001}},
                      {u"2001年重复：EPW记录8761起再次为2001年"_s, SAMPLE_OF_CYCLES},
                      u"（记录作为一个样本：2个完整年周期的年均）"_s},
        YearFaultCase{"AYearMissing",
                      {{"chicago.epw", 2001}, {"tokyo.epw", 2003}},
                      {u"缺少2002年：2001年之后接着是2003年（EPW记录8761起）"_s},
                      u"（2个完整自然年的年均）"_s},
        YearFaultCase{"Feb29InACommonYear",
                      {{"chicago.epw", 2001, true}},
                      {u"2001年不是闰年，却有24条记录的日期为2月29日（首条为EPW记录1417）"_s,
                       u"各页的年度值把这些记录作为一个样本，按其月日分日，不当作一个自然年"_s},
                      u"（记录作为一个样本）"_s}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavoline
