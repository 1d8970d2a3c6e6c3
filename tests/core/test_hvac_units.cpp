/*
 * Tests the change between SI and inch-pound units for display, the way back for typed values, the
 * unit labels, and the rewriting of numbers inside finished messages. SI is the base: a system
 * code either selects IP or leaves values as they are. Temperatures and enthalpies shift their
 * zero point as well as their scale, so their differences have functions of their own, and several
 * cases here keep the two apart.
 */
#include "core/hvac_units.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <functional>

namespace units = tavoline::hvac_units;

namespace {

// Case is ignored, but the code must otherwise match exactly: " IP" with a leading space and "IPS"
// both fall back to SI, as does empty text.
TEST(HvacUnits, NormalizeAcceptsOnlyIpAsIp) {
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {{"IP", "IP"},     {"ip", "IP"}, {"Ip", "IP"},  {"SI", "SI"}, {"si", "SI"},
                          {"metric", "SI"}, {"", "SI"},   {" IP", "SI"}, {"IPS", "SI"}};
    for (const Case& c : cases)
        EXPECT_EQ(units::normalize(QString::fromLatin1(c.code)), QLatin1String(c.expected)) << c.code;
    EXPECT_EQ(units::SYSTEMS.size(), 2u);
    EXPECT_STREQ(units::SYSTEMS[0], "SI");
    EXPECT_STREQ(units::SYSTEMS[1], "IP");
}

TEST(HvacUnits, IpConversions) {
    struct Case {
        const char* what;
        // The functions are stored by name, so giving one of them an overload would make the table
        // ambiguous. A default argument is lost through std::function, which is why the default
        // system is checked separately below.
        std::function<double(double, QAnyStringView)> convert;
        double si;
        double ip;
    };
    const Case cases[] = {
        {"temperature -40", units::temperature, -40.0, -40.0},
        {"temperature 100", units::temperature, 100.0, 212.0},
        {"temperature 0", units::temperature, 0.0, 32.0},
        {"delta temperature", units::delta_temperature, 10.0, 18.0},
        {"humidity ratio", units::humidity_ratio, 10.0, 70.0},
        {"enthalpy of a state moves to the 0 °F datum", units::enthalpy, 1.0, 0.429922614 + 7.686},
        {"dry air at 0 °C holds 7.686 Btu/lb above dry air at 0 °F", units::enthalpy, 0.0, 7.686},
        {"enthalpy difference", units::delta_enthalpy, 1.0, 0.429922614},
        {"no enthalpy difference", units::delta_enthalpy, 0.0, 0.0},
        {"volume", units::volume, 1.0, 16.0184634},
        {"flow", units::flow, 1000.0, 588.577779},
        {"load", units::load, 1.0, 3.412141633},
        {"moisture", units::moisture, 1.0, 7.93664144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tolerance is absolute up to 1 and relative beyond, so zero results and values in the
        // hundreds are both judged sensibly.
        EXPECT_NEAR(c.convert(c.si, u"IP"), c.ip, 1e-12 * std::max(1.0, std::abs(c.ip)));
        EXPECT_NEAR(c.convert(c.si, u"ip"), c.ip, 1e-12 * std::max(1.0, std::abs(c.ip)));
        // Every other code displays SI unchanged.
        EXPECT_EQ(c.convert(c.si, u"SI"), c.si);
        EXPECT_EQ(c.convert(c.si, u"metric"), c.si);
        EXPECT_EQ(c.convert(c.si, u""), c.si);
    }
    EXPECT_EQ(units::temperature(25.0), 25.0);  // SI is the default
}

// IP enthalpy counts from dry air at 0 °F: h = 0.240·t + W·(1061 + 0.444·t) Btu/lb, which an IP
// chart reads at 90 °F and W = 0.01778 as about 41.2 Btu/lb. The SI state is solved from the SI
// formula h = 1.006·t + W·(2501 + 1.86·t) kJ/kg; its difference to another state converts by the
// factor alone, as the difference of the two IP values.
TEST(HvacUnits, IpEnthalpyMatchesTheInchPoundFormula) {
    const auto h_si = [](double t_c, double w) { return 1.006 * t_c + w * (2501.0 + 1.86 * t_c); };
    const auto h_ip = [](double t_f, double w) { return 0.240 * t_f + w * (1061.0 + 0.444 * t_f); };
    struct Case {
        double t_c, w;
    };
    // For 32.2 °C and 0.01778 the SI formula gives 77.926 kJ/kg, which converts to 33.502 + 7.686
    // = 41.188 Btu/lb. The IP formula gives 41.165 at 89.96 °F. The coefficients of the two
    // formulas are rounded separately, hence the 0.03 allowed.
    for (const Case c : {Case{32.2, 0.01778}, Case{-17.7778, 0.0}, Case{0.0, 0.0}, Case{24.0, 0.0093}, Case{-10.0, 0.0016}}) {
        SCOPED_TRACE(testing::Message() << c.t_c << " °C, " << c.w << " kg/kg");
        const double t_f = c.t_c * 1.8 + 32.0;
        EXPECT_NEAR(units::enthalpy(h_si(c.t_c, c.w), u"IP"), h_ip(t_f, c.w), 0.03);
        // The reference point is the first case, 32.2 °C or 89.96 °F. The 7.686 offset cancels in
        // a difference, so adding it here would miss by far more than 0.03.
        EXPECT_NEAR(units::delta_enthalpy(h_si(c.t_c, c.w) - h_si(32.2, 0.01778), u"IP"),
                    h_ip(t_f, c.w) - h_ip(89.96, 0.01778), 0.03);
    }
    EXPECT_NEAR(units::enthalpy(h_si(32.2, 0.01778), u"IP"), 41.2, 0.05);
}

TEST(HvacUnits, TypedValuesRoundTrip) {
    struct Pair {
        const char* what;
        std::function<double(double, QAnyStringView)> to_display;
        std::function<double(double, QAnyStringView)> to_si;
    };
    const Pair pairs[] = {
        {"temperature", units::temperature, units::temperature_to_si},
        {"flow", units::flow, units::flow_to_si},
        {"load", units::load, units::load_to_si},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        // Negative values and zero matter for temperature, where the offset must be undone in the
        // right order; the large ones check that precision holds.
        for (const double x : {-40.0, -17.5, 0.0, 0.1, 23.4, 100.0, 3600.0, 1.0e6}) {
            for (const char16_t* system : {u"IP", u"SI"}) {
                EXPECT_NEAR(p.to_si(p.to_display(x, system), system), x, 1e-12 * std::max(1.0, std::abs(x)));
            }
        }
    }
    // A round trip also succeeds when both directions share the same wrong factor, so fixed known
    // values pin the inverse functions down.
    EXPECT_NEAR(units::temperature_to_si(212.0, u"IP"), 100.0, 1e-12);
    EXPECT_NEAR(units::flow_to_si(588.577779, u"IP"), 1000.0, 1e-9);
    EXPECT_NEAR(units::load_to_si(3.412141633, u"IP"), 1.0, 1e-12);
}

TEST(HvacUnits, Labels) {
    // The labels are matched by position. The temperature and enthalpy units each appear twice,
    // once for a value and once for a difference, so swapping such a pair would go unnoticed here.
    const tavoline::UnitLabels si{QStringLiteral("°C"),    QStringLiteral("°C"),    QStringLiteral("g/kg"),
                                  QStringLiteral("kJ/kg"), QStringLiteral("m³/kg"), QStringLiteral("m³/h"),
                                  QStringLiteral("kW"),    QStringLiteral("g/s"),   QStringLiteral("kJ/kg")};
    const tavoline::UnitLabels ip{QStringLiteral("°F"),     QStringLiteral("°F"),     QStringLiteral("gr/lb"),
                                  QStringLiteral("Btu/lb"), QStringLiteral("ft³/lb"), QStringLiteral("cfm"),
                                  QStringLiteral("kBtu/h"), QStringLiteral("lb/h"),   QStringLiteral("Btu/lb")};
    EXPECT_EQ(units::labels(u"SI"), si);
    EXPECT_EQ(units::labels(), si);
    EXPECT_EQ(units::labels(u"anything"), si);
    EXPECT_EQ(units::labels(u"IP"), ip);
    EXPECT_EQ(units::labels(u"ip"), ip);
}

}  // namespace

namespace tavoline {
namespace {

// The engine's warnings and findings read in IP: each unit-bearing number converted at its own
// decimals, differences as differences, everything else of the text kept.
TEST(HvacUnits, EngineTextsSpeakIp) {
    struct Case {
        const char* si;
        const char* ip;
    };
    // Values and differences in one text convert differently: 10.0°C becomes 50.0°F, while
    // ΔT=-10.0°C becomes -18.0°F without the 32. Decimals are kept, so 2.00 g/kg reads 14.00 gr/lb
    // and 3600 m³/h reads 2119 cfm. In the last row neither the bare 12.5 nor the digit in S4 may
    // change.
    const Case cases[] = {
        {"⚠ 出风干球 10.0°C 低于进风露点 12.5°C，实际将发生析湿", "⚠ 出风干球 50.0°F 低于进风露点 54.5°F，实际将发生析湿"},
        {"当前 ΔT=-10.0°C，ΔW=2.00 g/kg", "当前 ΔT=-18.0°F，ΔW=14.00 gr/lb"},
        {"含湿量 11.55 g/kg 与各支路按干空气质量混合的 10.95 g/kg 不符", "含湿量 80.85 gr/lb 与各支路按干空气质量混合的 76.65 gr/lb 不符"},
        {"焓 0.00 kJ/kg，Δh=10.0 kJ/kg，全热 1.0 kW", "焓 7.69 Btu/lb，Δh=4.3 Btu/lb，全热 3.4 kBtu/h"},
        {"站压 83.40 kPa，风量 3600 m³/h，析湿 1.0 g/s", "站压 12.10 psia，风量 2119 cfm，析湿 7.9 lb/h"},
        {"无单位的 12.5 与 S4", "无单位的 12.5 与 S4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hvac_units::localized(QString::fromUtf8(c.si), "IP"), QString::fromUtf8(c.ip)) << c.si;
        // In SI the text must come back unchanged, character for character.
        EXPECT_EQ(hvac_units::localized(QString::fromUtf8(c.si), "SI"), QString::fromUtf8(c.si));
    }
}

}  // namespace
}  // namespace tavoline
