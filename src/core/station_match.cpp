/*
 * Judges whether a companion file's station is the EPW's own, weighing the strongest evidence
 * first. An equal WMO number settles it; next, distance and height decide where both sides have
 * finite coordinates; differing numbers count only where coordinates are lacking. Each return
 * pairs its verdict with a sentence giving the grounds.
 */
#include "core/station_match.h"

#include "core/text_format.h"

#include <cmath>
#include <numbers>

namespace tavoline::station_match {

using namespace Qt::StringLiterals;

namespace {

QString describe(const StationIdentity& s) {
    QStringList parts;
    if (!s.name.isEmpty()) parts << s.name;
    if (!s.wmo.isEmpty()) parts << u"WMO %1"_s.arg(s.wmo);
    if (s.elevation_m) parts << u"海拔 %1 m"_s.arg(text_format::qfixed(*s.elevation_m, 0));
    return parts.join(u"，"_s);
}

}  // namespace

double haversine_km(double lat1, double lon1, double lat2, double lon2) {
    constexpr double R = 6371.0088;
    const auto rad = [](double d) { return d * std::numbers::pi / 180.0; };
    const double dlat = rad(lat2 - lat1), dlon = rad(lon2 - lon1);
    // The squared sine repeats every 360 degrees of longitude, so 179.99 and -179.99 come out 0.02
    // degrees apart, not 359.98.
    const double a = std::pow(std::sin(dlat / 2), 2) + std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::pow(std::sin(dlon / 2), 2);
    // Rounding can lift the root just above 1 for opposite points of the globe, where asin would
    // give NaN.
    return 2.0 * R * std::asin(std::min(1.0, std::sqrt(a)));
}

Check check(const StationIdentity& companion, const std::optional<Location>& epw, const QString& kind) {
    if (!epw) return {Verdict::unknown, u"当前EPW缺少站点信息，无法确认%1与其为同一站点"_s.arg(kind)};
    const QString wmo = companion.wmo.trimmed(), own_wmo = epw->wmo.trimmed();
    // Two blank numbers would also be equal, hence the test for empty. Unequal numbers decide
    // nothing yet, as the coordinates may still agree.
    if (!wmo.isEmpty() && wmo == own_wmo) return {Verdict::same, u"%1与当前EPW的WMO站号相同（%2）"_s.arg(kind, wmo)};

    const bool located = companion.latitude && companion.longitude && std::isfinite(*companion.latitude) &&
                         std::isfinite(*companion.longitude) && std::isfinite(epw->latitude) && std::isfinite(epw->longitude);
    if (located) {
        const double km = haversine_km(epw->latitude, epw->longitude, *companion.latitude, *companion.longitude);
        const bool height_known = companion.elevation_m && std::isfinite(*companion.elevation_m) && std::isfinite(epw->elevation);
        // The 0.0 is a filler: a near station of unknown height returns below before dz is
        // compared.
        const double dz = height_known ? std::abs(*companion.elevation_m - epw->elevation) : 0.0;
        const QString where = height_known ? u"相距 %1 km，海拔相差 %2 m"_s.arg(text_format::qfixed(km, 1), text_format::qfixed(dz, 0))
                                           : u"相距 %1 km，海拔未注明"_s.arg(text_format::qfixed(km, 1));
        if (km <= MAX_DISTANCE_KM && !height_known)
            return {Verdict::unknown, u"%1站点与当前EPW站点%2，无法确认为同一站点"_s.arg(kind, where)};
        // Both limits are inclusive: 3 km and 50 m is the same station, 3 km and 60 m another.
        if (km <= MAX_DISTANCE_KM && dz <= MAX_ELEVATION_DIFFERENCE_M)
            return {Verdict::same, u"%1站点与当前EPW站点%2"_s.arg(kind, where)};
        return {Verdict::other, u"%1属于其他站点：%2（与当前EPW站点%3）"_s.arg(kind, describe(companion), where)};
    }
    if (wmo.isEmpty()) return {Verdict::unknown, u"%1未注明可比对的WMO站号或坐标，无法确认与当前EPW为同一站点"_s.arg(kind)};
    return {Verdict::other, u"%1属于其他站点：%2（当前EPW为 WMO %3）"_s.arg(kind, describe(companion),
                                                                        own_wmo.isEmpty() ? u"未注明"_s : own_wmo)};
}

}  // namespace tavoline::station_match
