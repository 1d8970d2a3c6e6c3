/*
 * Converts SI values to display units and back, supplies the unit texts, and rewrites SI
 * quantities inside finished sentences. The choice of system goes through is_ip, and a code it
 * does not recognise leaves the values in SI. Absolute temperatures and enthalpies need an offset
 * that differences must not get, which is why each has two functions. localized reuses these
 * converters and labels, so a number in a sentence agrees with the same number shown alone.
 */
#include "core/hvac_units.h"

#include "core/text_format.h"

#include <QRegularExpression>

namespace tavoline::hvac_units {

namespace {

// Case is ignored but blanks are not trimmed: "ip" selects IP, "IP " does not.
bool is_ip(QAnyStringView system) { return system.toString().toUpper() == QLatin1StringView(IP); }

}  // namespace

QString normalize(QAnyStringView system) { return QString::fromLatin1(is_ip(system) ? IP : SI); }

double temperature(double value_C, QAnyStringView system) {
    return is_ip(system) ? value_C * 9.0 / 5.0 + 32.0 : value_C;
}

double temperature_to_si(double value, QAnyStringView system) {
    // The offset goes before scaling, the reverse of temperature: 77 °F is 45 · 5 / 9 = 25 °C.
    return is_ip(system) ? (value - 32.0) * 5.0 / 9.0 : value;
}

double delta_temperature(double value_K, QAnyStringView system) {
    // No 32 here: a difference of 10 K is 18 °F, and a zero difference has to stay zero.
    return is_ip(system) ? value_K * 9.0 / 5.0 : value_K;
}

double humidity_ratio(double value_gkg, QAnyStringView system) {
    return is_ip(system) ? value_gkg * GKG_TO_GRAINS_LB : value_gkg;
}

double enthalpy(double value_kJkg, QAnyStringView system) {
    // 50 kJ/kg becomes 21.496 + 7.686 = 29.18 Btu/lb.
    return is_ip(system) ? value_kJkg * KJ_KG_TO_BTU_LB + ENTHALPY_DATUM_BTU_LB : value_kJkg;
}

double delta_enthalpy(double value_kJkg, QAnyStringView system) {
    return is_ip(system) ? value_kJkg * KJ_KG_TO_BTU_LB : value_kJkg;
}

double volume(double value_m3kg, QAnyStringView system) {
    return is_ip(system) ? value_m3kg * M3_KG_TO_FT3_LB : value_m3kg;
}

double flow(double value_m3h, QAnyStringView system) { return is_ip(system) ? value_m3h * M3H_TO_CFM : value_m3h; }

// Divides by the factor that flow multiplies by, so a typed value shows again as typed, up to
// rounding.
double flow_to_si(double value, QAnyStringView system) { return is_ip(system) ? value / M3H_TO_CFM : value; }

double load(double value_kW, QAnyStringView system) { return is_ip(system) ? value_kW * KW_TO_KBTUH : value_kW; }

double load_to_si(double value, QAnyStringView system) { return is_ip(system) ? value / KW_TO_KBTUH : value; }

double moisture(double value_gs, QAnyStringView system) { return is_ip(system) ? value_gs * GS_TO_LBH : value_gs; }

double dry_air(double value_kgs, QAnyStringView system) { return is_ip(system) ? value_kgs * KGS_TO_LBH : value_kgs; }

QString dry_air_unit(QAnyStringView system) { return is_ip(system) ? QStringLiteral("lb/h") : QStringLiteral("kg/s"); }

double pressure(double value_kPa, QAnyStringView system) { return is_ip(system) ? value_kPa * KPA_TO_PSI : value_kPa; }

QString pressure_unit(QAnyStringView system) { return is_ip(system) ? QStringLiteral("psia") : QStringLiteral("kPa"); }

QString localized(const QString& text, QAnyStringView system) {
    if (!is_ip(system)) return text;
    // Group 1 is the difference mark, 2 the number, 3 its decimals and 4 the unit. At most one
    // blank may stand before the unit, and a number with another unit, such as a percentage, is
    // left alone. Static, so the pattern is built once.
    static const QRegularExpression number(QStringLiteral("(ΔT=|Δh=|ε=)?(-?\\d+(?:\\.(\\d+))?) ?(°C|g/kg|kJ/kg|kW|kPa|g/s|m³/h)"));
    const UnitLabels L = labels(IP);
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : number.globalMatch(text)) {
        const QString lead = m.captured(1), unit = m.captured(4);
        const double v = m.captured(2).toDouble();
        const bool delta = !lead.isEmpty();
        struct Shown {
            double value;
            QString unit;
        };
        // The last arm takes m³/h without testing for it. A unit added to the pattern needs its
        // own arm here, or it would be converted as a flow.
        const Shown shown = unit == u"°C"      ? Shown{delta ? delta_temperature(v, IP) : temperature(v, IP), L.temperature}
                            : unit == u"g/kg"  ? Shown{humidity_ratio(v, IP), L.humidity_ratio}
                            : unit == u"kJ/kg" ? Shown{delta ? delta_enthalpy(v, IP) : enthalpy(v, IP), L.enthalpy}
                            : unit == u"kW"    ? Shown{load(v, IP), L.load}
                            : unit == u"kPa"   ? Shown{pressure(v, IP), pressure_unit(IP)}
                            : unit == u"g/s"   ? Shown{moisture(v, IP), L.moisture}
                                               : Shown{flow(v, IP), L.flow};
        // The difference marks hold no blank, so one found in the match stood between number and
        // unit and is put back.
        const bool spaced = m.captured(0).contains(u' ');
        // The length of group 3 is the number of decimals, and 0 when there are none: "25.5 °C"
        // becomes "77.9 °F" and "25 °C" becomes "77 °F".
        out += text.mid(from, m.capturedStart() - from) + lead +
               text_format::qfixed(shown.value, int(m.capturedLength(3))) + (spaced ? QStringLiteral(" ") : QString()) + shown.unit;
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

UnitLabels labels(QAnyStringView system) {
    if (is_ip(system)) {
        // Filled by position in the field order of UnitLabels; the fields are QStrings throughout,
        // so a wrong order would compile.
        return {QStringLiteral("°F"),     QStringLiteral("°F"),     QStringLiteral("gr/lb"),
                QStringLiteral("Btu/lb"), QStringLiteral("ft³/lb"), QStringLiteral("cfm"),
                QStringLiteral("kBtu/h"), QStringLiteral("lb/h"),   QStringLiteral("Btu/lb")};
    }
    return {QStringLiteral("°C"),    QStringLiteral("°C"),    QStringLiteral("g/kg"),
            QStringLiteral("kJ/kg"), QStringLiteral("m³/kg"), QStringLiteral("m³/h"),
            QStringLiteral("kW"),    QStringLiteral("g/s"),   QStringLiteral("kJ/kg")};
}

}  // namespace tavoline::hvac_units
