/*
 * Sorts paired wind directions and speeds into a table of speed bins by direction sectors, in
 * percent of the records. compute_windrose drops records missing either value, counts those below
 * the calm threshold apart, and places the rest through clamped_index and sector_index. Speeds
 * outside the edges fall into the first or last bin instead of being lost, so the table and the
 * calm share together make 100 up to rounding. sector_index, sector_center_deg and sector_label
 * share one convention per BinMode and have to change together.
 */
#include "core/windrose.h"

#include "core/epw_fields.h"
#include "core/errors.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::windrose {
namespace {

// The remainder with the sign of the divisor, so that negative angles wrap into [0, b].
double pymod(double a, double b) {
    // std::fmod keeps the sign of the dividend: -10 against 360 gives -10, and adding the divisor
    // makes 350.
    const double r = std::fmod(a, b);
    return r < 0.0 ? r + b : r;
}

// An index from a real position, clamped while still a double: NaN and values far beyond an
// int never reach the conversion.
int clamped_index(double position, int count) {
    // The negated test is true for NaN as well as for negatives; `position < 0.0` would let NaN
    // through to the conversion. `count` has to be at least 1.
    if (!(position >= 0.0)) return 0;
    if (position >= double(count - 1)) return count - 1;
    return int(position);
}

[[noreturn]] void refuse_sectors_or_step() { throw ValueError(u"扇区数和风速步长必须大于 0"_s); }

}  // namespace

}  // namespace tavoline::windrose

namespace tavoline {

// The outer array runs over speed bins, and each inner one holds a percentage per sector.
nlohmann::ordered_json WindroseResult::to_json() const {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (Eigen::Index b = 0; b < frequency.rows(); ++b) {
        const Eigen::ArrayXd row = frequency.row(b).transpose();
        rows.push_back(std::vector<double>(row.begin(), row.end()));
    }
    return {{"frequency", std::move(rows)}, {"edges", std::vector<double>(edges.begin(), edges.end())}, {"calm", calm}};
}

}  // namespace tavoline

namespace tavoline::windrose {

// Without bounds the edges run from 0 to the highest speed rounded up to a whole step: a highest
// of 7.3 with step 2 gives 0, 2, 4, 6, 8. `lowest` and `highest` describe the non-calm speeds and
// ignore `spd_min` and `spd_max`.
SpeedEdges make_speed_edges(const Eigen::Ref<const Eigen::ArrayXd>& speeds, double calm_threshold, double speed_step,
                            std::optional<double> spd_min, std::optional<double> spd_max) {
    if (!(speed_step > 0.0) || !std::isfinite(speed_step)) refuse_sectors_or_step();
    const BoolMask missing = epw_io::missing_mask(u"wind_speed", speeds);
    SpeedEdges out;
    bool any = false;
    for (Eigen::Index i = 0; i < speeds.size(); ++i) {
        const double s = speeds[i];
        // A speed equal to the threshold counts as wind, matching the strict `<` for calm in
        // compute_windrose.
        if (missing[i] || !(s >= calm_threshold)) continue;
        out.lowest = any ? std::min(out.lowest, s) : s;
        out.highest = any ? std::max(out.highest, s) : s;
        any = true;
    }
    if (!any) {
        out.lowest = 0.0;
        out.highest = speed_step;
    }
    const double lo = spd_min.value_or(0.0);
    double hi = spd_max ? *spd_max : std::max(std::ceil(out.highest / speed_step) * speed_step, lo + speed_step);
    if (!std::isfinite(lo) || !std::isfinite(hi)) throw ValueError(u"风速范围必须为有限数值"_s);
    if (hi <= lo) hi = lo + speed_step;
    // The 1e-9 absorbs rounding. A highest speed of 0.25 with step 0.1 gives a `hi` just above 0.3
    // and a quotient just above 3, which ceil alone would turn into a fourth bin.
    const double bins = std::max(1.0, std::ceil((hi - lo) / speed_step - 1e-9));
    // Tested while still a double, before the cast to an index and the allocation of the edges.
    if (!(bins <= double(MAX_SPEED_BINS)))
        throw ValueError(u"风速分档超过 1,000 档，请增大风速步长或缩小风速范围"_s);
    const auto n = Eigen::Index(bins);
    // Edges keep the full step, so the last may pass `hi`: 0 to 5 with step 2 ends at 6.
    out.edges = lo + Eigen::ArrayXd::LinSpaced(n + 1, 0.0, double(n)) * speed_step;
    return out;
}

// With 16 sectors each is 22.5° wide. Centered, 350° shifts to 361.25°, wraps to 1.25° and lands
// in sector 0; unshifted it falls in sector 15. `n_sectors` has to be positive.
int sector_index(double direction_deg, int n_sectors, BinMode mode) {
    const double w = 360.0 / n_sectors;
    const double shifted = mode == BinMode::centered ? direction_deg + w / 2.0 : direction_deg;
    // A remainder of exactly 360 (a tiny negative angle) belongs to sector 0.
    const int i = clamped_index(std::floor(pymod(shifted, 360.0) / w), n_sectors + 1);
    return i % n_sectors;
}

// For 8 sectors, index 1 is centred on 45° in centered mode and on 67.5° otherwise.
double sector_center_deg(int index, int n_sectors, BinMode mode) {
    const double w = 360.0 / n_sectors;
    return pymod(mode == BinMode::centered ? index * w : (index + 0.5) * w, 360.0);
}

QString sector_label(int index, int n_sectors, BinMode mode) {
    if (mode == BinMode::centered && index >= 0 && index < n_sectors) {
        if (n_sectors == 16) return QStringView(DIRS_16[std::size_t(index)]).toString();
        // Eight sectors take every second of the 16 names, so index 3 reads entry 6.
        if (n_sectors == 8) return QStringView(DIRS_16[std::size_t(2 * index)]).toString();
    }
    return text_format::qfixed(sector_center_deg(index, n_sectors, mode), 0) + u'°';
}

QString fmt_num(double value) { return text_format::q(text_format::format_g(value)); }

WindroseResult compute_windrose(const Eigen::Ref<const Eigen::ArrayXd>& directions,
                                const Eigen::Ref<const Eigen::ArrayXd>& speeds, const WindroseOptions& o) {
    const int n = o.n_sectors;
    const double step = o.speed_step;
    if (n <= 0 || !(step > 0.0) || !std::isfinite(step)) refuse_sectors_or_step();
    if (directions.size() != speeds.size()) throw ValueError(u"风向与风速记录数不一致"_s);
    if (o.speed_edges && o.speed_edges->size() < 2) throw ValueError(u"风速分档边界至少需要两个值"_s);

    const BoolMask keep =
        !epw_io::missing_mask(u"wind_dir", directions) && !epw_io::missing_mask(u"wind_speed", speeds);
    const Eigen::Index kept = keep.count();
    WindroseResult r;
    // Returning here avoids the division by `kept` below, and still gives edges and an all-zero
    // table of matching shape.
    if (kept == 0) {
        r.edges = o.speed_edges ? *o.speed_edges : Eigen::ArrayXd((Eigen::ArrayXd(2) << 0.0, step).finished());
        r.frequency = Eigen::ArrayXXd::Zero(r.edges.size() - 1, n);
        return r;
    }

    Eigen::ArrayXd kept_dirs(kept), kept_speeds(kept);
    for (Eigen::Index i = 0, k = 0; i < keep.size(); ++i) {
        if (!keep[i]) continue;
        kept_dirs[k] = directions[i];
        kept_speeds[k++] = speeds[i];
    }
    // Built from kept speeds, so a record without a direction cannot stretch the range.
    r.edges = o.speed_edges ? *o.speed_edges : make_speed_edges(kept_speeds, o.calm_threshold, step).edges;
    const int bins = int(r.edges.size() - 1);
    const double first = r.edges[0];

    std::vector<std::int64_t> counts(std::size_t(bins) * std::size_t(n), 0);
    std::int64_t calm = 0;
    for (Eigen::Index k = 0; k < kept; ++k) {
        const double s = kept_speeds[k];
        if (s < o.calm_threshold) {
            ++calm;
            continue;
        }
        // The first edge and the step alone choose the bin; the other edges only set how many bins
        // there are.
        const int bin = clamped_index(std::floor((s - first) / step), bins);
        ++counts[std::size_t(bin) * std::size_t(n) + std::size_t(sector_index(kept_dirs[k], n, o.bin_mode))];
    }
    // Calm records stay in the divisor: with 200 kept and 30 calm, each record weighs 0.5, calm is
    // 15 and the table sums to 85.
    const double scale = 100.0 / double(kept);
    r.frequency.resize(bins, n);
    for (int b = 0; b < bins; ++b)
        for (int i = 0; i < n; ++i) r.frequency(b, i) = double(counts[std::size_t(b) * std::size_t(n) + std::size_t(i)]) * scale;
    r.calm = double(calm) * scale;
    return r;
}

}  // namespace tavoline::windrose
