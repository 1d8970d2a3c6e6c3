#pragma once
// The joint frequency of wind direction and speed (the wind rose) of the hourly records a
// caller has selected. Directions are degrees clockwise from north; EPW missing codes are
// dropped, nothing else is filtered here.

#include "core/method_ids.h"

#include <QString>

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace tavoline {

// Shape (speed bins, sectors): the share in % of all kept hours, calm hours included in the
// denominator, so that the table plus `calm` sums to 100 whenever there is data.
struct WindroseResult {
    Eigen::ArrayXXd frequency;
    Eigen::ArrayXd edges;  // ascending, m/s, one more than the bins
    double calm = 0.0;     // %

    // frequency (one list per speed bin), edges, calm.
    nlohmann::ordered_json to_json() const;
};

namespace windrose {

using method_ids::WINDROSE_METHOD_ID;
using method_ids::WINDROSE_METHOD_VERSION;

inline constexpr std::array<std::u16string_view, 16> DIRS_16{
    u"N", u"NNE", u"NE", u"ENE", u"E", u"ESE", u"SE", u"SSE", u"S", u"SSW", u"SW", u"WSW", u"W", u"WNW", u"NW", u"NNW"};

// The colour maps offered for roses, in this order.
inline constexpr std::array<std::u16string_view, 8> COLORMAPS{u"viridis", u"plasma", u"inferno", u"YlGnBu",
                                                              u"RdYlBu",  u"coolwarm", u"Blues", u"jet"};

inline constexpr double DEFAULT_CALM_THRESHOLD = 0.5;  // m/s
// More bins than this make an unreadable legend and an oversized table.
inline constexpr int MAX_SPEED_BINS = 1000;

// "centered": sector i is centred on i·w; "start": sector i starts at i·w.
enum class BinMode : unsigned char { centered, start };

struct SpeedEdges {
    Eigen::ArrayXd edges;
    double lowest = 0.0;   // lowest non-calm speed kept (0 without any)
    double highest = 0.0;  // highest non-calm speed kept (the step without any)
};

// Edges lo, lo + step, … covering the non-calm speeds. ValueError
// "扇区数和风速步长必须大于 0" for a step that is not a positive number, and
// "风速分档超过 1,000 档，请增大风速步长或缩小风速范围" when the edges would make more bins,
// "风速范围必须为有限数值" for a limit that is no finite number.
SpeedEdges make_speed_edges(const Eigen::Ref<const Eigen::ArrayXd>& speeds, double calm_threshold, double speed_step,
                            std::optional<double> spd_min = std::nullopt,
                            std::optional<double> spd_max = std::nullopt);

struct WindroseOptions {
    int n_sectors = 16;
    double speed_step = 2.0;  // m/s; with shared edges, their spacing
    double calm_threshold = DEFAULT_CALM_THRESHOLD;
    BinMode bin_mode = BinMode::centered;
    // Shared edges (several roses in one colour scale); computed from the speeds when absent.
    std::optional<Eigen::ArrayXd> speed_edges{};
};

// ValueError "扇区数和风速步长必须大于 0" for a sector count or step that is not positive;
// the refusals of make_speed_edges; "风速分档边界至少需要两个值" for shared edges that make
// no bin. Directions and speeds pair up by position (ValueError when their lengths differ).
WindroseResult compute_windrose(const Eigen::Ref<const Eigen::ArrayXd>& directions,
                                const Eigen::Ref<const Eigen::ArrayXd>& speeds, const WindroseOptions& options = {});

// The sector of one direction, wrapping any finite angle into [0, 360).
int sector_index(double direction_deg, int n_sectors, BinMode mode = BinMode::centered);
// The centre angle in degrees, in [0, 360).
double sector_center_deg(int index, int n_sectors, BinMode mode = BinMode::centered);
// DIRS_16 for 16 (and every second of them for 8) centred sectors, else the centre as "%.0f°".
QString sector_label(int index, int n_sectors, BinMode mode = BinMode::centered);
// "%g": 2.0 gives "2", 0.5 gives "0.5".
QString fmt_num(double value);

}  // namespace windrose
}  // namespace tavoline
