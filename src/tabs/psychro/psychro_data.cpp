/*
 * Turns weather records and plain control values into what the psychrometric page plots and
 * prints. The central step, weather_for_period, keeps a record only when the period mask and the
 * quality mask both admit it, and stores the survivors as parallel arrays whose source_indices
 * lead back to the file's records. Their time stamps are kept as numbers and become text on
 * reading. The pressure notice, the warning and the starting mode all rest on the same
 * station-pressure check, so they agree with one another.
 */
#include "tabs/psychro/psychro_data.h"

#include "core/station_pressure.h"
#include "core/epw_fields.h"
#include "core/epw_io.h"
#include "charts/psychro_chart.h"
#include "core/text_format.h"
#include "core/time_model.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>

namespace tavoline::psychro_data {

QString format_epw_time(std::int64_t month, std::int64_t day, std::int64_t epw_hour) {
    return time_model::format_components(month, day, epw_hour, QString::fromLatin1(time_model::SEMANTIC_STATE));
}

// Whether the year is shown is decided from the time columns of the whole file, not from record i,
// so records of one file are named in the same form.
QString record_time(const EPWData& data, Eigen::Index i) {
    const TimeColumns time = data.time_columns();
    return time_model::format_record(time, i, QString::fromLatin1(time_model::SEMANTIC_STATE), true,
                                     time_model::spans_years(time));
}

}  // namespace tavoline::psychro_data

namespace tavoline {

void PeriodTimeLabels::push_back(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t epw_hour) {
    stamps_.push_back({year, month, day, epw_hour});
}

QString PeriodTimeLabels::value(qsizetype i) const {
    // Tested while the index is still signed: after the cast to std::size_t, -1 would become a
    // huge index.
    if (i < 0 || i >= size()) return {};
    const Stamp& s = stamps_[std::size_t(i)];
    return with_year_ ? time_model::format_dated(s.year, s.month, s.day, s.epw_hour,
                                                 QString::fromLatin1(time_model::SEMANTIC_STATE))
                      : psychro_data::format_epw_time(s.month, s.day, s.epw_hour);
}

QStringList PeriodTimeLabels::all() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) out.push_back(value(i));
    return out;
}

}  // namespace tavoline

namespace tavoline::psychro_data {

std::vector<int> valid_days_for_month(const EPWData* data, int month) {
    if (data != nullptr && data->n_rows > 0) {
        // The set sorts the days and drops repeats: 24 hourly records of one day leave one entry.
        std::set<int> days;
        for (Eigen::Index i = 0; i < data->n_rows; ++i) {
            if (data->month(i) == month) days.insert(int(data->day(i)));
        }
        // A month without records falls through to the calendar list, so the result is never empty
        // and a caller can select its first entry.
        if (!days.empty()) return {days.begin(), days.end()};
    }
    // The clamp keeps at() from throwing. Month 0, which a combo box without a current row yields
    // (-1 + 1), gets the 31 days of January.
    std::vector<int> all(std::size_t(MONTH_LENGTHS.at(std::size_t(std::clamp(month, 1, 12) - 1))));
    for (std::size_t d = 0; d < all.size(); ++d) all[d] = int(d) + 1;
    return all;
}

// The mask needs an entry for each record of the file, since it is indexed by file record.
PeriodWeather weather_for_period(const EPWData& data, const BoolMask& period_mask) {
    PeriodWeather w;
    w.period_mask = period_mask;
    const Eigen::ArrayXd tdb = epw_io::clean_values(u"drybulb", data.get(u"drybulb"));
    const Eigen::ArrayXd rh = epw_io::clean_values(u"rh", data.get(u"rh"));
    const Eigen::ArrayXd p = epw_io::clean_values(u"pressure", data.get(u"pressure"));
    w.quality = data_quality::analysis_quality(data, QStringLiteral("psychrometric"));
    w.selected_count = period_mask.count();
    // Walking the file forwards leaves source_indices ascending and without duplicates.
    for (Eigen::Index i = 0; i < data.n_rows; ++i) {
        if (period_mask(i) && w.quality.valid(i)) w.source_indices.push_back(i);
    }
    const auto n = Eigen::Index(w.source_indices.size());
    w.tdb.resize(n);
    w.rh.resize(n);
    w.pressure.resize(n);
    w.time_labels = PeriodTimeLabels(time_model::spans_years(data.time_columns()));
    w.time_labels.reserve(std::size_t(n));
    for (Eigen::Index k = 0; k < n; ++k) {
        // k is the place within the period and i the record in the file; the cleaned columns are
        // read by i and the results written by k, so position k means the same record in each
        // array.
        const Eigen::Index i = w.source_indices[std::size_t(k)];
        w.tdb(k) = tdb(i);
        w.rh(k) = rh(i);
        w.pressure(k) = p(i);
        w.time_labels.push_back(data.year(i), data.month(i), data.day(i), data.hour(i));
    }
    // Counts records the period chose but the quality mask refused: 744 selected hours with 740
    // valid ones give 4.
    w.omitted = w.selected_count - n;
    return w;
}

QString pressure_info_text(const ReferencePressure& pressure) {
    return QStringLiteral("参考压力 %1 kPa · %2").arg(text_format::qfixed(pressure.kPa, 3), pressure.source);
}

QString pressure_warning_text(const EPWData& data, PressureMode mode) {
    // A custom pressure does not come from the file, so a contradiction within the file has no
    // bearing on it.
    if (mode == PressureMode::custom) return {};
    const QString notice = median_pressure_notice(data);
    if (notice.isEmpty()) return {};
    if (mode == PressureMode::median)
        return notice + QStringLiteral("（“%1”）").arg(option_label(PRESSURE_MODES, PressureMode::elevation));
    return notice + QStringLiteral("；本页已按此计算，仍可改选 EPW 全年中位压力");
}

PressureMode starting_pressure_mode(const EPWData& data, PressureMode chosen) {
    // Both conditions are needed: a custom or elevation choice passes through even when the file
    // contradicts itself.
    if (chosen == PressureMode::median && station_pressure::data_pressure(data).check.contradicts) return PressureMode::elevation;
    return chosen;
}

QString median_pressure_notice(const EPWData& data) { return station_pressure::data_pressure(data).check.notice; }

QString point_size_mode(PointSize size) {
    // There is no default label, so a compiler can warn when an enumerator is added; automatic
    // shares the return after the switch.
    switch (size) {
        case PointSize::small: return QStringLiteral("small");
        case PointSize::medium: return QStringLiteral("medium");
        case PointSize::large: return QStringLiteral("large");
        case PointSize::automatic: break;
    }
    return QStringLiteral("auto");
}

QString frequency_precision(GridPrecision precision) {
    switch (precision) {
        case GridPrecision::coarse: return QStringLiteral("coarse");
        case GridPrecision::medium: return QStringLiteral("medium");
        case GridPrecision::fine: return QStringLiteral("fine");
        case GridPrecision::automatic: break;
    }
    return QStringLiteral("auto");
}

// The order of the tests fixes the order of the list. Equal boxes must give equal lists, because
// under_points_key writes the list into its key.
QStringList skeleton_layers(bool rh, bool enthalpy, bool wetbulb, bool volume) {
    QStringList layers;
    if (rh) layers << QString::fromUtf16(psychro_chart::LAYER_RH);
    if (enthalpy) layers << QString::fromUtf16(psychro_chart::LAYER_ENTHALPY);
    if (wetbulb) layers << QString::fromUtf16(psychro_chart::LAYER_WETBULB);
    if (volume) layers << QString::fromUtf16(psychro_chart::LAYER_VOLUME);
    return layers;
}

}  // namespace tavoline::psychro_data
