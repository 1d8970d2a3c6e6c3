#pragma once
// The period and reference pressure the psychrometric chart is drawn on, which the comfort
// analysis shares. The chart page's controls write one AnalysisBasis; the chart, its tables, its
// project section and the comfort request read it, and reading changes nothing. The record
// mask, the period text and the pressure are pure functions of these values and the dataset, so
// every reader of one state gets the same answer.

#include "core/epw_io.h"
#include "core/option_table.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tavoline {

enum class DateMode : unsigned char { Year, Month, Day, Hour, Season, Custom };

// The date controls as values: month and day numbers, the hour bucket, the season position.
struct PeriodControls {
    std::optional<DateMode> mode = DateMode::Year;  // none: no radio button on
    int month = 1;
    int day_month = 1;
    int day = 1;  // the day number of the chosen day item
    int hour_month = 1;
    int hour_day = 1;
    int hour = 0;     // bucket 0..23; EPW hour = bucket + 1
    int season = -1;  // position in SEASON_MAP of the first season on; -1 for none
    int start_month = 1, start_day = 1, end_month = 12, end_day = 31;

    friend bool operator==(const PeriodControls&, const PeriodControls&) = default;
};

struct ReferencePressure {
    double kPa = 101.325;
    QString source;
};

namespace psychro_data {

struct Season {
    const char16_t* label;
    std::array<int, 3> months;
};
inline constexpr std::array<Season, 4> SEASON_MAP{{
    {u"春", {3, 4, 5}},
    {u"夏", {6, 7, 8}},
    {u"秋", {9, 10, 11}},
    {u"冬", {12, 1, 2}},
}};

enum class PressureMode { median, elevation, custom };
inline constexpr OptionTable<PressureMode, 3> PRESSURE_MODES{{
    {PressureMode::median, u"EPW全年中位压力（推荐）"},
    {PressureMode::elevation, u"按站点海拔计算"},
    {PressureMode::custom, u"自定义压力"},
}};

// One flag per record of the file: inside the period, whatever its quality.
BoolMask get_mask(const EPWData& data, const PeriodControls& controls);

// The chart pressure of a pressure mode: the file's median station pressure, its elevation's
// standard atmosphere or the custom value.
ReferencePressure reference_pressure(const EPWData& data, PressureMode mode, double custom_kpa);

QString period_text(const PeriodControls& controls);

}  // namespace psychro_data

class AnalysisBasis : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const PeriodControls& period() const { return period_; }
    psychro_data::PressureMode pressure_mode() const { return pressure_mode_; }
    double custom_pressure_kpa() const { return custom_pressure_kpa_; }
    // Counts the changes, so that a reader can tell whether what it read is still the basis.
    std::uint64_t revision() const { return revision_; }

    BoolMask mask(const EPWData& dataset) const;
    QString period_text() const;
    ReferencePressure reference_pressure(const EPWData& dataset) const;

    // Each announces changed() when it changes a value, and only then.
    void set_period(const PeriodControls& period);
    void set_pressure(psychro_data::PressureMode mode, double custom_kpa);

Q_SIGNALS:
    void changed();

private:
    void note_change();

    PeriodControls period_;
    psychro_data::PressureMode pressure_mode_ = psychro_data::PressureMode::median;
    double custom_pressure_kpa_ = 101.325;
    std::uint64_t revision_ = 0;
};

}  // namespace tavoline
