/*
 * Builds the sections of a comfort report from a frozen snapshot and writes them as CSV, or hands
 * them to the workbook, HTML and PDF writers. report_content is the common source: each format
 * gets the same metadata, scenario, point and period tables, with the hourly rows produced one at
 * a time on request. run_export_job picks the writer, lets it fill a part file and commits that
 * file at the end. The snapshot must hold a result and EPW data, because the section builders
 * dereference both without a test.
 */
#include "tabs/comfort/comfort_export_jobs.h"

#include "tabs/comfort/comfort_result_rows.h"

#include "core/app_info.h"
#include "core/csv_io.h"
#include "core/errors.h"
#include "core/json_members.h"
#include "core/file_io.h"
#include "core/provenance.h"
#include "core/text_format.h"
#include "core/time_model.h"


#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace tavoline::comfort_export_jobs {

namespace {

using nlohmann::ordered_json;
using json_members::member;
using text_format::qfixed;

// Hourly rows between two progress reports in write_csv.
constexpr std::int64_t CSV_REPORT_EVERY = 256;
// Zero-based cell of an hourly row that write_csv marks as outside text. It has to move along when
// the columns of comfort_rows::result_row_values change.
constexpr int HOURLY_SCENARIO_COLUMN = 16;
const QString DASH = QStringLiteral("—");
// The metadata rows whose values come from outside (a path, station names).
const QString FILE_LABEL = QStringLiteral("EPW文件");
// write_csv finds these rows by comparing label texts, so metadata_rows and that check must go on
// using the same constants.
const QString SITE_LABEL = QStringLiteral("站点");

QStringList texts(std::initializer_list<const char16_t*> items) {
    QStringList out;
    for (const char16_t* item : items) out << QString::fromUtf16(item);
    return out;
}

// A manifest entry as a cell: texts and numbers as they are; absent or null as `fallback`.
ReportValue manifest_value(const ordered_json& block, const char* key, ReportValue fallback = DASH) {
    // A block that is not an object is treated like a missing key, so a manifest without a whole
    // section still gives a full set of rows.
    if (!block.is_object()) return fallback;
    const auto it = block.find(key);
    if (it == block.end() || it->is_null()) return fallback;
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // Integers must be tested before is_number, which is true for them as well; otherwise a count
    // such as 12 would reach the report as a real number.
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number()) return it->get<double>();
    if (it->is_boolean()) return it->get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    // What remains, arrays and objects, is shown as its JSON text.
    return QString::fromStdString(it->dump());
}

// PMV and PPD as the page shows them; a workbook keeps the whole number.
ReportValue shown_pmv(double pmv) { return RoundedReal{pmv, 2, true}; }
ReportValue shown_ppd(double ppd) { return RoundedReal{ppd, 1}; }

// The source positions count from 0 and the report counts EPW records from 1, so start_source 0 is
// printed as 1. The six cells follow the order of period_headers and utci_period_headers.
ReportRow period_row(const QString& name, const MaskPeriod& period) {
    return {name, period.start, period.end, period.hours, period.start_source + 1, period.end_source + 1};
}

// The sign is decided on the formatted text: 8 with one decimal becomes "+8.0", while -3.5 keeps
// its own minus.
QString signed_fixed(double value, int decimals) {
    const QString text = qfixed(value, decimals);
    return text.startsWith(u'-') ? text : QStringLiteral("+") + text;
}

// Smallest and largest finite value with three decimals: {0.25, NaN, 0.3} gives "0.250–0.300".
QString projected_range(const Eigen::ArrayXd& values) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // `lo` is still infinite only when no finite value was seen, which also covers an empty array.
    if (!std::isfinite(lo)) return QStringLiteral("无");
    return QStringLiteral("%1–%2").arg(qfixed(lo, 3), qfixed(hi, 3));
}

// The default of -1 matches no column, so all cells count as the program's own. In the given
// column only a text is marked as outside; a number there stays Own.
std::vector<csv_io::Cell> csv_cells(const ReportRow& row, int outside_column = -1) {
    std::vector<csv_io::Cell> cells;
    cells.reserve(row.size());
    for (std::size_t c = 0; c < row.size(); ++c) {
        const QString text = comfort_report::value_text(row[c]);
        const bool outside = int(c) == outside_column && std::holds_alternative<QString>(row[c]);
        cells.emplace_back(text, outside ? csv_io::Origin::Outside : csv_io::Origin::Own);
    }
    return cells;
}

}  // namespace

// The order here is a contract with scenario_rows, which fills its cells by position; a column
// added on one side alone shifts the values under wrong headings.
QStringList scenario_headers() {
    return texts({u"室内工况", u"月份", u"日期段", u"每日占用", u"交集小时", u"室温°C", u"MRT°C", u"RH%", u"风速m/s",
                  u"met", u"clo", u"PMV", u"PPD%", u"结果", u"输入适用性"});
}
// Matches the cell order of point_rows.
QStringList point_headers() {
    return texts({u"Ta°C", u"MRT°C", u"RH%", u"风速m/s", u"met", u"clo", u"PMV", u"PPD%", u"操作温度°C", u"评价"});
}
QStringList period_headers() { return texts({u"策略", u"开始", u"结束", u"持续小时", u"起始EPW记录", u"结束EPW记录"}); }
QStringList utci_period_headers() {
    return texts({u"风险情景", u"开始", u"结束", u"持续小时", u"起始EPW记录", u"结束EPW记录"});
}

ComfortExportSnapshot build_snapshot(std::shared_ptr<const ComfortResult> result, std::shared_ptr<const EPWData> epw,
                                     QString file_path, QString source_sha256,
                                     std::optional<IndependentPointResult> independent_result) {
    ComfortExportSnapshot snapshot;
    // The settings are copied out before `result` is moved into the snapshot, as the pointer is
    // null after the move. Without a result the applied inputs keep their defaults.
    if (result) {
        snapshot.applied_utci = result->utci_settings;
        snapshot.applied_specs = result->scenario_inputs;
    }
    snapshot.result = std::move(result);
    snapshot.epw = std::move(epw);
    snapshot.file_path = std::move(file_path);
    snapshot.source_sha256 = std::move(source_sha256);
    snapshot.independent_result = std::move(independent_result);
    return snapshot;
}

// The dot belongs to the test: "Report.CSV" stays as it is for csv, while "report.v2" becomes
// "report.v2.csv".
QString with_suffix(const QString& path, const QString& kind) {
    const QString suffix = QStringLiteral(".") + kind;
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

// The ranges as the tables write them; a scenario without ranges follows its months, which the
// documents say in words instead of printing an empty pair of brackets.
ReportValue date_ranges_value(const std::vector<DateRange>& ranges) {
    if (ranges.empty()) return WordedText{QStringLiteral("()"), QStringLiteral("按月份")};
    QStringList parts;
    for (const DateRange& r : ranges) {
        parts << QStringLiteral("((%1, %2), (%3, %4))").arg(r.start.month).arg(r.start.day).arg(r.end.month).arg(r.end.day);
    }
    // A tuple of one keeps its trailing comma.
    return QStringLiteral("(%1%2)").arg(parts.join(QStringLiteral(", ")), parts.size() == 1 ? QStringLiteral(",") : QString());
}

QString iso_with_offset(const QDateTime& time) {
    // The sign is written separately, so hours and minutes are taken from the absolute offset. For
    // -12600 seconds that is 210 minutes, split into 3 and 30 and printed as "-03:30".
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("%1%2%3:%4")
        .arg(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QChar(u'0'))
        .arg(minutes % 60, 2, 10, QChar(u'0'));
}

// Collects the label/value rows at the head of a report. Results come from the ComfortResult,
// assumptions from the snapshot's applied settings, and method names from the manifest stored with
// the result.
std::vector<MetadataRow> metadata_rows(const ComfortExportSnapshot& snapshot,
                                       const std::vector<UtciRiskProfile>& profiles, const QDateTime& written) {
    const ComfortResult& r = *snapshot.result;
    const EPWData& epw = *snapshot.epw;
    const UtciResult& o = r.outdoor;
    const UtciSummary& su = o.summary;
    const UtciSettings& a = snapshot.applied_utci;
    const ordered_json& mm = r.method_manifest;
    const ordered_json& u = member(mm, "utci");
    const ordered_json& q = member(mm, "quality");

    // Three digests with different reach: d1 is the source file's as recorded in the snapshot, d2
    // covers the time and data arrays now in memory, and d3 joins d2 with the analysed rows and
    // the applied inputs. d2 and d3 are computed at export, whereas the two manifest digests
    // further down date from the calculation.
    const QString d1 = snapshot.source_sha256.toLower();
    const QString d2 = provenance::sha256_arrays({epw.year, epw.month, epw.day, epw.hour, epw.minute, epw.data});
    const QString d3 = provenance::analysis_fingerprint(
        d2, std::span<const std::int64_t>(r.source_indices.data(), std::size_t(r.source_indices.size())),
        nlohmann::json(comfort_inputs::utci_to_json(a)), nlohmann::json(comfort_inputs::scenarios_to_json(snapshot.applied_specs)));
    // Data without a location falls back to a default Location, so the site rows are still
    // written.
    const Location location = epw.location.value_or(Location{});
    const auto method = [&](const char* block, const char* key) { return manifest_value(member(mm, block), key); };
    // With no valid hour one phrase replaces all three figures. Otherwise each figure stands for
    // itself, and a missing one becomes a dash.
    const QString delta = su.delta_valid_hours == 0
                              ? QStringLiteral("无有效值")
                              : QStringLiteral("%1 / %2 / %3")
                                    .arg(su.delta_mean_c ? qfixed(*su.delta_mean_c, 2) : DASH,
                                         su.delta_p95_c ? qfixed(*su.delta_p95_c, 2) : DASH,
                                         su.delta_max_c ? qfixed(*su.delta_max_c, 2) : DASH);
    // Relies on the order of the profiles, heat at 0 and cold at 1. A profile that is not there
    // counts as 0 periods.
    const auto periods = [&](std::size_t i) {
        return i < profiles.size() ? std::int64_t(profiles[i].profile.periods.size()) : std::int64_t(0);
    };

    // The calculation mode is the one the UTCI step reports as used, not the one asked for in the
    // settings. The two-way choices have a catch-all side: a mode other than "solar" reads as the
    // quick one, a posture other than "standing" as sitting. A negative body azimuth stands for
    // the average orientation and is never printed as an angle. The excluded UTCI hours fall back
    // to 0 where other manifest entries show a dash.
    return {
        {QStringLiteral("Tavoline版本"), QString::fromLatin1(APP_VERSION)},
        {QStringLiteral("Tavoline构建"), QString::fromLatin1(APP_BUILD)},
        {QStringLiteral("报告生成时间"), iso_with_offset(written)},
        {FILE_LABEL, snapshot.file_path.isEmpty() ? QStringLiteral("未记录源路径") : snapshot.file_path},
        {QStringLiteral("EPW源文件SHA-256"), d1.isEmpty() ? QStringLiteral("打开时未记录") : d1},
        {QStringLiteral("当前内存数据SHA-256"), d2},
        {QStringLiteral("本次分析指纹SHA-256"), d3},
        {SITE_LABEL, QStringLiteral("%1 / %2 / %3").arg(location.city, location.state, location.country)},
        {QStringLiteral("经纬度/时区"), QStringLiteral("%1, %2 / UTC%3")
                                           .arg(qfixed(location.latitude, 4), qfixed(location.longitude, 4),
                                                signed_fixed(location.timezone, 1))},
        {QStringLiteral("分析范围"), r.period},
        {QStringLiteral("有效小时"), r.count},
        {QStringLiteral("排除小时"), r.omitted},
        {QStringLiteral("方法清单ID"), method("manifest", "method_id")},
        {QStringLiteral("方法清单版本"), method("manifest", "algorithm_version")},
        {QStringLiteral("计算输入SHA-256（含站点信息）"), manifest_value(mm, "input_sha256")},
        {QStringLiteral("计算时分析SHA-256"), manifest_value(mm, "analysis_sha256")},
        {QStringLiteral("时间模型ID"), method("time", "method_id")},
        {QStringLiteral("时间模型版本"), method("time", "algorithm_version")},
        {QStringLiteral("质量掩码ID"), manifest_value(q, "method_id")},
        {QStringLiteral("质量掩码版本"), manifest_value(q, "algorithm_version")},
        {QStringLiteral("UTCI质量掩码排除小时"), manifest_value(q, "utci_excluded", std::int64_t(0))},
        {QStringLiteral("湿空气方法ID"), method("psychrometrics", "method_id")},
        {QStringLiteral("湿空气算法"), method("psychrometrics", "algorithm_version")},
        {QStringLiteral("参考压力kPa"), qfixed(r.pressure_kpa, 3)},
        {QStringLiteral("压力来源"), r.pressure_source},
        {QStringLiteral("UTCI方法ID"), manifest_value(u, "method_id")},
        {QStringLiteral("UTCI算法"), manifest_value(u, "algorithm_version")},
        {QStringLiteral("UTCI汇总方法ID"), manifest_value(u, "summary_method_id")},
        {QStringLiteral("UTCI汇总算法"), manifest_value(u, "summary_algorithm_version")},
        {QStringLiteral("MRT方法ID"), method("mrt", "method_id")},
        {QStringLiteral("MRT情景算法"), method("mrt", "algorithm_version")},
        {QStringLiteral("UTCI计算模式"), o.calculation_mode_used == u"solar" ? QStringLiteral("太阳位置感知工程筛选")
                                                                           : QStringLiteral("快速评估（固定投影系数）")},
        {QStringLiteral("人体姿态"), a.posture == u"standing" ? QStringLiteral("站立") : QStringLiteral("坐姿")},
        {QStringLiteral("人体朝向"), a.body_azimuth < 0.0 ? QStringLiteral("平均朝向")
                                                          : qfixed(a.body_azimuth, 0) + QStringLiteral("°")},
        {QStringLiteral("UTCI风速修正"), a.assumptions.wind_factor},
        {QStringLiteral("地表反照率"), a.assumptions.albedo},
        {QStringLiteral("人体投影系数"), a.assumptions.projected_area_factor},
        {QStringLiteral("实际投影系数范围"), projected_range(o.projected_area_used)},
        {QStringLiteral("人体短波吸收率"), a.assumptions.shortwave_absorptivity},
        {QStringLiteral("长波发射率"), a.assumptions.emissivity},
        {QStringLiteral("天空可视因子"), a.assumptions.sky_view_factor},
        {QStringLiteral("遮阳直射透射率"), a.assumptions.shade_transmittance},
        {QStringLiteral("UTCI有效小时"), su.valid_sun_hours},
        {QStringLiteral("遮阳改善ΔUTCI平均/P95/最大°C"), delta},
        {QStringLiteral("遮阳改善ΔUTCI≥1°C小时"), su.delta_ge_1c_hours},
        {QStringLiteral("辐射异常过滤小时"), su.radiation_filtered_hours},
        {QStringLiteral("无遮挡日照热应激连续段（UTCI≥26°C）"), periods(0)},
        {QStringLiteral("遮挡直射冷应激连续段（UTCI<9°C）"), periods(1)},
        {QStringLiteral("PMV方法ID"), method("pmv", "method_id")},
        {QStringLiteral("PMV算法"), method("pmv", "algorithm_version")},
        {QStringLiteral("Givoni方法ID"), method("givoni", "method_id")},
        {QStringLiteral("Givoni算法"), method("givoni", "algorithm_version")},
        {QStringLiteral("Givoni坐标来源"), method("givoni", "coordinate_source")},
        {QStringLiteral("方法警告"), o.warnings.isEmpty() ? QStringLiteral("无") : o.warnings.join(u'；')},
        {QStringLiteral("声明"), QStringLiteral("PMV采用人工室内工况；UTCI为EPW开阔场地工程筛选情景，不是建筑实际遮阳模拟")},
    };
}

// One row per scenario summary, in the order of the result. The inputs come from the scenario
// stored in the summary, so they belong to the PMV and PPD beside them.
std::vector<ReportRow> scenario_rows(const ComfortExportSnapshot& snapshot) {
    std::vector<ReportRow> rows;
    for (const ScenarioSummary& summary : snapshot.result->indoor.summaries) {
        const IndoorScenario& s = summary.scenario;
        QStringList months;
        for (const int m : s.months) months << QString::number(m);
        // Occupied hours are padded to two digits: 8 and 18 give "08:00–18:00". A scenario without
        // applicability issues says so in words, so the last cell is not left blank.
        rows.push_back({s.name, months.join(u','), date_ranges_value(s.date_ranges),
                        QStringLiteral("%1:00–%2:00").arg(s.occupied_start, 2, 10, QChar(u'0')).arg(s.occupied_end, 2, 10, QChar(u'0')),
                        summary.hours, s.tdb, s.tr, s.rh, s.air_speed, s.met, s.clo, shown_pmv(summary.pmv),
                        shown_ppd(summary.ppd),
                        summary.comfortable ? QStringLiteral("舒适") : QStringLiteral("不舒适"),
                        summary.applicability_issues.isEmpty() ? QStringLiteral("适用性核查通过")
                                                               : summary.applicability_issues.join(u'；')});
    }
    return rows;
}

std::vector<ReportRow> point_rows(const ComfortExportSnapshot& snapshot) {
    // No rows when no independent point was computed; report_content still supplies the headers,
    // so the section appears with an empty table.
    if (!snapshot.independent_result) return {};
    const IndependentPointResult& p = *snapshot.independent_result;
    return {{p.tdb, p.tr, p.rh, p.air_speed, p.met, p.clo, shown_pmv(p.pmv), shown_ppd(p.ppd), p.operative, p.state}};
}

std::vector<ReportRow> strategy_period_rows(const ComfortExportSnapshot& snapshot) {
    const ComfortResult& r = *snapshot.result;
    std::vector<ReportRow> rows;
    // The runs are derived from the mask at this point, and a strategy whose mask yields no period
    // adds no row.
    const auto add = [&](const QString& name, const BoolMask& mask) {
        for (const MaskPeriod& period : comfort_views::profile_of(r, mask).periods) rows.push_back(period_row(name, period));
    };
    for (const auto& [key, mask] : r.strategy_masks) add(r.strategy_name(key), mask);
    // The union of the strategies goes last, under its own name, after the single strategies in
    // the order of strategy_masks.
    add(QString::fromUtf16(comfort_views::UNION_ROW), r.strategy_union);
    return rows;
}

// Keeps the order of the profiles and, within each, of its periods, so rows of one risk stay
// together.
std::vector<ReportRow> utci_period_rows(const std::vector<UtciRiskProfile>& profiles) {
    std::vector<ReportRow> rows;
    for (const UtciRiskProfile& risk : profiles)
        for (const MaskPeriod& period : risk.profile.periods) rows.push_back(period_row(risk.name, period));
    return rows;
}

// `position` counts the analysed rows and is not an EPW record number; it must lie between 0 and
// the result's count.
ReportRow hourly_row(const ComfortResult& result, Eigen::Index position) {
    const RowValues values = comfort_rows::result_row_values(result, position);
    ReportRow row;
    row.reserve(values.size());
    // Each cell moves from the row variant to the report variant by its held type, so numbers stay
    // numbers. A new type in RowValue needs a counterpart in ReportValue, or this line no longer
    // compiles.
    for (const RowValue& value : values) row.push_back(std::visit([](const auto& v) { return ReportValue(v); }, value));
    return row;
}

ComfortReportContent report_content(const ComfortExportSnapshot& snapshot) {
    const ComfortResult& r = *snapshot.result;
    // Worked out once and used twice, for the counts in the metadata and for the period table, so
    // the two agree.
    const std::vector<UtciRiskProfile> profiles = comfort_views::utci_risk_profiles(r);
    ComfortReportContent content;
    content.metadata = metadata_rows(snapshot, profiles);
    content.scenarios = {scenario_headers(), scenario_rows(snapshot)};
    content.point = {point_headers(), point_rows(snapshot)};
    content.strategy_periods = {period_headers(), strategy_period_rows(snapshot)};
    content.utci_periods = {utci_period_headers(), utci_period_rows(profiles)};
    content.hourly_headers = comfort_rows::result_headers();
    content.hourly_count = r.count;
    // The capture shares ownership of the result, which lets the content be read even after the
    // snapshot is gone. Rows are built per call instead of being held in memory together.
    content.hourly_row = [result = snapshot.result](std::int64_t p) { return hourly_row(*result, Eigen::Index(p)); };
    content.period = r.period;
    content.count = r.count;
    content.months = r.months;
    content.days = r.days;
    content.hours = r.hours;
    content.calendar_year = time_model::canonical_year(snapshot.epw->time_columns());
    content.utci_shade = r.outdoor.utci_shade;
    content.utci_sun = r.outdoor.utci_sun;
    content.utci_delta = r.outdoor.utci_delta;
    return content;
}

// Puts all sections one below the other in a single CSV, parted by empty rows. The text is
// collected in the writer and goes to `path` in one write at the end, so an exception on the way
// leaves nothing written there.
std::int64_t write_csv(const QString& path, const ComfortExportSnapshot& snapshot, ProgressSink* progress) {
    const ComfortReportContent content = report_content(snapshot);
    csv_io::Writer csv;
    csv.add_row(QStringList{QStringLiteral("分析元数据")});
    for (const auto& [label, value] : content.metadata) {
        // The path and the station names come from outside and may read as formulas.
        const bool outside = label == FILE_LABEL || label == SITE_LABEL;
        // Column 0 is the label and column 1 the value, so only the value of the two outside rows
        // is marked.
        csv.add_row(csv_cells({label, value}, outside ? 1 : -1));
    }
    csv.add_empty_row();
    csv.add_row(content.scenarios.headers);
    // Cell 0 is the scenario name, which is marked as outside text like the path and the station
    // names.
    for (const ReportRow& row : content.scenarios.rows) csv.add_row(csv_cells(row, 0));
    csv.add_empty_row();
    csv.add_row(QStringList{QStringLiteral("独立PMV状态点")} + content.point.headers);
    for (const ReportRow& row : content.point.rows) {
        // The header row starts with the section title, so each point row needs an empty first
        // cell to keep its values under their headings.
        ReportRow padded{QString()};
        padded.insert(padded.end(), row.begin(), row.end());
        csv.add_row(csv_cells(padded));
    }
    csv.add_empty_row();
    // A copy, because the title replaces the first heading here while the content itself is const.
    // The column count stays the same, so the rows need no padding as the point rows do.
    QStringList strategy_headers = content.strategy_periods.headers;
    strategy_headers[0] = QStringLiteral("Givoni-Milne简化气候策略筛选");
    csv.add_row(strategy_headers);
    for (const ReportRow& row : content.strategy_periods.rows) csv.add_row(csv_cells(row));
    csv.add_empty_row();
    csv.add_row(content.utci_periods.headers);
    for (const ReportRow& row : content.utci_periods.rows) csv.add_row(csv_cells(row));
    csv.add_empty_row();
    csv.add_row(content.hourly_headers);
    const std::int64_t count = content.hourly_count;
    for (std::int64_t p = 0; p < count; ++p) {
        // Maps the rows onto 12 to 94 percent: with 8760 rows, row 4096 gives 12 + 38.3 and is
        // reported as 50.
        if (p % CSV_REPORT_EVERY == 0)
            progress::report(progress, int(12 + 82.0 * double(p) / double(std::max<std::int64_t>(1, count))),
                             QStringLiteral("正在写入逐时联动明细…"));
        csv.add_row(csv_cells(content.hourly_row(p), HOURLY_SCENARIO_COLUMN));
    }
    file_io::write_file(path, csv.bytes());
    return std::max<std::int64_t>(1, count);
}

std::int64_t write_xlsx(const QString& path, const ComfortExportSnapshot& snapshot, ProgressSink* progress) {
    comfort_report::write_xlsx(path, report_content(snapshot), progress);
    // The plain count, which may be 0, whereas write_csv returns at least 1.
    return snapshot.result->count;
}

void write_html(const QString& path, const ComfortExportSnapshot& snapshot, ProgressSink* progress) {
    comfort_report::write_html(path, report_content(snapshot), progress);
}

void write_pdf(const QString& path, const ComfortExportSnapshot& snapshot, ProgressSink* progress) {
    comfort_report::write_pdf(path, report_content(snapshot), progress);
}

ComfortExportResult run_export_job(ProgressSink& context, const QString& kind, const QString& target,
                                   const ComfortExportSnapshot& snapshot) {
    // This test also guards the last branch below, which takes whatever is left to be pdf. The
    // comparison is case-sensitive, so "CSV" is refused.
    if (!KINDS.contains(kind)) throw ValueError(QStringLiteral("未知人体热环境导出类型：%1").arg(kind));
    // The writers are given part.path() and do not see the target. If one of them throws, commit
    // is not reached and the target is not replaced.
    file_io::PartFile part(target);
    context.report(2, QStringLiteral("正在准备人体热环境%1导出…").arg(kind.toUpper()));
    // `path` names the final target, not the part file. The row count stays empty for HTML and
    // PDF, whose writers return none.
    ComfortExportResult result{kind, target, std::nullopt};
    if (kind == u"csv") {
        result.rows = write_csv(part.path(), snapshot, &context);
    } else if (kind == u"xlsx") {
        result.rows = write_xlsx(part.path(), snapshot, &context);
    } else if (kind == u"html") {
        write_html(part.path(), snapshot, &context);
    } else {
        write_pdf(part.path(), snapshot, &context);
    }
    // Must follow the writer, since this call puts the finished file in place; 100 percent is
    // reported only after it has returned.
    part.commit(&context);
    context.report(100, QStringLiteral("导出完成，目标文件已安全替换。"));
    return result;
}

}  // namespace tavoline::comfort_export_jobs
