#pragma once
// The vocabulary the time-series page, its filters, tables and readout share: the variables,
// the chart modes and the calendar of the time index. No widgets.

#include "charts/timeseries_charts.h"
#include "core/epw_io.h"

#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

namespace tavoline::timeseries_shared {

struct VarLabel {
    const char* field;
    const char16_t* label;
};

// In the order of both variable lists.
inline constexpr std::array<VarLabel, 12> VAR_LABELS{{
    {"drybulb", u"干球温度 (°C)"},
    {"dewpoint", u"露点温度 (°C)"},
    {"rh", u"相对湿度 (%)"},
    {"pressure", u"本站气压 (Pa)"},
    {"wind_dir", u"风向 (deg)"},
    {"wind_speed", u"风速 (m/s)"},
    {"horiz_ir", u"天空红外辐射 (Wh/m²)"},
    {"glob_horiz_rad", u"全球水平辐射 (Wh/m²)"},
    {"diff_horiz_rad", u"散射水平辐射 (Wh/m²)"},
    {"tot_sky_cover", u"总云量 (tenths)"},
    {"visibility", u"能见度 (km)"},
    {"precip_water", u"可降水量 (mm)"},
}};

// The label of a field, or the field itself when it has none.
QString var_label(const QString& field);
using timeseries_charts::short_name;
using timeseries_charts::unit_of;

using timeseries_charts::ChartMode;

struct ModeGroup {
    QString category;
    std::vector<ChartMode> modes;
};

const std::vector<ModeGroup>& MODE_GROUPS();
// The labels of a category's modes; empty for an unknown category.
QStringList modes_of(const QString& category);
// The hint of a mode; the daily one counts the `days` the chart shows.
QString mode_hint(ChartMode mode, std::int64_t days);

// Month and day of a day of year on the calendar of the given kind: February has 29 days only
// in a leap calendar. Days past the year's end give 31 December, days before 1 give 1 January.
std::pair<int, int> doy_to_md(int doy, bool leap);

}  // namespace tavoline::timeseries_shared
