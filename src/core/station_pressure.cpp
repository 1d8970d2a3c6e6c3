/*
 * Chooses the pressure a weather year is calculated at. The cleaned pressure column is reduced to
 * a median in kPa, which is compared with the standard atmosphere at the site's elevation; the
 * elevation's figure replaces the median only when the two contradict each other. NaN carries "not
 * known" through these steps.
 */
#include "core/station_pressure.h"

#include "core/array_ops.h"
#include "core/epw_fields.h"
#include "core/epw_io.h"
#include "core/psychrometrics.h"
#include "core/text_format.h"

#include <cmath>
#include <vector>

namespace tavoline::station_pressure {

double reference_pressure_kpa(std::span<const double> station_pa, double default_kpa) {
    std::vector<double> kept;
    for (double v : station_pa) {
        // The bounds are exclusive and in Pa, so a reading given as 1013 or 101.3 is dropped too.
        if (std::isfinite(v) && v > 50000.0 && v < 120000.0) kept.push_back(v);
    }
    if (kept.empty()) return default_kpa;
    return array_ops::median(Eigen::Map<const Eigen::ArrayXd>(kept.data(), Eigen::Index(kept.size()))) / 1000.0;
}

Check check(std::span<const double> station_pa, double elevation_m) {
    Check c;
    // NaN as the default keeps a missing median from being compared as if it had been measured.
    c.median_kpa = reference_pressure_kpa(station_pa, std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(elevation_m)) return c;
    c.standard_kpa = psychrometrics::standard_pressure_from_elevation_kpa(elevation_m);
    // A median of 101.3 against a standard 95.0 gives 6.3 / 95.0 = 0.066 and contradicts; a NaN
    // median gives a NaN gap, which does not.
    const double gap = std::abs(c.median_kpa - c.standard_kpa) / c.standard_kpa;
    c.contradicts = std::isfinite(gap) && gap > CONTRADICTION_FRACTION;
    if (c.contradicts) {
        c.notice = QStringLiteral("⚠ EPW站压中位数 %1 kPa 与站点海拔 %2 m 的标准大气压 %3 kPa 相差 %4%，站压或海拔数据可能有误；推荐采用按海拔计算的 %3 kPa")
                       .arg(text_format::qfixed(c.median_kpa, 2), text_format::qfixed(elevation_m, 0),
                            text_format::qfixed(c.standard_kpa, 2), text_format::qfixed(100.0 * gap, 1));
    }
    return c;
}

DataPressure data_pressure(const EPWData& data) {
    const Eigen::ArrayXd p = epw_io::clean_values(u"pressure", data.get(u"pressure"));
    DataPressure out;
    // An elevation outside the physical range says nothing of the records' pressures.
    out.check = check(std::span<const double>(p.data(), std::size_t(p.size())),
                      epw_io::plausible_elevation(data).value_or(std::nan("")));
    // With no valid pressure neither branch applies, and kpa keeps P_DEFAULT.
    if (out.check.contradicts) out.kpa = out.check.standard_kpa;
    else if (std::isfinite(out.check.median_kpa)) out.kpa = out.check.median_kpa;
    return out;
}

}  // namespace tavoline::station_pressure
