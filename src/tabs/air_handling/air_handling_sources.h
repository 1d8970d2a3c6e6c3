#pragma once
// The rules behind the page's state sources: which states follow the working data, when one
// no longer matches it, and the texts of the DDY/STAT status line. No widgets.

#include "core/air_state.h"
#include "core/epw_io.h"
#include "core/weather_aux.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavoline::air_handling_sources {

inline constexpr double STALE_T_C = 0.005;
inline constexpr double STALE_W_GKG = 0.005;
inline constexpr double STALE_P_KPA = 0.005;

inline constexpr char ORIGIN_EPW_HOUR[] = "当前EPW逐时记录";
inline constexpr char ORIGIN_DESIGN[] = "当前EPW重算";
inline constexpr char ORIGIN_DDY[] = "EnergyPlus DDY";
inline constexpr char16_t NO_AUX_STATUS[] = u"尚未导入 DDY / STAT";
// The stale reason of a syncable point moved by hand (dragged or typed) off its source.
inline constexpr char MOVED_BY_HAND_REASON[] = "已手动移动，不再等于来源数值";

// Whether `meta[key]` equals `expected`; a missing key or a value of another type is not equal. A
// restored project may hold any JSON in meta, so nothing here may throw on its type.
bool meta_equals(const nlohmann::json& meta, const char* key, const nlohmann::json& expected);

// EPW hours and design points recomputed from the working data; never DDY, typed or computed points.
bool is_syncable_source(const AirState& state);
bool is_stale(const AirState& state);

// Whether a state differs from its expected values beyond the thresholds.
bool deviates(const AirState& state, double expected_tdb, double expected_w_gkg, double p_kPa);

// The distinct day numbers of `month` in the data, ascending; 1..length of a common year without data.
std::vector<int> import_days(const EPWData* data, int month);

// "DDY：站点 · n/m 个可用设计日[ · 另有 k 条提示][ · ⚠ 站点提示]"; the station notice when the
// file is not known to describe the station of `data` (none without data).
QString ddy_status(const DdyBundle& bundle, const EPWData* data);
QString stat_status(const StatBundle& bundle, const EPWData* data);
// The status of both bundles: the STAT line above the DDY line, which a comparison segment
// ends; NO_AUX_STATUS without either.
QString aux_status(const std::optional<DdyBundle>& ddy, const std::optional<StatBundle>& stat, const EPWData* data);
// The status line with its comparison segment replaced (or removed when `segment` is empty).
QString with_comparison_segment(const QString& status, const QString& segment);
// " · 与当前单年EPW对照 n 项，最大干球差 x°C", then how many days were left out and why; empty
// without a row that has a difference or was left out.
QString comparison_segment(const std::vector<DdyComparisonRow>& rows);

struct ComparisonSpread {
    int rows = 0;  // with a dry-bulb difference
    double max_abs_delta = 0.0;
    int monthly = 0;  // left out: monthly design days
    int unheld = 0;   // left out: a percentage the design result does not hold
};
ComparisonSpread comparison_spread(const std::vector<DdyComparisonRow>& rows);
// "另有 n 个设计日未对照：…" with the count of each cause; empty when none was left out.
QString omission_text(const ComparisonSpread& spread);

// A path as a saved project records it: only the base name under the "filename" policy.
QString recorded_path(const QString& path, const QString& policy);

}  // namespace tavoline::air_handling_sources
