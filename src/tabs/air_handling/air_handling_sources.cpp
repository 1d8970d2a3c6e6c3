/*
 * Decides which air states can be recomputed from the loaded weather data, recomputes them, and
 * composes the DDY/STAT status texts. WorkingDataSources::expected() goes back to the record index
 * or design season noted in a state's meta and returns the dry bulb and humidity ratio together
 * with the meta fields to write back; deviates() measures a state against such values. Design
 * points and cleaned columns are filled on first use and kept for the object's life. The free
 * functions hold no state: the status line is built first, and a comparison segment is later
 * appended to it or cut from it as plain text.
 */
#include "tabs/air_handling/air_handling_sources.h"

#include "core/design_conditions.h"
#include "core/errors.h"
#include "core/hvac_process.h"
#include "core/psychrometrics.h"
#include "core/text_format.h"
#include "core/time_model.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <set>

namespace tavoline::air_handling_sources {
namespace {

// Both kinds of comparison segment start with this; the status line holds at most one.
const QString SEGMENT_MARK = QStringLiteral(" · 与当前单年EPW对照");
const QString FAILED_MARK = QStringLiteral(" · EPW对照失败：");

// Another station's design values are still the user's to use, but never unmarked.
QString station_notice(const StationIdentity& station, const EPWData* data, const QString& kind) {
    if (data == nullptr) return {};
    const station_match::Check check = station_match::check(station, data->location, kind);
    return check.same() ? QString() : QStringLiteral(" · ⚠ ") + check.reason;
}

}  // namespace

bool meta_equals(const nlohmann::json& meta, const char* key, const nlohmann::json& expected) {
    if (!meta.is_object()) return false;
    const auto it = meta.find(key);
    return it != meta.end() && *it == expected;
}

bool is_syncable_source(const AirState& state) {
    // The EPW source is enough by itself, but DESIGN_CONDITION is shared with points taken from a
    // DDY file, so only the origin in meta tells a recomputed design point from an imported one.
    if (state.source == u"EPW") return true;
    return state.source == u"DESIGN_CONDITION" && meta_equals(state.meta, "origin", ORIGIN_DESIGN);
}

bool is_stale(const AirState& state) { return meta_equals(state.meta, "source_stale", true); }

// The limits are inclusive and each quantity is judged alone: against an expected 25.000 °C a dry
// bulb of 25.004 still matches and 25.006 deviates, and a pressure off by 0.01 kPa deviates even
// when the other two agree.
bool deviates(const AirState& state, double expected_tdb, double expected_w_gkg, double p_kPa) {
    // Negated comparisons so that a NaN on either side counts as a difference.
    return !(std::abs(state.dry_bulb - expected_tdb) <= STALE_T_C) ||
           !(std::abs(state.humidity_ratio - expected_w_gkg) <= STALE_W_GKG) ||
           !(std::abs(state.pressure_kPa - p_kPa) <= STALE_P_KPA);
}

std::vector<int> import_days(const EPWData* data, int month) {
    if (data == nullptr) return [month] {
        // 2001 is a common year, so month 2 gives 1 to 28 and no 29.
        std::vector<int> all(std::size_t(QDate(2001, month, 1).daysInMonth()));
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = int(i) + 1;
        return all;
    }();
    // The set drops repeats and sorts in one go: the hourly rows of one day collapse to a single
    // entry, and rows in any order still give ascending days. A month without rows gives an empty
    // list.
    std::set<int> days;
    for (Eigen::Index i = 0; i < data->n_rows; ++i) {
        if (data->month(i) == month) days.insert(int(data->day(i)));
    }
    return {days.begin(), days.end()};
}

QString ddy_status(const DdyBundle& bundle, const EPWData* data) {
    int usable = 0;
    // Unusable design days stay in the total, so five conditions of which three are valid read
    // 3/5.
    for (const DesignDayCondition& c : bundle.conditions) usable += c.valid() ? 1 : 0;
    const QString site = bundle.location.present && !bundle.location.name.isEmpty() ? bundle.location.name
                                                                                     : QStringLiteral("未命名站点");
    const QString notes = bundle.warnings.isEmpty() ? QString()
                                                    : QStringLiteral(" · 另有 %1 条提示").arg(bundle.warnings.size());
    return QStringLiteral("DDY：%1 · %2/%3 个可用设计日%4").arg(site).arg(usable).arg(bundle.conditions.size()).arg(notes) +
           station_notice(bundle.station(), data, QStringLiteral("DDY"));
}

QString stat_status(const StatBundle& bundle, const EPWData* data) {
    const QString site = bundle.location.isEmpty() ? QFileInfo(bundle.path).fileName() : bundle.location;
    const QString source = bundle.design_source.isEmpty() ? QString::fromUtf16(DESIGN_SOURCE_UNKNOWN) : bundle.design_source;
    return QStringLiteral("STAT：%1 · 设计条件来源：%2（用于校核，不直接创建逐时点）").arg(site, source) +
           station_notice(bundle.station(), data, QStringLiteral("STAT"));
}

QString aux_status(const std::optional<DdyBundle>& ddy, const std::optional<StatBundle>& stat, const EPWData* data) {
    QStringList lines;
    if (stat) lines << stat_status(*stat, data);
    // The DDY line has to come last, because with_comparison_segment cuts from a mark to the end
    // of the text and would take any line below with it.
    if (ddy) lines << ddy_status(*ddy, data);
    return lines.isEmpty() ? QString::fromUtf16(NO_AUX_STATUS) : lines.join(u'\n');
}

QString with_comparison_segment(const QString& status, const QString& segment) {
    QString base = status;
    // A segment runs to the end of the text, so cutting at its mark removes the whole of it. Both
    // marks are tried because the previous comparison may have succeeded or failed; repeated calls
    // therefore replace the segment and do not pile up.
    for (const QString& mark : {SEGMENT_MARK, FAILED_MARK}) {
        const qsizetype at = base.indexOf(mark);
        if (at >= 0) base.truncate(at);
    }
    return base + segment;
}

ComparisonSpread comparison_spread(const std::vector<DdyComparisonRow>& rows) {
    ComparisonSpread spread;
    for (const DdyComparisonRow& r : rows) {
        spread.monthly += r.omission == DdyOmission::Monthly ? 1 : 0;
        spread.unheld += r.omission == DdyOmission::UnheldPercentage ? 1 : 0;
        // A row without a difference counts only towards its cause: differences of -1.2 and 0.4
        // beside one monthly row without a difference give rows 2, max_abs_delta 1.2 and monthly
        // 1.
        if (!r.delta_tdb_c) continue;
        ++spread.rows;
        spread.max_abs_delta = std::max(spread.max_abs_delta, std::abs(*r.delta_tdb_c));
    }
    return spread;
}

QString omission_text(const ComparisonSpread& spread) {
    QStringList why;
    if (spread.monthly > 0) why << QStringLiteral("%1 个为月设计日（当前EPW设计结果只有全年值）").arg(spread.monthly);
    if (spread.unheld > 0) {
        why << QStringLiteral("%1 个的保证率不在当前EPW设计结果之列（制冷 0.4/1/2%、采暖 99.6/99/98/96%）").arg(spread.unheld);
    }
    if (why.isEmpty()) return {};
    return QStringLiteral("另有 %1 个设计日未对照：%2").arg(spread.monthly + spread.unheld).arg(why.join(QStringLiteral("，")));
}

QString comparison_segment(const std::vector<DdyComparisonRow>& rows) {
    const ComparisonSpread spread = comparison_spread(rows);
    const QString omitted = omission_text(spread);
    // Left-out days alone still produce a segment, with a count of 0 followed by the reasons.
    if (spread.rows == 0 && omitted.isEmpty()) return {};
    QString segment = SEGMENT_MARK + QStringLiteral(" %1 项").arg(spread.rows);
    // Without a compared row the maximum would print as 0.0 and read as perfect agreement, so it
    // is left out.
    if (spread.rows > 0) segment += QStringLiteral("，最大干球差 %1°C").arg(text_format::qfixed(spread.max_abs_delta, 1));
    return omitted.isEmpty() ? segment : segment + QStringLiteral("；") + omitted;
}

QString recorded_path(const QString& path, const QString& policy) {
    // Any policy other than "filename" keeps the path as given.
    return policy == u"filename" ? QFileInfo(path).fileName() : path;
}

namespace {

// Only JSON integers pass: 12 is accepted, while 12.0, "12" and true give nullopt, so expected()
// refuses such an index instead of reading some other record.
std::optional<std::int64_t> integer_of(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) return std::int64_t(value.get<std::uint64_t>());
    return std::nullopt;
}

// What the winter point's humidity rests on, for its provenance.
QString winter_humidity_basis(std::int64_t hours) {
    return QStringLiteral("含湿量取干球温度不高于采暖99.6%设计干球的 %1 个有效小时按各自干球与相对湿度算得的平均值；"
                          "伴随平均湿球属于更冷的小时，不用于此点").arg(hours);
}

// The state of a source, or the reason it is none.
MoistAirState valid_state(const MoistAirState& st, const QString& otherwise) {
    // The state's own reason is preferred; the fallback text serves only when that is empty.
    // Whatever is returned can be read without checking valid again.
    if (!st.valid) throw ValueError(st.reason.isEmpty() ? otherwise : st.reason);
    return st;
}

}  // namespace

DesignSeason design_season(bool summer) {
    if (summer) {
        // The season word is stored in meta as design_season and read back by expected(), so
        // changing it would cut saved points off from their source.
        return {QStringLiteral("夏季设计点 0.4%"), "当前EPW逐时重算：制冷0.4%干球/伴随湿球", "summer",
                QStringLiteral("该设计点缺少有效干球温度或伴随湿球温度；请在数据质量中心检查温度、相对湿度与本站气压。")};
    }
    return {QStringLiteral("冬季设计点 99.6%"), "当前EPW逐时重算：采暖99.6%干球/同批小时平均含湿量", "winter",
            QStringLiteral("该设计点缺少有效干球温度或伴随含湿量；请在数据质量中心检查温度、相对湿度与本站气压。")};
}

nlohmann::json design_method(const DesignSeason& season, const DesignPoint& point) {
    nlohmann::json meta = {{"method", season.method}};
    // Compared as a string_view because == on two const char pointers would compare addresses and
    // not text.
    if (season.season == std::string_view("winter")) meta["humidity_basis"] = winter_humidity_basis(point.hours).toStdString();
    return meta;
}

WorkingDataSources::WorkingDataSources(std::shared_ptr<const EPWData> data, std::int64_t revision, double pressure_kpa)
    : data_(std::move(data)), revision_(revision), p_kpa_(pressure_kpa) {}

DesignPoint WorkingDataSources::design_point(bool summer) {
    // A reference to the cache slot, so the assignments below fill the member. A point holding NaN
    // is cached like any other and not computed again.
    std::optional<DesignPoint>& point = summer ? summer_ : winter_;
    if (point) return *point;
    if (summer) {
        const auto c = design_conditions::cooling_design_wet_bulb(*data_, 0.4, p_kpa_);
        // The factor turns kg/kg into the g/kg used by the states, for example 0.0105 into 10.5.
        point = DesignPoint{c.drybulb_c, 1000.0 * psychrometrics::humidity_ratio(c.drybulb_c, c.wet_bulb_c, p_kpa_), c.hours};
    } else {
        const auto h = design_conditions::heating_design_humidity(*data_, 99.6, p_kpa_);
        point = DesignPoint{h.drybulb_c, h.humidity_ratio_gkg, h.hours};
    }
    return *point;
}

std::pair<double, double> WorkingDataSources::hour(Eigen::Index record) {
    // tdb_ stands for both columns, which are filled together. The record is not range-checked
    // here; that is the caller's duty.
    if (!tdb_) {
        tdb_ = epw_io::clean_values(u"drybulb", data_->get(u"drybulb"));
        rh_ = epw_io::clean_values(u"rh", data_->get(u"rh"));
    }
    return {(*tdb_)(record), (*rh_)(record)};
}

SourceValues WorkingDataSources::expected(const AirState& state) {
    SourceValues out;
    const EPWData& d = *data_;
    const nlohmann::json& meta = state.meta;
    if (state.source == u"EPW") {
        const auto index = meta.is_object() && meta.contains("source_index") ? integer_of(meta["source_index"]) : std::nullopt;
        if (!index) throw ValueError(QStringLiteral("缺少EPW记录索引，无法核对来源"));
        // A stored index can outlive the data it was taken from, so both ends are checked before a
        // column is read: with 8760 rows, 8759 is the last index accepted.
        if (*index < 0 || *index >= d.n_rows) throw ValueError(QStringLiteral("原EPW记录已不存在"));
        const auto [tdb, rh] = hour(*index);
        // The state is rebuilt at the pressure of these sources, not at the one the point was
        // stored with.
        const MoistAirState st = valid_state(hvac_process::state_from_TRH(tdb, rh, p_kpa_), QStringLiteral("无效湿空气状态"));
        out.tdb = st.Tdb;
        out.w_gkg = st.W_gkg;
        // The index alone identifies the record; month, day and hour are read again because the
        // row may now carry other values than when the point was made.
        out.updates = {{"source_index", *index},
                       {"month", int(d.month(*index))},
                       {"day", int(d.day(*index))},
                       {"hour", time_model::hour_bucket(d.hour(*index))},
                       {"source_tdb", tdb},
                       {"source_rh", rh},
                       {"source_pressure_kPa", p_kpa_}};
        return out;
    }
    if (is_syncable_source(state)) {
        // A meta naming neither season is refused, since falling through would treat it as a
        // winter point.
        const bool summer = meta_equals(meta, "design_season", "summer");
        if (!summer && !meta_equals(meta, "design_season", "winter")) throw ValueError(QStringLiteral("缺少有效的设计季节标记"));
        const DesignPoint point = design_point(summer);
        const MoistAirState st = valid_state(hvac_process::state_from_TW(point.db, point.w_gkg, p_kpa_), QStringLiteral("无效设计空气状态"));
        out.tdb = st.Tdb;
        out.w_gkg = st.W_gkg;
        // A point made before its humidity rested on the hours' humidity ratio takes the new method on sync.
        out.updates = design_method(design_season(summer), point);
        // Merged into the method fields set above, which stay in place.
        out.updates.update({{"source_tdb", point.db}, {"source_w_gkg", point.w_gkg}, {"source_pressure_kPa", p_kpa_}});
        return out;
    }
    // DDY points end here: they share the DESIGN_CONDITION source but carry another origin.
    throw ValueError(QStringLiteral("该状态点不属于当前EPW来源"));
}

}  // namespace tavoline::air_handling_sources
