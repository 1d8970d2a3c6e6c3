/*
 * Works out which records an edit touches and words the outcome for the user, leaving the datasets
 * it reads unchanged. Masks with one flag per record link the steps: present and compare narrow a
 * base mask, value_changes keeps the flags whose value would differ, and the validation, listing
 * and CSV functions walk a mask in record order. Record indices are 0-based in the code and
 * printed from 1. For a reset, source_mismatch tests whether two datasets line up by record, while
 * foreign_source_question describes how they differ and leaves the decision to the user.
 */
#include "tabs/editor/editor_edits.h"

#include "core/csv_io.h"
#include "core/text_format.h"
#include "core/time_model.h"
#include "tabs/editor/editor_shared.h"

#include <QFileInfo>

#include <cmath>

namespace tavoline::editor_edits {

BoolMask present(const EPWData& dataset, const QString& field, const BoolMask& base) {
    return base && !epw_io::missing_mask(field, dataset.get(field));
}

BoolMask compare(const Eigen::Ref<const Eigen::ArrayXd>& values, Comparison op, double threshold,
                 const BoolMask& base) {
    // Starts all false, so a record outside base stays false whatever its value. base is read at
    // each index of values and must be at least as long.
    BoolMask hits = BoolMask::Constant(values.size(), false);
    for (Eigen::Index i = 0; i < values.size(); ++i) {
        if (!base(i)) continue;
        const double v = values(i);
        switch (op) {
        // A NaN value fails this and the other three ordered comparisons, so it is not flagged by
        // them.
        case Comparison::greater: hits(i) = v > threshold; break;
        case Comparison::greater_equal: hits(i) = v >= threshold; break;
        case Comparison::less: hits(i) = v < threshold; break;
        case Comparison::less_equal: hits(i) = v <= threshold; break;
        case Comparison::equal: hits(i) = close(v, threshold); break;
        }
    }
    return hits;
}

std::vector<std::int64_t> indices(const BoolMask& flags) {
    std::vector<std::int64_t> found;
    for (Eigen::Index i = 0; i < flags.size(); ++i) {
        if (flags(i)) found.push_back(i);
    }
    return found;
}

Eigen::ArrayXd values_at(const Eigen::Ref<const Eigen::ArrayXd>& column, const BoolMask& flags) {
    // Sized by the number of set flags, which k reaches exactly at the end. Column 5, 6, 7 with
    // flags 1, 0, 1 gives 5, 7; entry k belongs to the record at entry k of indices for the same
    // flags.
    Eigen::ArrayXd picked(flags.count());
    Eigen::Index k = 0;
    for (Eigen::Index i = 0; i < flags.size(); ++i) {
        if (flags(i)) picked(k++) = column(i);
    }
    return picked;
}

BoolMask value_changes(const Eigen::Ref<const Eigen::ArrayXd>& current,
                       const Eigen::Ref<const Eigen::ArrayXd>& candidate, const BoolMask& flags) {
    // NaN never equals NaN, so without the second term an untouched NaN would count as a change.
    // The comparison is exact, unlike the equal case of compare: even a tiny difference is a
    // change.
    const BoolMask same = current == candidate || (current.isNaN() && candidate.isNaN());
    return flags && !same;
}

QString unchanged_hint() { return QStringLiteral("没有数值发生变化，数据与变更记录均未改动"); }

QStringList candidate_failures(const QString& field, const Eigen::Ref<const Eigen::ArrayXd>& candidate,
                               const BoolMask& flags, int limit) {
    QStringList failures;
    // The limit sits in the loop condition, so validation stops once enough failures are found. A
    // full list therefore does not tell how many records fail, and a limit of 0 returns an empty
    // list without checking anything.
    for (Eigen::Index i = 0; i < flags.size() && failures.size() < limit; ++i) {
        if (!flags(i)) continue;
        const editor_shared::Verdict verdict = editor_shared::validate_editor_value(field, candidate(i));
        if (!verdict.ok) failures << QStringLiteral("EPW记录%1：%2").arg(i + 1).arg(verdict.reason);
    }
    return failures;
}

QString record_list(const EPWData& dataset, const BoolMask& flags, int limit) {
    QStringList listed;
    const TimeColumns time = dataset.time_columns();
    // Decided over the whole dataset, not just the flagged records, so the dates keep one form
    // whichever records are listed.
    const bool with_year = time_model::spans_years(time);
    for (Eigen::Index r = 0; r < flags.size() && listed.size() < limit; ++r) {
        if (!flags(r)) continue;
        listed << QStringLiteral("EPW记录%1（%2）")
                      .arg(r + 1)
                      .arg(time_model::format_record(time, r, QStringLiteral("interval"), false, with_year));
    }
    QString text = listed.join(u"、");
    // The total is added only when the list was cut: 12 flags with a limit of 10 list ten records
    // and end in " 等共 12 条", while exactly 10 flags get no suffix.
    if (flags.count() > listed.size()) text += QStringLiteral(" 等共 %1 条").arg(flags.count());
    return text;
}

QStringList field_names(const std::vector<int>& fields) {
    QStringList names;
    for (const int field : fields) names << epw_io::field_name(field);
    return names;
}

QString joined_labels(const QStringList& fields) {
    QStringList labels;
    for (const QString& field : fields) labels << editor_shared::label(field);
    return labels.join(u"、");
}

QByteArray editor_csv(const EPWData& dataset, const QString& field, const BoolMask& flags) {
    csv_io::Writer writer;
    // Where the records run across a year end, a date alone could be any of their years.
    const bool with_year = time_model::spans_years(dataset.time_columns());
    QStringList head{QStringLiteral("月"), QStringLiteral("日"), QStringLiteral("时"), editor_shared::label(field)};
    // The year goes in front here and in each row below under the same condition; changing one
    // alone would shift the columns against their titles.
    if (with_year) head.prepend(QStringLiteral("年"));
    writer.add_row(head);
    const ConstFieldView values = dataset.get(field);
    for (Eigen::Index i = 0; i < flags.size(); ++i) {
        if (!flags(i)) continue;
        // Values are written with two decimals, so the file can hold less precision than the
        // dataset. With no flag set, the header row is the whole content.
        QStringList row{QString::number(dataset.month(i)), QString::number(dataset.day(i)), QString::number(dataset.hour(i)),
                        text_format::qfixed(values(i), 2)};
        if (with_year) row.prepend(QString::number(dataset.year(i)));
        writer.add_row(row);
    }
    return writer.bytes();
}

QString edited_epw_name(const EPWData& dataset) {
    if (dataset.source_file.isEmpty()) return QStringLiteral("edited.epw");
    // Drops the folder and only the last suffix: "site.v2.epw" becomes "site.v2_edited.epw".
    return QFileInfo(dataset.source_file).completeBaseName() + QStringLiteral("_edited.epw");
}

QString source_mismatch(const EPWData& working, const EPWData& source) {
    // Must come before the loop, which reads source at every index of working.
    if (source.n_rows != working.n_rows) {
        return QStringLiteral("源文件有 %1 条记录，当前工作数据有 %2 条，无法按记录重置。")
            .arg(text_format::qgrouped(source.n_rows), text_format::qgrouped(working.n_rows));
    }
    for (Eigen::Index i = 0; i < working.n_rows; ++i) {
        // Years are not compared, so a source with the same calendar but other years still
        // matches.
        if (source.month(i) != working.month(i) || source.day(i) != working.day(i) || source.hour(i) != working.hour(i)) {
            return QStringLiteral("源文件第 %1 条记录的月、日、时与当前工作数据不一致，无法按记录重置。").arg(i + 1);
        }
    }
    return {};
}

namespace {

// "Chicago Ohare Intl Ap（725300）", or "未记录站点".
QString station_text(const std::optional<Location>& location) {
    if (!location) return QStringLiteral("未记录站点");
    const QString city = location->city.trimmed().isEmpty() ? QStringLiteral("未命名站点") : location->city.trimmed();
    // A blank city still shows its number, as in "未命名站点（725300）". Both texts go in through one arg
    // call, so a "%2" inside the city name is not taken for a placeholder.
    return location->wmo.trimmed().isEmpty() ? city : QStringLiteral("%1（%2）").arg(city, location->wmo.trimmed());
}

QString coordinates_text(const Location& l) {
    return QStringLiteral("%1, %2").arg(text_format::qfixed(l.latitude, 2), text_format::qfixed(l.longitude, 2));
}

}  // namespace

QString foreign_source_question(const EPWData& working, const EPWData& source, const QString& origin,
                                const QString& read, const MatrixChange& change) {
    QStringList lines;
    lines << (origin.isEmpty() ? QStringLiteral("当前数据未记录来源文件的 SHA-256，无法确认该文件就是数据的来源。")
                               : QStringLiteral("源文件已不是当前数据读取时的文件（SHA-256 %1… → %2…）。")
                                     .arg(origin.left(12), read.left(12)));
    const Location none;
    // value_or returns a copy, which the const reference keeps alive to the end of the function. A
    // dataset without a location takes part with the default coordinates of Location.
    const Location& here = working.location.value_or(none);
    const Location& there = source.location.value_or(none);
    if (station_text(working.location) != station_text(source.location))
        lines << QStringLiteral("• 站点：%1 → %2").arg(station_text(working.location), station_text(source.location));
    // Compares the texts as shown, so a line never reads the same on both sides: latitudes 41.981
    // and 41.984 both print as 41.98 and count as equal.
    if (coordinates_text(here) != coordinates_text(there))
        lines << QStringLiteral("• 经纬度：%1 → %2").arg(coordinates_text(here), coordinates_text(there));
    lines << (change.records.empty() ? QStringLiteral("• 逐时数据与当前数据相同")
                                     : QStringLiteral("• 将改变 %1 条记录的 %2 个字段")
                                           .arg(text_format::qgrouped(std::int64_t(change.records.size())))
                                           .arg(change.fields.size()));
    lines << QString() << QStringLiteral("重置只替换逐时数据，站点信息与表头不变。是否仍用该文件重置？");
    return lines.join(u'\n');
}

}  // namespace tavoline::editor_edits
