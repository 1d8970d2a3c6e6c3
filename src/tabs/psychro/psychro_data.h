#pragma once
// The psychrometric page's period data: the records of a period that may be plotted, the day
// lists of the date controls, the pressure notices and the chart options the controls stand
// for. Pure functions over plain control values; the period and pressure themselves, which the
// comfort workspace shares, are in tabs/analysis_basis.h.

#include "core/data_quality.h"
#include "core/epw_io.h"
#include "core/option_table.h"
#include "tabs/analysis_basis.h"

#include <QString>
#include <QStringList>

#include <Eigen/Core>

#include <array>
#include <utility>
#include <vector>

namespace tavoline {

// The "%02d月%02d日 %02d:00" texts of a period's records, led by the record's year where the
// file's records run across a year end; formatted only when read: a redraw shows none of them,
// a hover one and a table all of them.
class PeriodTimeLabels {
public:
    explicit PeriodTimeLabels(bool with_year = false) : with_year_(with_year) {}
    void push_back(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t epw_hour);
    void reserve(std::size_t n) { stamps_.reserve(n); }
    qsizetype size() const { return qsizetype(stamps_.size()); }
    // The text of record i of the period; empty outside the period, as QStringList::value.
    QString value(qsizetype i) const;
    QStringList all() const;

private:
    struct Stamp {
        std::int64_t year, month, day, epw_hour;
    };
    std::vector<Stamp> stamps_;
    bool with_year_ = false;
};

// The records of the chosen period that are valid for psychrometrics.
struct PeriodWeather {
    BoolMask period_mask;
    std::vector<Eigen::Index> source_indices;  // 0-based, file order
    PeriodTimeLabels time_labels;
    Eigen::ArrayXd tdb;       // °C
    Eigen::ArrayXd rh;        // %
    Eigen::ArrayXd pressure;  // Pa
    std::int64_t selected_count = 0;
    std::int64_t omitted = 0;
    QualityMask quality;

    bool empty() const { return source_indices.empty(); }
};

namespace psychro_data {

// Days per month when the file gives none for a month (February with 29).
inline constexpr std::array<int, 12> MONTH_LENGTHS{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// "%02d月%02d日 %02d:00": a state at its stamp, the EPW hour itself (hour 14 reads 14:00).
QString format_epw_time(std::int64_t month, std::int64_t day, std::int64_t epw_hour);
// Record i of `data` as the page names it: format_epw_time, led by its year where the file's
// records run across a year end.
QString record_time(const EPWData& data, Eigen::Index i);

// The sorted distinct days the file has in `month`; 1 .. the month length without data or
// without a record of that month.
std::vector<int> valid_days_for_month(const EPWData* data, int month);

// The valid records of a period mask.
PeriodWeather weather_for_period(const EPWData& data, const BoolMask& period_mask);

// "参考压力 %.3f kPa · %s".
QString pressure_info_text(const ReferencePressure& pressure);
// The contradiction notice of the file's median station pressure; empty when it agrees with the
// elevation or the file states no elevation.
QString median_pressure_notice(const EPWData& data);
// What stands beside the pressure choice while the file's median contradicts its elevation: under
// the median, the notice pointing to the elevation's pressure; under the elevation, the notice with
// the median still open to choose. Empty otherwise, and under a custom pressure.
QString pressure_warning_text(const EPWData& data, PressureMode mode);
// The mode a new file starts in, from the mode the user left: the elevation's pressure instead of
// a median that contradicts the elevation; any other mode as it is.
PressureMode starting_pressure_mode(const EPWData& data, PressureMode chosen);

enum class ColourBy { none, month, hour, wind_speed, radiation, cloud, dewpoint };
inline constexpr OptionTable<ColourBy, 7> COLOUR_BY{{
    {ColourBy::none, u"无（统一颜色）"},
    {ColourBy::month, u"月份"},
    {ColourBy::hour, u"时刻"},
    {ColourBy::wind_speed, u"风速 (m/s)"},
    {ColourBy::radiation, u"太阳辐射 (Wh/m²)"},
    {ColourBy::cloud, u"云量"},
    {ColourBy::dewpoint, u"露点温度 (°C)"},
}};

enum class PointSize { automatic, small, medium, large };
inline constexpr OptionTable<PointSize, 4> POINT_SIZES{{
    {PointSize::automatic, u"自动（推荐）"},
    {PointSize::small, u"小"},
    {PointSize::medium, u"中"},
    {PointSize::large, u"大"},
}};

enum class FrequencyUnit { hours, share };
inline constexpr OptionTable<FrequencyUnit, 2> FREQUENCY_UNITS{{
    {FrequencyUnit::hours, u"出现小时数"},
    {FrequencyUnit::share, u"时段占比 (%)"},
}};

enum class GridPrecision { automatic, coarse, medium, fine };
inline constexpr OptionTable<GridPrecision, 4> GRID_PRECISIONS{{
    {GridPrecision::automatic, u"自动"},
    {GridPrecision::coarse, u"粗"},
    {GridPrecision::medium, u"中"},
    {GridPrecision::fine, u"细"},
}};

// The chart's names: "auto", "small", "medium", "large" and "auto", "coarse", "medium", "fine".
QString point_size_mode(PointSize size);
QString frequency_precision(GridPrecision precision);
// "rh", "enthalpy", "wetbulb", "volume" in this order, for the boxes that are on.
QStringList skeleton_layers(bool rh, bool enthalpy, bool wetbulb, bool volume);

}  // namespace psychro_data
}  // namespace tavoline
