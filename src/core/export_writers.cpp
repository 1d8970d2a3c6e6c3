/*
 * Writes a dataset as an EPW file or as CSV tables, and words the notes that tell how an EPW
 * export went. The EPW goes to a part file first; when asked for, that file is parsed again and
 * compared with the dataset, and only then does it replace the target. The comparison tells
 * rounding and substituted missing codes, which are counted and accepted, from any other
 * difference, which stops the export. The CSV tables are gathered row by row in a writer and saved
 * at the end, with no reading back.
 */
#include "core/export_writers.h"

#include "core/csv_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/progress.h"
#include "core/stats.h"
#include "core/text_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::export_writers {
namespace {

using epw_io::FieldFormat;
using epw_io::FIELDS;
using epw_io::N_DATA;

// These names are passed to EPWData::get_time, which raises KeyError for a name it does not know.
constexpr std::array<std::string_view, 5> TIME_COLUMNS{"year", "month", "day", "hour", "minute"};

// The largest difference that rounding a value to `decimals` gives, with a little room for
// the binary representation. Anything beyond is a wrong file.
double rounding_allowance(int decimals) { return 0.5 * std::pow(10.0, -decimals) * (1.0 + 1e-9) + 1e-12; }

// The length is passed along because a string_view need not end in a null character.
QString latin1(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// Uses the decimals of the field's format alone, so a cell whose source carried more can look
// shorter here than in the written file.
QString format_value(FieldFormat format, double value) {
    return text_format::q(epw_io::cell_text(value, epw_io::decimals(format)));
}

// How one field read back: every value as meant, some rounded within the decimals written
// for them, or something else (a wrong file).
struct FieldComparison {
    // Its field name is filled in even when nothing was rounded; `count` tells whether it matters.
    RoundedField rounded;
    std::int64_t missing_codes = 0;
    double beyond = 0.0;        // the largest difference beyond rounding, 0 when none
    Eigen::Index unmatched = -1;  // the first record where a number and a non-number meet
};

// Sorts each record's pair of values into equal, missing code, unmatched, negligible, rounded or
// beyond. The order of the tests matters, since the later ones subtract and need two finite
// numbers. Both datasets must have the same number of records: `back` is read at the indices of
// `data`.
FieldComparison compare_field(const EPWData& data, const EPWData& back, int k) {
    FieldComparison result;
    result.rounded.field = epw_io::field_name(k);
    const epw_io::FieldValues meant = data.field(k);
    const epw_io::FieldValues read = back.field(k);
    const double missing_code = FIELDS[std::size_t(k)].fill_value();
    for (Eigen::Index i = 0; i < meant.size(); ++i) {
        const double a = meant[i];
        const double b = read[i];
        if (a == b) continue;
        // The writer puts the field's missing code in place of a value that is not finite. This
        // has to come before the next test, which would report the pair as a mismatch.
        if (!std::isfinite(a) && b == missing_code) {
            ++result.missing_codes;
            continue;
        }
        if (!std::isfinite(a) || !std::isfinite(b)) {
            if (result.unmatched < 0) result.unmatched = i;
            continue;
        }
        const double difference = std::abs(a - b);
        // Asked for record by record, because a cell whose source text carried more decimals is
        // written with more than its neighbours.
        const int decimals = epw_io::written_decimals(data, i, k);
        if (epw_io::negligible(difference, a, decimals)) continue;
        // A computed 1/3 written with 8 decimals reads back as 0.33333333. The difference of about
        // 3.3e-9 is not negligible but lies within the allowance of about 5e-9, so it counts as
        // rounded.
        if (difference <= rounding_allowance(decimals)) {
            ++result.rounded.count;
            result.rounded.largest = std::max(result.rounded.largest, difference);
        } else {
            // Keeps the whole difference, not just the part above the allowance.
            result.beyond = std::max(result.beyond, difference);
        }
    }
    return result;
}

QString stat_cell(double value, int decimals) { return text_format::qfixed(value, decimals); }

}  // namespace

// Built once on the first call and shared afterwards. The order, five time columns and then the
// field table, must match the cells that write_all_variables_csv puts in a row.
const QStringList& hourly_headers() {
    static const QStringList headers = [] {
        QStringList names{u"年"_s, u"月"_s, u"日"_s, u"时"_s, u"分钟"_s};
        for (const auto& field : FIELDS) names << latin1(field.name);
        return names;
    }();
    return headers;
}

QString formatted_epw_value(QAnyStringView field, double value) {
    return format_value(FIELDS[std::size_t(epw_io::require_field_index(field))].format, value);
}

QString rounding_text(const std::vector<RoundedField>& rounded) {
    QStringList parts;
    for (const RoundedField& f : rounded)
        parts << u"%1 %2 个（最大差 %3）"_s.arg(f.field, text_format::qgrouped(f.count),
                                                text_format::q(text_format::format_g(f.largest, 3)));
    return parts.join(u"、"_s);
}

QString rounding_statement(const std::vector<RoundedField>& rounded) {
    qsizetype total = 0;
    for (const RoundedField& f : rounded) total += f.count;
    if (total == 0) return {};
    // The joined list goes in last, because a further arg() would also replace any place marker
    // inside text already inserted.
    return u"%1 个数值按最多 %2 位小数舍入写出：%3"_s.arg(text_format::qgrouped(total))
        .arg(epw_io::MAX_WRITTEN_DECIMALS)
        .arg(rounding_text(rounded));
}

// Returns at the first difference found, going from the record count through header, flags and
// times to the fields. Rounded values and missing codes do not fail the check; they are gathered
// over all fields for the caller to report.
RoundtripCheck verify_epw_roundtrip(const QString& path, const EPWData& data) {
    EPWData back;
    try {
        back = epw_io::parse(path);
    } catch (const TavolineError& error) {
        return {false, u"重解析失败："_s + error.message(), {}};
    } catch (const std::exception& error) {
        // Other exceptions, such as a failed allocation, become a failed check too, so the caller
        // still gets a result.
        return {false, u"重解析失败："_s + QString::fromLocal8Bit(error.what()), {}};
    }
    // Must precede the field comparison, which uses one record index for both datasets.
    if (back.n_rows != data.n_rows)
        return {false, u"行数不一致：%1 vs %2"_s.arg(back.n_rows).arg(data.n_rows), {}};
    for (const HeaderKey& key : HEADER_KEYS) {
        // A line the dataset lacks is written as the writer's default: nothing to compare.
        const std::optional<QString>& own = data.header_raw.*key.line;
        if (own && back.header_raw.*key.line != own) return {false, u"EPW 表头在往返后发生变化"_s, {}};
    }
    if (back.flags != data.flags) return {false, u"数据来源与不确定度标志在往返后发生变化"_s, {}};
    for (std::string_view name : TIME_COLUMNS) {
        const QString column = latin1(name);
        const IntColumn& own = data.get_time(column);
        const IntColumn& read = back.get_time(column);
        // The sizes are compared first because Eigen's element-wise comparison needs arrays of
        // equal length.
        if (own.size() != read.size() || (own != read).any())
            return {false, u"时间字段 %1 在往返后发生变化"_s.arg(column), {}};
    }
    // A new dataset's matrix is 0 x 0 and has no field column to view, so the loop below is not
    // entered.
    if (data.n_rows == 0) return {true, u"OK"_s, {}};
    RoundtripCheck check{true, u"OK"_s, {}};
    for (int k = 0; k < N_DATA; ++k) {
        const FieldComparison c = compare_field(data, back, k);
        if (c.unmatched >= 0)
            return {false, u"变量 %1 第 %2 条记录往返后数值与非数值不一致"_s.arg(epw_io::field_name(k)).arg(c.unmatched + 1), {}};
        if (c.beyond > 0.0)
            return {false, u"变量 %1 误差过大（最大差 %2）"_s.arg(epw_io::field_name(k), stat_cell(c.beyond, 3)), {}};
        check.missing_codes += c.missing_codes;
        if (c.rounded.count > 0) check.rounded.push_back(c.rounded);
    }
    if (!check.rounded.empty()) check.message = rounding_statement(check.rounded);
    return check;
}

CheckedEpwWrite write_checked_epw(const QString& target, const EPWData& data, bool verify, ProgressSink* progress) {
    file_io::PartFile part(target);
    CheckedEpwWrite result;
    result.written = epw_io::write(part.path(), data, std::nullopt, progress);
    if (verify) {
        progress::report(progress, 62, u"EPW写入完成，正在执行往返校验…"_s);
        // Reads the part file, since the target still holds its earlier content at this point.
        result.check = verify_epw_roundtrip(part.path(), data);
        // Says that the check was run, not that it passed.
        result.verified = true;
        if (result.check.failed()) return result;  // the part file goes, the target stays
    }
    // The check takes no `progress`, so a cancellation requested while it ran is noticed here,
    // before the target is replaced.
    progress::check_cancelled(progress);
    result.replace_note = part.commit(progress);
    result.replaced = true;
    return result;
}

// Meant for an export that went through; a failed check is worded by check_failure_text.
QString check_note(bool verified, const std::vector<RoundedField>& rounded) {
    if (!verified) return u"（未执行往返校验）"_s;
    if (rounded.empty()) return u"（往返校验通过）"_s;
    return u"（往返校验通过；"_s + rounding_statement(rounded) + u"）"_s;
}

QString missing_codes_note(std::int64_t count) {
    if (count == 0) return {};
    return u"%1 个非有限数值已按字段的缺失值代码写出"_s.arg(text_format::qgrouped(count));
}

QString check_failure_text(const QString& reason, const QString& target) {
    return u"EPW往返校验未通过："_s + reason + u"\n未导出；现有目标文件保持不变：\n"_s + target;
}

void write_hourly_csv(const QString& path, const EPWData& data) {
    const EPWFrame frame = data.to_dataframe();
    csv_io::Writer csv;
    // The blank first name stands over the timestamps, which column_names() does not include: 1 +
    // 33 cells in a row.
    QStringList header{QString()};
    header << EPWFrame::column_names();
    csv.add_row(header);
    QStringList row;
    for (Eigen::Index i = 0; i < frame.size(); ++i) {
        row.clear();
        row << frame.index[std::size_t(i)].iso_text();
        for (int k = 0; k < N_DATA; ++k) {
            // A value that is no number stays empty: "nan" would read back as text.
            const double v = frame.fields(i, k);
            row << (std::isfinite(v) ? text_format::q(text_format::py_repr(v)) : QString());
        }
        row << QString::number(frame.year[i]) << QString::number(frame.month[i]) << QString::number(frame.day[i])
            << QString::number(frame.hour[i]);
        csv.add_row(row);
    }
    csv.save(path);
}

void write_summary_csv(const QString& path, const EPWData& data) {
    csv_io::Writer csv;
    csv.add_row({u"变量"_s, u"年均"_s, u"最小"_s, u"最大"_s});
    for (const char* field : {"drybulb", "dewpoint", "rh", "pressure", "wind_speed", "glob_horiz_rad"}) {
        const AnnualStats s = stats::annual_stats(data, QLatin1StringView(field));
        csv.add_row({QString::fromLatin1(field), stat_cell(s.mean, 3), stat_cell(s.min, 3), stat_cell(s.max, 3)});
    }
    csv.add_empty_row();
    csv.add_row({u"月"_s, u"干球均值"_s, u"干球最小"_s, u"干球最大"_s});
    // The value columns 0, 1 and 2 are written under the mean, minimum and maximum headings.
    const ProfileTable monthly = stats::monthly_profile(data, u"drybulb");
    for (std::size_t m = 0; m < monthly.index.size(); ++m) {
        const auto r = Eigen::Index(m);
        // The month comes from the profile's index, not from the row's position.
        csv.add_row({QString::number(monthly.index[m]), stat_cell(monthly.values(r, 0), 2),
                     stat_cell(monthly.values(r, 1), 2), stat_cell(monthly.values(r, 2), 2)});
    }
    csv.save(path);
}

TableSize write_all_variables_csv(const QString& path, const EPWData& data, ProgressSink* progress) {
    progress::report(progress, 3, u"正在创建完整逐时CSV…"_s);
    const Eigen::Index n = data.n_rows;
    csv_io::Writer csv;
    csv.add_row(hourly_headers());
    QStringList row;
    const QString total = text_format::qgrouped(n);
    for (Eigen::Index k = 0; k < n; ++k) {
        if (k % PROGRESS_EVERY == 0) {
            // Multiplies before dividing, as k / n alone would be 0 in integers. Record 4380 of
            // 8760 would give 5 + 394200 / 8760 = 50; the loop stays below 95 and leaves the rest
            // for saving.
            progress::report(progress, int(5 + 90 * k / std::max<Eigen::Index>(1, n)),
                             u"正在写入逐时CSV：%1 / %2 行"_s.arg(text_format::qgrouped(k), total));
        }
        row.clear();
        row << QString::number(data.year[k]) << QString::number(data.month[k]) << QString::number(data.day[k])
            << QString::number(data.hour[k]) << QString::number(data.minute[k]);
        for (int f = 0; f < N_DATA; ++f)
            row << text_format::q(epw_io::cell_text(data.data(k, f), epw_io::written_decimals(data, k, f)));
        csv.add_row(row);
    }
    csv.save(path, {.progress = progress});
    progress::report(progress, 100, u"完整逐时CSV写入完成。"_s);
    // The row count leaves out the header row.
    return {int(hourly_headers().size()), n};
}

}  // namespace tavoline::export_writers
