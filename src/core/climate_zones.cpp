/*
 * Sorts a weather file into a Chinese thermal zone and an ASHRAE climate zone, and reads, writes
 * and matches CSV tables of zones by station. The classification turns daily and monthly
 * temperatures into day counts and degree days, takes a thermal number from them and then looks
 * for a moisture letter. The chosen ASHRAE zone starts as that estimate, may be replaced by the
 * zone in a STAT file beside the weather file, and last of all by a zone the user supplies. The
 * estimate is returned next to the choice, so a replacement stays visible. The CSV functions stand
 * apart: classify takes an override as an argument and does not read the table itself.
 */
#include "core/climate_zones.h"

#include "core/array_ops.h"
#include "core/csv_io.h"
#include "core/design_conditions.h"
#include "core/data_quality.h"
#include "core/epw_fields.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/geoclimate.h"
#include "core/method_ids.h"
#include "core/not_a_number.h"
#include "core/real_text.h"
#include "core/station_match.h"
#include "core/text_format.h"
#include "core/weather_aux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <map>

namespace tavoline {

using namespace Qt::StringLiterals;
using ojson = nlohmann::ordered_json;

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }
// A missing value becomes JSON null, so the key is present either way.
ojson optional_number(const std::optional<double>& v) { return v ? ojson(*v) : ojson(); }
ojson number_list(const std::array<double, 12>& values) { return ojson(std::vector<double>(values.begin(), values.end())); }

}  // namespace

ojson StationZoneEntry::to_json() const {
    ojson j = {{"wmo", utf8(wmo)},       {"latitude", optional_number(latitude)}, {"longitude", optional_number(longitude)},
              {"zone", utf8(zone)},     {"source", utf8(source)},                {"edition", utf8(edition)},
              {"line", line}};
    // The match fields are written only for an entry that match_station_zone has returned; one
    // fresh from the CSV has no match method.
    if (!match_method.isEmpty()) {
        j["match_method"] = utf8(match_method);
        j["distance_km"] = optional_number(distance_km);
    }
    return j;
}

namespace climate_zones {
namespace {

// ---- the file's own temperatures ----------------------------------------------------------

// What the zones need of the design engine's dry-bulb summaries, so that both pages agree on
// every month, complete day and degree day.
struct Temperatures {
    std::array<double, 12> monthly_mean{};
    Eigen::ArrayXd complete_day_means;
    std::int64_t theoretical_days = 0;
    std::int64_t years = 1;  // the day counts and degree days are over this many years
    bool sample = false;     // cycles of the records as one sample, not calendar years
    QualitySummary quality;
    double annual_mean = NaN;
};

// One temperature series feeds both the monthly and the daily summary, so the two rest on the same
// records. The day means and the day totals span all years in the file; classify divides by years
// where it needs yearly figures.
Temperatures temperatures(const EPWData& data) {
    Temperatures t;
    const TemperatureSeries series = design_conditions::temperature_series(data);
    const MonthlyTemperatureSummary monthly = design_conditions::monthly_temperature_summary(data, series);
    for (std::size_t m = 0; m < 12; ++m) t.monthly_mean[m] = monthly.rows[m].mean;
    t.quality = monthly.quality;
    const DailyTemperatureSummary daily = design_conditions::daily_temperature_summary(data, series);
    t.complete_day_means = design_conditions::annual_day_means(daily);
    t.theoretical_days = daily.theoretical_days;
    t.years = daily.years;
    t.sample = daily.sample;
    // The annual mean is taken over usable hourly records, not over the twelve monthly means, so a
    // month with more usable hours weighs more.
    const BoolMask usable = series.valid && series.drybulb.isFinite();
    Eigen::ArrayXd values(usable.count());
    // k moves only on a usable record, so it fills exactly the usable.count() slots allocated
    // above.
    for (Eigen::Index i = 0, k = 0; i < usable.size(); ++i)
        if (usable[i]) values[k++] = series.drybulb[i];
    t.annual_mean = array_ops::compensated_mean(values);
    return t;
}

// A day count a year: a whole number as an integer, a mean over several years as it is.
ojson day_count(double days) {
    // A count of 3.0 is written as the integer 3, while 7 days over 2 years stay 3.5.
    if (days == std::floor(days)) return std::int64_t(days);
    return days;
}

// ---- the ASHRAE zone as chosen -------------------------------------------------------------

QString zone_name(int number) { return QString::fromUtf16(ASHRAE_NAMES[std::clamp(number, 0, 8)]); }

// Builds the fields shared by an estimate, a STAT zone and a user's zone. The callers add
// confidence, source and edition afterwards. "code" is the bare number, and "zone" carries the
// letter only where ashrae_zone_code admits one.
ojson selection_base(const std::pair<int, QString>& parts, const QString& method, bool user) {
    return {{"code", parts.first},
            {"letter", utf8(parts.second)},
            {"zone", utf8(ashrae_zone_code(parts.first, parts.second))},
            {"name", utf8(zone_name(parts.first))},
            {"method", utf8(method)},
            {"official", false},
            {"user_supplied", user}};
}

std::optional<QString> companion_stat_path(const QString& epw_path) {
    // completeBaseName drops only the last suffix, so "site.2020.epw" looks for "site.2020.stat".
    // The lower-case suffix is tried first.
    const QFileInfo info(epw_path);
    const QString base = info.absoluteDir().filePath(info.completeBaseName());
    // Whatever stands under the name is the companion, a folder or a FIFO too: the reader then
    // refuses it and says why, where passing it over would leave the user guessing.
    for (const QString& suffix : {u".stat"_s, u".STAT"_s})
        if (QFileInfo::exists(base + suffix)) return base + suffix;
    return std::nullopt;
}

// ---- CSV reading ---------------------------------------------------------------------------

struct CsvRow {
    // The 1-based line on which the row begins. It differs from the row's position once a blank
    // line or a quoted line break has occurred, and it is the number quoted in error messages.
    int line;
    QStringList cells;
};

// RFC 4180 rows: quoted cells may hold separators, quotes and line breaks; wholly empty lines
// are no rows.
std::vector<CsvRow> csv_rows(const QString& text) {
    std::vector<CsvRow> rows;
    CsvRow row{1, {}};
    QString cell;
    // any remembers that the row held a quote or a comma, so a line holding just "" still counts
    // as a row with one empty cell, while a blank line does not.
    bool quoted = false, any = false;
    int line = 1;
    int quote_line = 1;  // where the open quoted field began
    const auto end_row = [&] {
        if (any || !cell.isEmpty() || !row.cells.isEmpty()) {
            row.cells.push_back(cell);
            rows.push_back(std::move(row));
        }
        // The new row takes its number from line, so the caller must raise line before calling
        // end_row.
        row = CsvRow{line, {}};
        cell.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted cell stands for one quote: "a""b" reads as a"b. The
            // second one is skipped so that it does not close the cell.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                // Only the line feed is counted, so a CR LF pair inside a quoted cell adds one
                // line and not two.
                if (c == u'\n') ++line;
                cell += c;
            }
        } else if (c == u'"') {
            // Setting any here keeps an empty quoted cell from being taken for nothing. The
            // position in the cell is not checked, so ab"c,d" reads as the one cell abc,d.
            quoted = any = true;
            quote_line = line;
        } else if (c == u',') {
            row.cells.push_back(cell);
            cell.clear();
            any = true;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is one break, and a lone CR ends a row as well.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            ++line;
            end_row();
        } else {
            cell += c;
        }
    }
    // The rest of the file would otherwise be read as one cell, and the row that lacks a
    // field reported instead of the quote that swallowed it.
    if (quoted) throw ValueError(u"CSV第%1行的引号没有闭合：以双引号开始的字段缺少结束的双引号"_s.arg(quote_line));
    // Stores a last row that has no line break after it. When the text ended with a break there is
    // nothing pending and no row is added.
    end_row();
    return rows;
}

// Aliases are tried from left to right, and the first one with a non-empty cell in the row
// supplies the field. Headers are lower-cased before the lookup, so Latin letters here must be
// lower case too.
const std::array<std::pair<const char*, std::vector<QString>>, 6> CSV_ALIASES = {{
    {"wmo", {u"wmo"_s, u"station_id"_s, u"station"_s, u"站号"_s, u"气象站号"_s}},
    {"latitude", {u"latitude"_s, u"lat"_s, u"纬度"_s}},
    {"longitude", {u"longitude"_s, u"lon"_s, u"lng"_s, u"经度"_s}},
    {"zone", {u"zone"_s, u"ashrae_zone"_s, u"climate_zone"_s, u"区号"_s, u"ashrae区号"_s}},
    {"source", {u"source"_s, u"来源"_s, u"数据来源"_s}},
    {"edition", {u"edition"_s, u"version"_s, u"版本"_s, u"标准版本"_s}},
}};

}  // namespace

// Returns the code and name of the zone. The first matching rule wins, and the order matters
// because the rules share borders: a July mean of exactly 25 can satisfy the rule for 3 or 4 as
// well as the one for 5.
std::pair<QString, QString> china_zone(const std::vector<double>& monthly_means, std::optional<double> days_le5,
                                       std::optional<double> days_ge25) {
    if (monthly_means.size() != 12 || !std::all_of(monthly_means.begin(), monthly_means.end(), [](double v) { return std::isfinite(v); }))
        throw ValueError(u"中国热工分区估算需要完整的12个月平均干球温度"_s);
    const double jan = monthly_means[0], jul = monthly_means[6];
    // An absent day count acts as 0. The rules that demand a minimum number of days then cannot
    // match, and the temperature-only fallback at the end of the chain may decide.
    const double le5 = days_le5.value_or(0), ge25 = days_ge25.value_or(0);
    const char16_t* code = u"5";
    // Either a January mean of -10 or below or at least 145 cold days is enough for zone 1. Values
    // that fit none of the full rules go by temperature alone: January 12, July 27 and 80 warm
    // days miss rule 4 for want of 100 days, yet the fallback still gives 4.
    if (jan <= -10 || le5 >= 145) code = u"1";
    else if (jan > -10 && jan <= 0 && le5 >= 90 && le5 < 145) code = u"2";
    else if (jan > 10 && jul >= 25 && jul <= 29 && ge25 >= 100 && ge25 <= 200) code = u"4";
    else if (jan > 0 && jan <= 10 && jul >= 25 && jul <= 30 && le5 >= 0 && le5 < 90 && ge25 >= 40 && ge25 <= 110) code = u"3";
    else if (jan > 0 && jan <= 13 && jul >= 18 && jul <= 25) code = u"5";
    else code = jan <= 0 ? u"2" : jan <= 10 ? u"3" : jul >= 25 ? u"4" : u"5";
    // code is a bare pointer, so the views are needed to compare the characters and not the
    // addresses.
    for (const auto& [c, name] : CHINA_ZONES)
        if (QStringView(c) == QStringView(code)) return {QString::fromUtf16(c), QString::fromUtf16(name)};
    return {};
}

// Cooling degree days are tested first, and heating degree days count only when CDD10 is at most
// 2500. So 2000 with an HDD18 of 3500 gives 5.
AshraeZone ashrae_zone(double hdd18, double cdd10, const QString& moisture_subtype) {
    // A NaN would fail every comparison below and pass silently as zone 4.
    if (!std::isfinite(hdd18) || !std::isfinite(cdd10)) throw ValueError(u"ASHRAE热区估算需要有效的HDD18与CDD10"_s);
    // Zone 4 is what remains when CDD10 is at most 2500 and HDD18 at most 3000. The limits are
    // strict, so a CDD10 of exactly 5000 falls to zone 2.
    int n = 4;
    if (cdd10 > 6000) n = 0;
    else if (cdd10 > 5000) n = 1;
    else if (cdd10 > 3500) n = 2;
    else if (cdd10 > 2500) n = 3;
    else if (hdd18 > 7000) n = 8;
    else if (hdd18 > 5000) n = 7;
    else if (hdd18 > 4000) n = 6;
    else if (hdd18 > 3000) n = 5;
    const QString upper = moisture_subtype.toUpper();
    // Zones 7 and 8 carry no letter. In the others an unknown subtype shows as "?", which
    // ashrae_zone_code drops when it writes the code.
    const QString letter = n >= 7 ? QString() : (upper == u"A" || upper == u"B" || upper == u"C") ? upper : u"?"_s;
    return {n, letter, zone_name(n)};
}

QString ashrae_zone_code(int number, const QString& letter) {
    const QString upper = letter.toUpper();
    // Anything but A, B or C is left out, so 4 with "?" gives "4", and 7 with "A" gives "7".
    if (number >= 7 || (upper != u"A" && upper != u"B" && upper != u"C")) return QString::number(number);
    return QString::number(number) + upper;
}

QString normalize_ashrae_zone(const QString& value) {
    static const QRegularExpression prefix(QStringLiteral(R"(^(?:ASHRAE\s*)?(?:CLIMATE\s*)?ZONE\s*)"));
    static const QRegularExpression separators(QStringLiteral(R"([\s_\-]+)"));
    // Upper case must come first, because both the prefix pattern and the later letter checks
    // expect capitals. " ashrae climate zone 4-a" loses its prefix, then its hyphen, and becomes
    // "4A".
    QString code = value.trimmed().toUpper();
    code.remove(prefix);
    code.remove(separators);
    if (!weather_aux::is_valid_zone_code(code))
        throw ValueError(u"无效的ASHRAE气候区号：%1"_s.arg(value.trimmed().isEmpty() ? u"空值"_s : value));
    return code;
}

// Takes the first character as the number and the rest as the letter: "4A" gives 4 and "A", "7"
// gives 7 and an empty letter. Invalid text throws from normalize_ashrae_zone.
std::pair<int, QString> ashrae_zone_parts(const QString& value) {
    const QString code = normalize_ashrae_zone(value);
    return {code.left(1).toInt(), code.mid(1)};
}

// Screens the file's own rain and temperature for a moisture letter. Poor data does not throw: the
// result then has the status "unknown", the subtype "?" and a reason, and classify looks at that
// status before using it.
ojson moisture_subtype_from_epw(const EPWData& data, std::optional<int> thermal_zone, double min_valid_fraction) {
    const QString method = u"CURRENT_EPW_PUBLIC_CRITERIA_SCREENING"_s;
    const auto record = [&](const char* subtype, const char* status, const QString& reason) {
        return ojson{{"subtype", subtype}, {"status", status}, {"reason", utf8(reason)}, {"method", utf8(method)}};
    };
    // Leaves before any weather column is read, so the coverage and the rain total are null and
    // not zero.
    if (thermal_zone && *thermal_zone >= 7) {
        ojson j = record("", "not_applicable", u"ASHRAE热区7和8不使用A/B/C湿度后缀"_s);
        j["method"] = "NOT_APPLICABLE";
        j["valid_fraction"] = nullptr;
        j["annual_precip_mm"] = nullptr;
        return j;
    }
    const QualityMask mask = data_quality::analysis_quality(data, u"climate_moisture"_s);
    const Eigen::ArrayXd rain = epw_io::clean_values("liq_precip_depth", data.get("liq_precip_depth"));
    const Eigen::ArrayXd tdb = epw_io::clean_values("drybulb", data.get("drybulb"));
    std::array<double, 12> precip{}, temp_sum{};
    std::array<int, 12> temp_count{};
    double annual = 0.0;
    int usable = 0, positive = 0;
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        // Rows refused by the quality mask add nothing here but still count in n_rows, so they
        // lower the coverage below.
        if (!mask.valid[i]) continue;
        const std::int64_t m = data.month[i];
        const bool in_year = m >= 1 && m <= 12;
        // The temperature is tallied before the rain test, so an hour without a usable rain value
        // still supports its monthly mean.
        if (in_year && std::isfinite(tdb[i])) {
            temp_sum[std::size_t(m - 1)] += tdb[i];
            ++temp_count[std::size_t(m - 1)];
        }
        if (!std::isfinite(rain[i]) || rain[i] < 0) continue;
        ++usable;
        annual += rain[i];
        if (rain[i] > 0) ++positive;
        if (in_year) precip[std::size_t(m - 1)] += rain[i];
    }
    // Coverage is measured against all rows: 7000 usable hours out of 8760 give about 0.80. A file
    // without rows gives 0 instead of dividing by zero.
    const double fraction = data.n_rows > 0 ? double(usable) / double(data.n_rows) : 0.0;
    ojson j = record("?", "unknown", {});
    j["valid_fraction"] = fraction;
    j["annual_precip_mm"] = nullptr;
    // Below the required coverage the rain total stays null, since a partial sum would read as a
    // dry year.
    if (fraction < min_valid_fraction) {
        j["reason"] = utf8(u"液态降水有效覆盖不足%1%"_s.arg(text_format::qfixed(100.0 * min_valid_fraction, 0)));
        return j;
    }
    // From here on the total is reported even if the subtype remains unknown, and classify passes
    // it on as precip_mm.
    j["annual_precip_mm"] = annual;
    j["positive_precip_hours"] = positive;
    // A year of zeros would otherwise satisfy the dry limit and be reported as B.
    if (positive == 0) {
        j["reason"] = utf8(u"液态降水全年为0，无法区分真实无降水与源数据未提供"_s);
        return j;
    }
    std::array<double, 12> temp{};
    for (std::size_t m = 0; m < 12; ++m) {
        // A month without any temperature would divide by zero, and the marine test needs all
        // twelve means.
        if (temp_count[m] == 0) {
            j["reason"] = utf8(u"月平均干球温度不完整"_s);
            return j;
        }
        temp[m] = temp_sum[m] / temp_count[m];
    }
    // Without a usable latitude the site is treated as lying on the equator, which the test below
    // counts as northern.
    const double latitude = data.location && std::isfinite(data.location->latitude) ? data.location->latitude : 0.0;
    double wettest_cold = 0.0, driest_warm = std::numeric_limits<double>::infinity();
    for (int m = 1; m <= 12; ++m) {
        const bool oct_to_mar = m >= 10 || m <= 3;
        // The cold half-year is October to March in the north and April to September in the south.
        const bool cold = latitude >= 0 ? oct_to_mar : !oct_to_mar;
        const double p = precip[std::size_t(m - 1)];
        if (cold) wettest_cold = std::max(wettest_cold, p);
        else driest_warm = std::min(driest_warm, p);
    }
    // With 90 mm in the wettest cold month, a driest warm month of 20 mm passes, since 90 is at
    // least 60, while 40 mm does not. The first condition keeps a cold half without rain from
    // counting.
    const bool summer_dry = wettest_cold > 0 && wettest_cold >= 3.0 * std::max(driest_warm, 1e-12);
    const double coldest = *std::min_element(temp.begin(), temp.end());
    const double warmest = *std::max_element(temp.begin(), temp.end());
    const auto above10 = std::count_if(temp.begin(), temp.end(), [](double t) { return t > 10.0; });
    const bool marine = coldest >= -3 && coldest < 18 && warmest < 22 && above10 >= 4 && summer_dry;
    // Marine is tested before dry, so a site with 450 mm a year that meets the marine conditions
    // becomes C and not B. A known thermal zone must lie between 3 and 5 for this.
    if (marine && (!thermal_zone || (*thermal_zone >= 3 && *thermal_zone <= 5))) {
        j["subtype"] = "C";
        j["reason"] = utf8(u"满足公开Marine温度与夏干降水筛查条件"_s);
    } else if (annual < 500.0) {
        j["subtype"] = "B";
        j["reason"] = utf8(u"当前EPW年液态降水低于500 mm，按公开规则筛查为Dry"_s);
    } else {
        j["subtype"] = "A";
        j["reason"] = utf8(u"当前EPW未满足Dry或Marine筛查条件，筛查为Moist"_s);
    }
    j["status"] = "screened";
    j["monthly_precip_mm"] = number_list(precip);
    j["monthly_mean_temperature_c"] = number_list(temp);
    return j;
}

// Throws when a month lacks a mean or no complete day exists, since the day counts and degree days
// would mean nothing. A missing or unreadable STAT does not stop it.
ojson classify(const EPWData& data, const std::optional<AshraeZoneOverride>& ashrae_override,
              const std::optional<QString>& epw_path) {
    const Temperatures t = temperatures(data);
    if (!std::all_of(t.monthly_mean.begin(), t.monthly_mean.end(), [](double v) { return std::isfinite(v); }))
        throw ValueError(u"气候分区需要12个月均有有效干球温度记录"_s);
    if (t.complete_day_means.size() == 0) throw ValueError(u"气候分区没有完整的24小时日平均温度样本"_s);
    // The day means cover all years in the file, while the zone limits are for one year. With two
    // years, 300 days at or below 5 degrees become 150, which is enough for Chinese zone 1.
    const double years = double(t.years);
    const double le5 = double((t.complete_day_means <= 5.0).count()) / years;
    const double ge25 = double((t.complete_day_means >= 25.0).count()) / years;
    const auto [china_code, china_name] = china_zone({t.monthly_mean.begin(), t.monthly_mean.end()}, le5, ge25);
    const double hdd18 = design_conditions::hdd_cdd(t.complete_day_means, 18.0).hdd / years;
    const double cdd10 = design_conditions::hdd_cdd(t.complete_day_means, 10.0).cdd / years;
    // Only the number is taken here, because both moisture methods need it first. The full zone is
    // built further down, once a letter is known.
    const int thermal = ashrae_zone(hdd18, cdd10).number;

    // Both screenings run whichever one is used, since each is returned under its own key.
    const ojson epw_screening = moisture_subtype_from_epw(data, thermal);
    const double lat = data.location ? data.location->latitude : NaN;
    const double lon = data.location ? data.location->longitude : NaN;
    const ojson geographic = geoclimate::ashrae_moisture_proxy(lat, lon, thermal).to_json();

    ojson moisture;
    QString method, source, edition;
    // The geographic result is preferred and the file's own rain is the second choice. If neither
    // settles a letter, the record from the rain screening is kept for its reason.
    if (geographic["status"] == "geographic_inference") {
        moisture = geographic;
        method = u"CURRENT_EPW_THERMAL_AND_GEOGRAPHIC_MOISTURE_PROXY"_s;
        source = QString::fromStdString(geographic.value("source", std::string("Köppen-Geiger地理气候层")));
        edition = QString::fromStdString(geographic.value("edition", std::string()));
    } else if (epw_screening["status"] == "screened") {
        moisture = epw_screening;
        moisture["confidence"] = "low";
        moisture["official"] = false;
        moisture["source"] = "当前EPW降水与月温";
        moisture["edition"] = "单个天气文件";
        method = u"CURRENT_EPW_THERMAL_AND_EPW_MOISTURE_SCREENING"_s;
        source = u"当前EPW"_s;
        edition = u"单文件筛查"_s;
    } else {
        moisture = epw_screening;
        if (!moisture.contains("confidence")) moisture["confidence"] = "none";
        if (!moisture.contains("official")) moisture["official"] = false;
        method = u"CURRENT_EPW_THERMAL_ONLY"_s;
        source = u"当前EPW"_s;
        edition = u"湿度亚型资料不足"_s;
    }
    const AshraeZone zone = ashrae_zone(hdd18, cdd10, QString::fromStdString(moisture.value("subtype", std::string())));
    ojson estimate = selection_base({zone.number, zone.letter}, method, false);
    estimate["confidence"] = moisture.value("confidence", std::string("none"));
    estimate["source"] = utf8(source);
    estimate["edition"] = utf8(edition);
    estimate["result_type"] = "TAVOLINE_INFERENCE";
    // A copy, so later replacements of selection leave the estimate as it was computed.
    ojson selection = estimate;

    ojson companion;  // null without a STAT beside the EPW
    if (epw_path && !epw_path->isEmpty()) {
        if (const std::optional<QString> stat = companion_stat_path(*epw_path)) {
            try {
                const StatBundle b = weather_aux::parse_stat(*stat);
                // Lying beside the weather file under the same name is not enough: the STAT's zone
                // is adopted only if its station agrees with the location in the EPW.
                const station_match::Check station = station_match::check(b.station(), data.location, u"配套STAT"_s);
                // The station verdict is tested before the zone, so "not_found" means that the
                // station did match but the report gave no zone.
                const char* status = station.verdict == station_match::Verdict::other     ? "other_station"
                                     : station.verdict == station_match::Verdict::unknown ? "station_unknown"
                                     : b.ashrae_climate_zone                              ? "matched"
                                                                                          : "not_found";
                companion = {{"status", status},
                             {"path", utf8(*stat)}, {"sha256", utf8(b.sha256)}, {"station", utf8(station.reason)}};
                if (!station.same()) {
                    companion["reason"] = utf8(station.reason + u"；未采用其区号，按当前EPW推定"_s);
                } else if (b.ashrae_climate_zone) {
                    companion["zone"] = utf8(*b.ashrae_climate_zone);
                    companion["source_line"] = utf8(b.ashrae_climate_zone_line);
                    // A zone text that cannot be normalized throws before the assignment, so
                    // selection then still holds the estimate.
                    selection = selection_base(ashrae_zone_parts(*b.ashrae_climate_zone), u"COMPANION_ENERGYPLUS_STAT"_s, false);
                    selection["companion_stat"] = true;
                    selection["confidence"] = "source_report";
                    selection["source"] = utf8(QFileInfo(*stat).fileName());
                    selection["edition"] = "EnergyPlus STAT显式记录";
                    selection["sha256"] = utf8(b.sha256);
                } else {
                    companion["reason"] = "配套STAT未识别到完整ASHRAE气候区号";
                }
            } catch (const TavolineError& e) {
                // A STAT that cannot be read or parsed is recorded with its reason, and the
                // classification goes on without it.
                companion = {{"status", "unreadable"}, {"path", utf8(*stat)}, {"reason", utf8(u"配套STAT读取失败：%1"_s.arg(e.message()))}};
            }
        }
    }
    // Applied last, so it outranks both the STAT and the estimate. It stands outside the try block
    // above, so an invalid zone from the user ends the whole classification with an error.
    if (ashrae_override && !ashrae_override->empty()) {
        const AshraeZoneOverride& o = *ashrae_override;
        // An empty origin is reported as USER_SUPPLIED_MANUAL.
        const QString origin = o.origin.isEmpty() ? u"manual"_s : o.origin;
        selection = selection_base(ashrae_zone_parts(o.zone), u"USER_SUPPLIED_%1"_s.arg(origin.toUpper()), true);
        selection["confidence"] = "user_supplied";
        selection["source"] = utf8(o.source);
        selection["edition"] = utf8(o.edition);
        selection["match_method"] = utf8(o.match_method.isEmpty() ? u"MANUAL"_s : o.match_method);
    }

    const double t_cold = *std::min_element(t.monthly_mean.begin(), t.monthly_mean.end());
    const double t_hot = *std::max_element(t.monthly_mean.begin(), t.monthly_mean.end());
    const ojson temperature_quality = t.quality.to_json();
    // Days here are totals over all years, unlike days_le5 and days_ge25, which are per year. With
    // 365 theoretical and 360 complete days, 5 are reported as excluded.
    const auto valid_days = std::int64_t(t.complete_day_means.size());
    return {{"china", {{"code", utf8(china_code)}, {"name", utf8(china_name)}, {"method", "CURRENT_EPW_SCREENING"}}},
            {"ashrae", selection},
            {"ashrae_estimate", estimate},
            {"ashrae_thermal_screening",
             {{"zone", std::to_string(thermal)}, {"name", utf8(zone_name(thermal))}, {"method", "CURRENT_EPW_DEGREE_DAY_SCREENING"},
              {"hdd18", hdd18}, {"cdd10", cdd10}}},
            {"moisture_screening", moisture},
            {"geographic_screening", geographic},
            {"epw_moisture_screening", epw_screening},
            {"companion_stat", companion},
            {"hdd18", hdd18},
            {"cdd10", cdd10},
            {"days_le5", day_count(le5)},
            {"days_ge25", day_count(ge25)},
            {"years", t.years},
            {"sample", t.sample},
            {"t_january", t.monthly_mean[0]},
            {"t_july", t.monthly_mean[6]},
            {"t_cold_month", t_cold},
            {"t_hot_month", t_hot},
            {"annual_mean", t.annual_mean},
            {"precip_mm", epw_screening.value("annual_precip_mm", ojson())},
            {"_quality",
             {{"method_id", "TAVOLINE_CLIMATE_ZONE_INPUT_QUALITY"},
              {"algorithm_version", method_ids::DESIGN_METHOD_VERSION},
              {"temperature", temperature_quality},
              {"degree_days", {{"theoretical_days", t.theoretical_days}, {"valid_days", valid_days},
                               {"excluded_days", t.theoretical_days - valid_days}, {"years", t.years}}}}}};
}

// Reads the table as a whole: one faulty row that has a zone throws and nothing is returned, so
// the caller never gets part of a file.
std::vector<StationZoneEntry> load_station_zone_csv(const QString& path, qint64 max_bytes, int max_rows) {
    QByteArray bytes;
    try {
        // Refuses a FIFO, a device or a folder before reading from it: each would block or
        // never end.
        bytes = file_io::read_file(path, max_bytes);
    } catch (const file_io::ReadError& e) {
        // A missing or oversized file is a ValueError. One that is not a regular file, or whose
        // reading fails, is a FileError with the path and the reader's message.
        switch (e.refusal()) {
        case file_io::ReadRefusal::Missing: throw ValueError(u"站点区号CSV不存在"_s);
        case file_io::ReadRefusal::TooLarge: throw ValueError(u"站点区号CSV超过10 MB限制"_s);
        case file_io::ReadRefusal::NotRegular:
            throw FileError(u"无法读取站点区号CSV：%1（%2；请选择普通的CSV文件）"_s.arg(path, e.message()));
        case file_io::ReadRefusal::Failed: break;
        }
        throw FileError(u"无法读取站点区号CSV：%1（%2）"_s.arg(path, e.message()));
    }
    QString text = QString::fromUtf8(bytes);
    // Left in place, the byte order mark would stick to the first header name, and that column
    // would not be recognised.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const std::vector<CsvRow> rows = csv_rows(text);
    if (rows.empty()) throw ValueError(u"CSV缺少表头"_s);

    std::map<QString, qsizetype> column;  // header name -> first column holding it
    // try_emplace keeps the first of two columns with the same header.
    for (qsizetype i = 0; i < rows[0].cells.size(); ++i) column.try_emplace(rows[0].cells[i].trimmed().toLower(), i);
    std::vector<StationZoneEntry> entries;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        // The limit counts the entries kept so far, so earlier rows skipped for want of a zone do
        // not use it up.
        if (int(entries.size()) >= max_rows) throw ValueError(u"CSV记录数超过%1行限制"_s.arg(max_rows));
        std::map<std::string, QString> value;
        for (const auto& [field, aliases] : CSV_ALIASES) {
            for (const QString& alias : aliases) {
                const auto it = column.find(alias);
                // A row shorter than the header is treated as lacking the column, and the next
                // alias gets its turn.
                if (it == column.end() || it->second >= row.cells.size()) continue;
                const QString v = row.cells[it->second].trimmed();
                if (!v.isEmpty()) {
                    value[field] = v;
                    break;
                }
            }
        }
        // Rows without a zone are skipped without an error, such as the row of a template that was
        // never filled in. The checks below therefore apply only to rows that name one.
        if (value["zone"].isEmpty()) continue;
        StationZoneEntry e;
        e.line = row.line;
        try {
            e.zone = normalize_ashrae_zone(value["zone"]);
        } catch (const ValueError& error) {
            throw ValueError(u"CSV第%1行：%2"_s.arg(row.line).arg(error.message()));
        }
        // The pointers let one loop body fill both optional members of e.
        for (auto [field, target] : {std::pair{"latitude", &e.latitude}, std::pair{"longitude", &e.longitude}}) {
            if (value[field].isEmpty()) continue;
            *target = real_text::parse(value[field]);
            if (!*target) throw ValueError(u"CSV第%1行经纬度不是数字"_s.arg(row.line));
        }
        e.wmo = value["wmo"];
        e.source = value["source"];
        e.edition = value["edition"];
        // match_station_zone can find an entry only by its WMO number or by a full pair of
        // coordinates, so a row with neither could never match.
        if (e.wmo.isEmpty() && !(e.latitude && e.longitude)) throw ValueError(u"CSV第%1行必须提供WMO或经纬度"_s.arg(row.line));
        if (e.source.isEmpty() || e.edition.isEmpty()) throw ValueError(u"CSV第%1行必须提供source/edition来源字段"_s.arg(row.line));
        entries.push_back(std::move(e));
    }
    if (entries.empty()) throw ValueError(u"CSV中没有可用的站点区号记录"_s);
    return entries;
}

// Writes the header and one row filled in from the location, with zone, source and edition left
// blank for the user. The returned path is the one written, which may have gained ".csv".
QString write_station_zone_csv_template(const QString& path, const std::optional<Location>& location) {
    if (path.trimmed().isEmpty()) throw ValueError(u"未指定CSV模板路径"_s);
    const QString target = path.endsWith(u".csv", Qt::CaseInsensitive) ? path : path + u".csv"_s;
    const auto number = [](std::optional<double> v) {
        // A missing or non-finite coordinate becomes an empty cell, which load_station_zone_csv
        // reads as absent and not as a bad number.
        return v && std::isfinite(*v) ? text_format::q(text_format::py_repr(*v)) : QString();
    };
    csv_io::Writer writer;
    writer.add_row({u"wmo"_s, u"latitude"_s, u"longitude"_s, u"zone"_s, u"source"_s, u"edition"_s});
    writer.add_row({csv_io::outside(location ? location->wmo.trimmed() : QString()),
                    number(location ? std::optional(location->latitude) : std::nullopt),
                    number(location ? std::optional(location->longitude) : std::nullopt), QString(), QString(), QString()});
    writer.save(target);
    return target;
}

// An equal WMO number decides before any distance is looked at. Otherwise the nearest entry within
// the limit is taken, and without a location or a near enough entry the result is empty.
std::optional<StationZoneEntry> match_station_zone(const std::vector<StationZoneEntry>& entries,
                                                   const std::optional<Location>& location, double max_distance_km) {
    if (!location) return std::nullopt;
    const QString wmo = location->wmo.trimmed();
    if (!wmo.isEmpty()) {
        std::vector<const StationZoneEntry*> exact;
        for (const StationZoneEntry& e : entries)
            if (e.wmo.trimmed() == wmo) exact.push_back(&e);
        if (!exact.empty()) {
            // Repeated rows for one station are accepted while they agree on the zone, and the
            // first is used. A disagreement throws, since nothing tells which row is right.
            if (std::any_of(exact.begin(), exact.end(), [&](const StationZoneEntry* e) { return e->zone != exact.front()->zone; }))
                throw ValueError(u"CSV中同一WMO对应多个区号：%1"_s.arg(wmo));
            StationZoneEntry match = *exact.front();
            match.match_method = u"WMO_EXACT"_s;
            match.distance_km = 0.0;
            return match;
        }
    }
    // Reached when the location has no WMO number or the table does not list it.
    if (!std::isfinite(location->latitude) || !std::isfinite(location->longitude)) return std::nullopt;
    const StationZoneEntry* best = nullptr;
    double best_km = 0.0;
    for (const StationZoneEntry& e : entries) {
        if (!e.latitude || !e.longitude) continue;
        const double km = station_match::haversine_km(location->latitude, location->longitude, *e.latitude, *e.longitude);
        // The limit itself still counts as near enough. The strict comparison keeps the earlier
        // entry when two are equally far.
        if (km <= max_distance_km && (!best || km < best_km)) {
            best = &e;
            best_km = km;
        }
    }
    if (!best) return std::nullopt;
    // The match is a copy, so the method and distance are not written into the caller's table.
    StationZoneEntry match = *best;
    match.match_method = u"COORDINATE_NEAREST"_s;
    match.distance_km = best_km;
    return match;
}

}  // namespace climate_zones
}  // namespace tavoline
