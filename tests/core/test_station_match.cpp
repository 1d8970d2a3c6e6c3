// Whether a companion file describes the EPW's station: by WMO number, else by place and height.

#include "core/station_match.h"

#include <gtest/gtest.h>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using station_match::Verdict;

// The number is tried first and can only confirm: equal codes give same even at 10 N 10 E, while
// 725301 at the EPW's own place is also same. With differing or absent codes, place and height
// decide.
TEST(StationMatch, WmoOrPlaceAndHeightDecide) {
    Location epw;
    epw.wmo = u"725300"_s;
    epw.latitude = 41.98;
    epw.longitude = -87.92;
    epw.elevation = 201.0;
    struct Case {
        const char* what;
        StationIdentity companion;
        Verdict verdict;
    };
    // The companion's fields are name, WMO, latitude, longitude and elevation. The passing row is
    // 0.0133 degrees of latitude off, about 1.5 km, and the failing one 0.06 degrees, about 6.7
    // km. An absent height gives unknown, not other, when the place is near.
    const Case cases[] = {
        {"same WMO, place not stated", {{}, u"725300"_s, {}, {}, {}}, Verdict::same},
        {"same WMO elsewhere", {{}, u" 725300 "_s, 10.0, 10.0, 0.0}, Verdict::same},
        {"no WMO, 1.5 km and 10 m off", {{}, {}, 41.9667, -87.9167, 211.0}, Verdict::same},
        {"another WMO at the same place", {{}, u"725301"_s, 41.98, -87.92, 201.0}, Verdict::same},
        {"7 km off", {{}, {}, 42.04, -87.92, 201.0}, Verdict::other},
        {"near but 60 m higher", {{}, {}, 41.98, -87.92, 261.0}, Verdict::other},
        {"another WMO, no place", {{}, u"477150"_s, {}, {}, {}}, Verdict::other},
        {"near, height not stated", {{}, {}, 41.98, -87.92, {}}, Verdict::unknown},
        {"nothing stated", {}, Verdict::unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(station_match::check(c.companion, epw, u"STAT"_s).verdict, c.verdict) << c.what;
    // Without an EPW location there is nothing to compare with, so even a stated number gives
    // unknown.
    EXPECT_EQ(station_match::check({{}, u"725300"_s, {}, {}, {}}, std::nullopt, u"STAT"_s).verdict, Verdict::unknown);
}

// The real pair that lies side by side without being one station: tokyo.epw (WMO 724120, 35.69 N
// 139.77 E, 6 m) and the report of TOKYO HYAKURI (WMO 477150, 36° 10' N 140° 25' E, 35 m).
TEST(StationMatch, ReasonNamesTheOtherStation) {
    Location tokyo;
    tokyo.wmo = u"724120"_s;
    tokyo.latitude = 35.6866666666667;
    tokyo.longitude = 139.765;
    tokyo.elevation = 6.0;
    // Minutes become fractions of a degree: 36° 10' is 36.1667 and 140° 25' is 140.4167.
    const StationIdentity hyakuri{u"TOKYO HYAKURI - JPN"_s, u"477150"_s, 36.0 + 10.0 / 60, 140.0 + 25.0 / 60, 35.0};
    const station_match::Check check = station_match::check(hyakuri, tokyo, u"配套STAT"_s);
    EXPECT_EQ(check.verdict, Verdict::other);
    // The height difference is 35 - 6 = 29 m. The distance is filled in by the same function the
    // check is expected to use, so this pins the wording and the single decimal.
    EXPECT_EQ(check.reason, u"配套STAT属于其他站点：TOKYO HYAKURI - JPN，WMO 477150，海拔 35 m（与当前EPW站点相距 %1 km，海拔相差 29 m）"_s
                                .arg(station_match::haversine_km(tokyo.latitude, tokyo.longitude, *hyakuri.latitude,
                                                                 *hyakuri.longitude),
                                     0, 'f', 1));
    // Pins the distance itself, which the text comparison above would not notice if it were wrong
    // on both sides.
    EXPECT_NEAR(station_match::haversine_km(tokyo.latitude, tokyo.longitude, *hyakuri.latitude, *hyakuri.longitude), 79.3, 0.1);
}

}  // namespace
}  // namespace tavoline
