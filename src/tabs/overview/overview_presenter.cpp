/*
 * Turns classification records, EPW data and design results into texts and numbers ready to show,
 * without touching a widget. JSON is read mostly through text_of and number_of, which give an
 * empty text or NaN for a missing or mistyped entry, so an incomplete record still fills its rows.
 * koppen_layer_gap explains an absent geographic layer; classification_presentation passes that
 * text to source_texts, and zone_source_intro accepts the same text. The functions share no
 * changing state and can be called in any order.
 */
#include "tabs/overview/overview_presenter.h"

#include "core/data_quality.h"
#include "core/epw_fields.h"
#include "core/field_masks.h"
#include "core/stats.h"
#include "core/text_format.h"

#include <QLatin1StringView>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace tavoline::overview_presenter {

using namespace Qt::StringLiterals;
using text_format::qfixed;
using ojson = nlohmann::ordered_json;

namespace {

QString text_of(const ojson& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// NaN and not zero marks a missing number, because zero is a real temperature or day count. JSON
// null also ends up as NaN.
double number_of(const ojson& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : std::nan("");
}

QString confidence_text(const QString& confidence) {
    if (confidence == u"medium") return u"中等可信度"_s;
    if (confidence == u"medium_low") return u"中低可信度"_s;
    if (confidence == u"low") return u"低可信度"_s;
    if (confidence == u"none") return u"资料不足"_s;
    // An unknown or empty grade gets a neutral word, so it never claims a confidence.
    return u"筛查结果"_s;
}

// An empty letter and an unrecognised one mean different things: the first says that the zone has
// no moisture letter, the second that it could not be decided.
QString moisture_text(const QString& letter) {
    if (letter == u"A") return u"湿润 Moist (A)"_s;
    if (letter == u"B") return u"干燥 Dry (B)"_s;
    if (letter == u"C") return u"海洋性 Marine (C)"_s;
    if (letter.isEmpty()) return u"不适用（热区7/8）"_s;
    return u"未知（当前EPW资料不足）"_s;
}

// The texts that depend on where the selected zone comes from.
struct SourceTexts {
    // source_texts fills these by position in brace lists. All six have one type, so swapping two
    // would still compile and show texts under the wrong rows.
    QString nature, basis, note, source, boundary, button;
};

// The explanation of an estimate's moisture letter when the Köppen–Geiger layer was missing
// or damaged (`layer_gap`): the letter then rests on the file's precipitation, or cannot be
// decided at all.
QString without_layer_note(const QString& layer_gap, const QString& status, const QString& reason) {
    // Both texts go into one arg() call, which replaces them in a single pass; a percent sign and
    // digit inside the first is not mistaken for a placeholder.
    if (status == u"screened") return u"%1：湿度亚型改按当前EPW液态降水判定（%2）"_s.arg(layer_gap, reason);
    return u"%1，湿度亚型只能依据当前EPW液态降水；%2，湿度亚型无法判定"_s.arg(layer_gap, reason);
}

// The zone's origins are tried by rank: the user's zone, then the STAT file's, then the estimate.
// The first two return at once, so the moisture status and the layer gap affect only an estimate.
SourceTexts source_texts(const ojson& a, const ojson& m, const std::optional<nlohmann::json>& ashrae_override,
                         const QString& layer_gap) {
    const QString zone = text_of(a, "zone");
    QString reason = text_of(m, "reason");
    if (reason.isEmpty()) reason = u"未提供"_s;
    if (a.value("user_supplied", false)) {
        // Only the origin "csv" counts as a mapping; another origin, or no override, reads as set
        // by hand. A given override must be a JSON object, since value() throws on other types.
        const bool csv = ashrae_override && ashrae_override->value("origin", std::string()) == "csv";
        return {u"用户指定 / 映射"_s,
                u"随用户提供的完整区号"_s,
                u"当前采用用户区号；Tavoline综合推定仅作后台对照"_s,
                u"%1（%2）"_s.arg(text_of(a, "source"), text_of(a, "edition")),
                u"用户提供值；软件记录来源但不验证官方性"_s,
                u"区号来源：%1 · %2（点击修改）"_s.arg(csv ? u"CSV映射"_s : u"人工指定"_s, zone)};
    }
    if (a.value("companion_stat", false)) {
        return {u"配套STAT值"_s,
                u"随STAT中的完整区号"_s,
                u"当前采用STAT区号；Tavoline综合推定仅作后台对照"_s,
                u"配套EnergyPlus STAT：%1"_s.arg(text_of(a, "source")),
                u"配套文件显式记录；未核验其官方授权来源"_s,
                u"区号来源：配套STAT · %1（点击修改）"_s.arg(zone)};
    }
    const QString status = text_of(m, "status");
    // Starts from the weakest case, with the reason as both basis and note; the branches below
    // replace only what a decided letter changes.
    SourceTexts t{{}, reason, reason, u"仅当前EPW热区筛查"_s, u"非官方ASHRAE站点值；用于前期筛查与对比"_s,
                  u"区号来源：综合推定 · %1（点击修改）"_s.arg(zone)};
    if (status == u"geographic_inference") {
        const ojson geographic = m.value("geographic", ojson::object());
        // A source "X" with the class "Cfb" gives "X：Cfb".
        t.basis = text_of(m, "source") + u"："_s + text_of(geographic, "koppen");
        t.source = u"当前EPW热区 + 开放地理湿度代理"_s;
    } else if (status == u"screened") {
        t.basis = u"当前EPW降水与月温公开判据"_s;
        t.source = u"当前EPW热区与湿度筛查"_s;
    }
    // The gap is mentioned only where the layer could have helped. An inference from geography had
    // its layer, and a zone without a moisture letter needs none.
    if (!layer_gap.isEmpty() && status != u"geographic_inference" && status != u"not_applicable")
        t.note = without_layer_note(layer_gap, status, reason);
    // A confidence grade is shown only if a letter was decided; otherwise the text says that the
    // data was too thin.
    t.nature = status == u"geographic_inference" || status == u"screened"
                   ? u"Tavoline综合推定 · "_s + confidence_text(text_of(a, "confidence"))
                   : u"湿度亚型资料不足"_s;
    return t;
}

QString degree_days(double value) { return text_format::qshown(value, 0, u" °C·d"); }
QString celsius(double value) { return text_format::qshown(value, 1, u" °C"); }

}  // namespace

ClassificationPresentation classification_presentation(const ojson& c,
                                                       const std::optional<nlohmann::json>& ashrae_override) {
    // An absent section becomes an empty object, so its rows come out blank. A section that is
    // present should be an object, because value() calls on it throw for other types.
    const ojson a = c.value("ashrae", ojson::object());
    const ojson e = c.value("ashrae_estimate", ojson::object());
    const ojson m = c.value("moisture_screening", ojson::object());
    const ojson china = c.value("china", ojson::object());
    const SourceTexts t = source_texts(a, m, ashrae_override, koppen_layer_gap(c));
    // Two decimals are kept because a count can be a mean over years: 365 days in three years give
    // 121.666…, rounded to 121.67. A count that is not finite shows the not-available text.
    const auto days = [&](const char* key) {
        const double v = number_of(c, key);
        return u"%1  天"_s.arg(std::isfinite(v) ? text_format::qplain(text_format::round_half_even(v, 2))
                                                : QString::fromUtf16(text_format::NOT_AVAILABLE));
    };
    // Counts and degree days of a file of several calendar years are yearly means, and say so.
    const QString yearly = design_conditions::annual_mean_note(c.value("years", std::int64_t{1}), c.value("sample", false));
    ClassificationPresentation p;
    p.button_text = t.button;
    p.china_rows = {
        {u"分区代号"_s, u"第 %1 区"_s.arg(text_of(china, "code"))},
        {u"分区名称"_s, text_of(china, "name")},
        {u"一月平均温度"_s, celsius(number_of(c, "t_january"))},
        {u"七月平均温度"_s, celsius(number_of(c, "t_july"))},
        {u"≤5°C 天数"_s + yearly, days("days_le5")},
        {u"≥25°C 天数"_s + yearly, days("days_ge25")},
        {u"结果性质"_s, u"当前EPW筛查估算，非官方站点附录"_s},
    };
    // The zone, name and letter come from the zone in use, but the hot-zone row comes from the
    // file's own estimate. A user's or STAT zone can thus be compared with what the weather data
    // suggests.
    p.ashrae_rows = {
        {u"ASHRAE 气候区"_s, text_of(a, "zone")},
        {u"判定性质"_s, t.nature},
        {u"ASHRAE 热区名称"_s, text_of(a, "name")},
        {u"当前EPW热区筛查"_s, QString::number(e.value("code", 0))},
        {u"CDD(10°C)"_s + yearly, degree_days(number_of(c, "cdd10"))},
        {u"HDD(18°C)"_s + yearly, degree_days(number_of(c, "hdd18"))},
        {u"湿度亚型"_s, moisture_text(text_of(a, "letter"))},
        {u"湿度依据"_s, t.basis},
        {u"依据说明"_s, t.note},
        {u"区号来源"_s, t.source},
        {u"适用边界"_s, t.boundary},
    };
    // A STAT beside the file whose zone is not taken (another station, refused, unreadable, no
    // zone) is said, not silently passed over.
    const ojson companion = c.value("companion_stat", ojson());
    // The default above is JSON null, so a record without a companion adds no row. An object
    // without a status differs from "matched" and does add one.
    if (companion.is_object() && text_of(companion, "status") != u"matched")
        p.ashrae_rows.emplace_back(u"配套STAT"_s, text_of(companion, "reason"));
    return p;
}

// Returns one entry per number in the table's order, with an empty text for a value in range, so a
// caller can match notes to values by position.
std::vector<QString> location_notes(const EPWData& dataset) {
    struct Number {
        double Location::*member;
        const char16_t* label;
        double low, high;
    };
    // The ranges an EPW location line can hold: hours from UTC as the world's clocks have them.
    static constexpr Number numbers[] = {{&Location::latitude, u"纬度", -90.0, 90.0},
                                         {&Location::longitude, u"经度", -180.0, 180.0},
                                         {&Location::timezone, u"时区", -12.0, 14.0},
                                         {&Location::elevation, u"海拔", -1000.0, 9999.9}};
    // Without a parsed location, the default values of Location go through the same tests.
    const Location location = dataset.location.value_or(Location{});
    const QStringList parts = dataset.header_raw.location.value_or(QString()).split(u',');
    std::vector<QString> notes;
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        const Number& n = numbers[i];
        const double value = location.*n.member;
        const QString label = QString::fromUtf16(n.label);
        // Must come before the range test: NaN compares false with both bounds and would pass as
        // being in range.
        if (!std::isfinite(value)) {
            // In the comma-separated EPW location line, latitude is part 6 counted from zero,
            // followed by longitude, time zone and elevation. The table above has to keep that
            // order, so that i = 2 quotes part 8, the time zone. A shorter line quotes an empty
            // text.
            const qsizetype part = qsizetype(6 + i);
            const QString raw = part < parts.size() ? parts[part].trimmed() : QString();
            notes.push_back(u"EPW 位置行的%1“%2”不是有限数值，无法显示"_s.arg(label, raw));
        } else if (value < n.low || value > n.high) {
            // Both bounds are allowed values: a time zone of 14 passes, 14.5 gets a note.
            notes.push_back(u"EPW 位置行的%1 %2 超出 %3 – %4 的范围，请核对站点信息"_s.arg(
                label, text_format::q(text_format::py_repr(value)), text_format::q(text_format::py_repr(n.low)),
                text_format::q(text_format::py_repr(n.high))));
        } else {
            notes.emplace_back();
        }
    }
    return notes;
}

// An empty result means that there is no gap, and callers test for just that. The method name
// decides whether the layer was unavailable.
QString koppen_layer_gap(const ojson& classification) {
    const auto screening = classification.find("geographic_screening");
    if (screening == classification.end() || !screening->is_object() ||
        text_of(*screening, "method") != u"KOPPEN_DATA_UNAVAILABLE")
        return {};
    const auto lookup = screening->find("geographic");
    // Damage needs its explicit flag; an unavailable layer without it is reported as missing.
    if (lookup != screening->end() && lookup->is_object() && lookup->value("raster_damaged", false))
        return u"离线Köppen–Geiger地理层已损坏或无法读取（%1）"_s.arg(text_of(*lookup, "reason"));
    return QString::fromUtf16(KOPPEN_LAYER_MISSING);
}

// Takes the text of koppen_layer_gap. If it is not empty, it opens the moisture clause, so one
// sentence frame serves both cases.
QString zone_source_intro(const QString& layer_gap) {
    const QString moisture = layer_gap.isEmpty()
                                 ? u"离线开放的Köppen–Geiger 1991–2020地理层用于湿度亚型"_s
                                 : layer_gap + u"，湿度亚型改按当前EPW液态降水筛查（降水全年为0时无法判定）"_s;
    return u"默认采用Tavoline综合推定：当前EPW的CDD/HDD用于热区，%1。该结果不是官方ASHRAE站点值；也可使用同名STAT、人工指定或导入有来源记录的CSV。"_s
        .arg(moisture);
}

QString data_integrity_text(const EPWData& data) {
    QStringList lines;
    std::vector<int> fields;
    for (const std::string_view name : epw_io::DATA_VAR_NAMES)
        fields.push_back(epw_io::require_field_index(QLatin1StringView(name.data(), qsizetype(name.size()))));
    // Every field's mask in one walk over the records.
    const std::vector<BoolMask> masks = data.n_rows == 0 ? std::vector<BoolMask>() : epw_io::missing_masks(data, fields);
    for (std::size_t k = 0; k < masks.size(); ++k) {
        const QString field = epw_io::field_name(fields[k]);
        const auto missing = masks[k].count();
        if (missing > 0) {
            // 438 missing of 8760 records give 5.0%. A single missing one rounds to 0.0% and is
            // still listed, because the test is on the count. The last percent sign of the pattern
            // is literal.
            lines << u"%1: %2%"_s.arg(data_quality::field_label(field), qfixed(100.0 * double(missing) / double(data.n_rows), 1));
        }
    }
    if (lines.isEmpty()) return u"✓ 无明显缺测"_s;
    return u"缺测变量（按 EPW 字段缺失码识别）：\n"_s + lines.join(u'\n');
}

QString design_preview_text(const DesignResult& d) {
    using design_conditions::format_value;
    // An absent key goes to format_value as NaN, so each line keeps its shape when a value could
    // not be computed.
    const auto v = [&](const char* key, int precision, const QString& unit) {
        return format_value(d.contains(key) ? d.value(key) : std::nan(""), precision, unit);
    };
    const QString c = u"°C"_s, dd = u"°C·d"_s;
    return QStringList{
        u"▤ 关键设计参数预览"_s,
        u"制冷 0.4%: DB="_s + v("cool_0.4_DB", 1, c) + u" | MCWB="_s + v("cool_0.4_MCWB", 1, c) + u" | DP="_s +
            v("cool_0.4_DP", 1, c),
        u"供暖 99.6%: DB="_s + v("heat_99.6_DB", 1, c) + u" | MCWB="_s + v("heat_99.6_MCWB", 1, c),
        u"HDD 18.3°C: "_s + v("HDD_18.3", 0, dd) + u" | CDD 18.3°C: "_s + v("CDD_18.3", 0, dd),
        u"年总辐射: "_s + design_conditions::annual_radiation_text(d.to_json()) + u" | 年均 RH: "_s +
            v("RH_mean", 0, u"%"_s),
        design_conditions::quality_summary_text(&d),
    }.join(u'\n');
}

// The empty field of the last entry is what card_content takes as the sign to show the row count.
// The other names must match its comparisons, which choose decimals and unit.
const CardSpec CARDS[6] = {
    {u"年均干球温度 (°C)", u"℃", "#f5871f", "drybulb"},
    {u"年均相对湿度 (%)", u"☂", "#2d7ff9", "rh"},
    {u"年均风速 (m/s)", u"〰", "#29e0c0", "wind_speed"},
    {u"本站气压 (Pa)", u"◎", "#a4adbd", "pressure"},
    {u"全球水平辐射 (Wh/m²)", u"☀", "#f5d019", "glob_horiz_rad"},
    {u"数据行数", u"▦", "#6cb0ff", ""},
};

CardContent card_content(const EPWData& data, const CardSpec& card) {
    const QString field = QString::fromLatin1(card.field);
    // The row count has no monthly course, so no series is returned with it.
    if (field.isEmpty()) return {u"%1 行"_s.arg(data.n_rows), std::nullopt};
    const stats::AnnualAndMonthly summary = stats::annual_and_monthly(data, field, {ProfileStatistic::mean});
    const double mean = summary.annual.mean;
    QString value = QString::fromUtf16(text_format::NOT_AVAILABLE);
    if (std::isfinite(mean)) {
        if (field == u"drybulb") value = qfixed(mean, 1) + u" °C"_s;
        else if (field == u"rh") value = qfixed(mean, 0) + u" %"_s;
        else if (field == u"wind_speed") value = qfixed(mean, 1) + u" m/s"_s;
        else if (field == u"pressure") value = qfixed(mean, 0) + u" Pa"_s;
        else value = qfixed(mean, 0) + u" Wh/m²"_s;
    }
    // Stored in a named array so that both iterators below come from the same object. Months
    // without a finite mean stay in the series, and spark_range skips them.
    const Eigen::ArrayXd monthly = summary.monthly.column(ProfileStatistic::mean);
    return {value, std::vector<double>(monthly.begin(), monthly.end())};
}

// Gives the vertical range of a small curve, or nothing when there are fewer than two values or
// none is finite.
std::optional<std::pair<double, double>> spark_range(const std::vector<double>& values) {
    if (values.size() < 2) return std::nullopt;
    // The bounds start inverted, so lo > hi after the loop can only mean that no finite value was
    // seen.
    double lo = INFINITY, hi = -INFINITY;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) return std::nullopt;
    // A flat curve, or one with a single finite value, would have a range of zero height; a
    // constant 20 gets 19.5 to 20.5.
    if (lo == hi) return std::pair{lo - 0.5, hi + 0.5};
    // Values from 10 to 30 get a pad of 0.15 × 20 = 3 and so the range 7 to 33, which keeps the
    // extremes off the edge.
    const double pad = 0.15 * (hi - lo);
    return std::pair{lo - pad, hi + pad};
}

}  // namespace tavoline::overview_presenter
