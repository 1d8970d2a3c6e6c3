#pragma once
// Display units of air-handling values. Everything is calculated and stored in SI; the IP forms
// exist for display and for the three quantities a user may type (temperature, flow, load).
// Every conversion first passes the unit-system code through normalize.

#include <QAnyStringView>
#include <QString>

#include <array>

namespace tavoline {

// One unit text per displayed quantity.
struct UnitLabels {
    QString temperature;
    QString delta_temperature;
    QString humidity_ratio;
    QString enthalpy;
    QString volume;
    QString flow;
    QString load;
    QString moisture;
    QString epsilon;  // heat-moisture ratio, shown with the enthalpy unit

    friend bool operator==(const UnitLabels&, const UnitLabels&) = default;
};

namespace hvac_units {

inline constexpr char SI[] = "SI";
inline constexpr char IP[] = "IP";
inline constexpr std::array<const char*, 2> SYSTEMS{SI, IP};

inline constexpr double GKG_TO_GRAINS_LB = 7.0;
inline constexpr double KJ_KG_TO_BTU_LB = 0.429922614;
inline constexpr double M3_KG_TO_FT3_LB = 16.0184634;
inline constexpr double M3H_TO_CFM = 0.588577779;
inline constexpr double KW_TO_KBTUH = 3.412141633;
inline constexpr double GS_TO_LBH = 7.93664144;
inline constexpr double KGS_TO_LBH = 1000.0 * GS_TO_LBH;
// The IP enthalpy of dry air at 0 °F is zero, the SI one at 0 °C: an absolute enthalpy moves its
// datum, h_IP = KJ_KG_TO_BTU_LB · h_SI + ENTHALPY_DATUM_BTU_LB.
inline constexpr double ENTHALPY_DATUM_BTU_LB = 7.686;

// "IP" when the upper-cased code is "IP", "SI" for anything else.
QString normalize(QAnyStringView system);

double temperature(double value_C, QAnyStringView system = SI);
double temperature_to_si(double value, QAnyStringView system = SI);
double delta_temperature(double value_K, QAnyStringView system = SI);
double humidity_ratio(double value_gkg, QAnyStringView system = SI);
// The enthalpy of a state, on the datum of its unit system.
double enthalpy(double value_kJkg, QAnyStringView system = SI);
// An enthalpy difference (Δh, a load per kilogram, the heat-moisture ratio): the factor alone.
double delta_enthalpy(double value_kJkg, QAnyStringView system = SI);
double volume(double value_m3kg, QAnyStringView system = SI);
double flow(double value_m3h, QAnyStringView system = SI);
double flow_to_si(double value, QAnyStringView system = SI);
double load(double value_kW, QAnyStringView system = SI);
double load_to_si(double value, QAnyStringView system = SI);
double moisture(double value_gs, QAnyStringView system = SI);
// A dry-air mass flow given in kg/s: lb/h in IP; and its unit text.
double dry_air(double value_kgs, QAnyStringView system = SI);
QString dry_air_unit(QAnyStringView system = SI);
inline constexpr double KPA_TO_PSI = 0.145037738;
double pressure(double value_kPa, QAnyStringView system = SI);
QString pressure_unit(QAnyStringView system = SI);
// A text the engine wrote in SI (a warning, a finding, a note), with each number that carries an
// SI unit shown in `system`, at the decimals it was written with: a "ΔT=" temperature and a
// "Δh=" or "ε=" enthalpy as differences. Unchanged in SI.
QString localized(const QString& text, QAnyStringView system = SI);

UnitLabels labels(QAnyStringView system = SI);

}  // namespace hvac_units
}  // namespace tavoline
