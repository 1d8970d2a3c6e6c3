#pragma once
// The rules behind the page's state sources: which states follow the working data, when one
// no longer matches it, and the texts of the DDY/STAT status line. No widgets.

#include "core/air_state.h"
#include "core/epw_io.h"
#include "core/weather_aux.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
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

// What the working data say a state that follows them should be, and the provenance it brings.
struct SourceValues {
    double tdb = 0.0, w_gkg = 0.0;
    nlohmann::json updates = nlohmann::json::object();
};

// The working data as the page's model asks them: the model itself holds no data.
class AirSources {
public:
    virtual ~AirSources() = default;
    // The pressure the data give the page, kPa.
    virtual double pressure_kpa() const = 0;
    // The values of a syncable state's source; TavolineError when they cannot be recomputed.
    virtual SourceValues expected(const AirState& state) = 0;
};

// A design point of the working data: dry bulb, humidity ratio (g/kg), NaN where the data give
// none, and the hours behind its humidity.
struct DesignPoint {
    double db = 0.0;
    double w_gkg = 0.0;
    std::int64_t hours = 0;
};

struct DesignSeason {
    QString name;
    const char* method;
    const char* season;
    QString missing;  // the refusal when the data give no dry bulb or humidity
};
DesignSeason design_season(bool summer);
// The provenance of a design point's method and, for the winter point, of its humidity.
nlohmann::json design_method(const DesignSeason& season, const DesignPoint& point);

// The sources of one revision of a dataset at one pressure: each column and design point is
// computed once, however many states a marking or a sync asks about. The data are edited in
// place, so a new revision needs new sources.
class WorkingDataSources final : public AirSources {
public:
    WorkingDataSources(std::shared_ptr<const EPWData> data, std::int64_t revision, double pressure_kpa);

    double pressure_kpa() const override { return p_kpa_; }
    SourceValues expected(const AirState& state) override;
    // Whether these are the sources of that revision of those data.
    bool of(const std::shared_ptr<const EPWData>& data, std::int64_t revision) const { return data == data_ && revision == revision_; }
    // Summer: the 0.4 % dry bulb with its mean coincident wet bulb, both at the sources'
    // pressure (the design result's wet bulbs stand at each record's station pressure, which
    // may contradict it). Winter: the 99.6 % dry bulb with the mean humidity ratio of its hours;
    // their mean coincident wet bulb belongs to colder hours and beside the design dry bulb
    // reads as nearly dry air.
    DesignPoint design_point(bool summer);
    // The cleaned dry bulb (°C) and relative humidity (%) of a record.
    std::pair<double, double> hour(Eigen::Index record);

private:
    std::shared_ptr<const EPWData> data_;
    std::int64_t revision_;
    double p_kpa_;
    std::optional<DesignPoint> summer_, winter_;
    std::optional<Eigen::ArrayXd> tdb_, rh_;
};

}  // namespace tavoline::air_handling_sources
