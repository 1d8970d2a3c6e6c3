#pragma once
// Single moist-air states between the psychrometric engine and everything that handles one air
// state at a time: the complete state record of a dry bulb and a humidity ratio (or a relative
// humidity), the adiabatic mixing of two streams and the loads between two states. The surface
// speaks g/kg and percent; the engine's kg/kg and fractions stay inside. Pure functions.

#include "core/method_ids.h"
#include "core/psychrometrics.h"

#include <QAnyStringView>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace tavoline {

// A value nobody changes after it is made. An invalid state keeps its inputs (Tdb, W_gkg,
// p_kPa) and has NaN in RH, H, DPT, Twb and Volume.
struct MoistAirState {
    double Tdb = 0.0;     // °C, the input
    double W_gkg = 0.0;   // g/kg dry air, the input
    double W = 0.0;       // kg/kg dry air; NaN when the input is not finite
    double RH = 0.0;      // % (0..100)
    double H = 0.0;       // kJ/kg dry air
    double DPT = 0.0;     // °C, never above Tdb
    double Twb = 0.0;     // °C
    double Volume = 0.0;  // m³/kg dry air
    double p_kPa = psychrometrics::P_DEFAULT;
    bool valid = false;
    QString status;  // "VALID" or "INVALID"
    QString reason;  // empty when valid

    // The record with its keys in field order; non-finite numbers stay NaN in the value.
    nlohmann::ordered_json to_json() const;
};

// End minus start: positive when heat or moisture is added to the air.
struct LoadRecord {
    double q_sens_kw = 0.0;
    double q_lat_kw = 0.0;
    double q_total_kw = 0.0;
    double moisture_gs = 0.0;
};

struct MixingRecord {
    QString name;           // "绝热混合"
    MoistAirState st_in;    // stream A
    MoistAirState st_in_b;  // stream B
    MoistAirState st_out;   // invalid when the mixture lies above saturation
    double delta_T = 0.0;   // mixed minus A
    double delta_W = 0.0;   // g/kg
    double delta_H = 0.0;
    double q_sens_kw = 0.0;
    double q_lat_kw = 0.0;
    double q_total_kw = 0.0;
    double m_dot_kgs = 0.0;     // sum of the dry-air mass flows
    double vol_flow_m3h = 0.0;  // at the mixed state; NaN when that state is invalid
    double moisture_gs = 0.0;
    QString note;
};

namespace hvac_process {

using method_ids::HVAC_METHOD_ID;
using method_ids::HVAC_METHOD_VERSION;

inline constexpr double P_DEFAULT = psychrometrics::P_DEFAULT;
// States this far (g/kg) above the saturation humidity ratio still count as physical.
inline constexpr double SATURATION_TOLERANCE_GKG = 0.02;

inline constexpr char16_t STATUS_VALID[] = u"VALID";
inline constexpr char16_t STATUS_INVALID[] = u"INVALID";
inline constexpr char16_t REASON_INVALID[] = u"输入非有限、压力/含湿量非法，或状态点位于饱和线以上";
inline constexpr char16_t REASON_RH_RANGE[] = u"相对湿度必须在0%–100%之间";

// Whether (dry bulb °C, humidity ratio g/kg) is a physical state at p kPa: finite inputs, p > 0,
// W >= 0 and W at most the saturation humidity ratio plus the tolerance.
bool is_valid_TW(double Tdb, double W_gkg, double p_kPa = P_DEFAULT, double tolerance_gkg = SATURATION_TOLERANCE_GKG);

MoistAirState state_from_TW(double Tdb, double W_gkg, double p_kPa = P_DEFAULT);
// RH in %; outside 0..100 or not finite gives an invalid state with REASON_RH_RANGE.
MoistAirState state_from_TRH(double Tdb, double RH_pct, double p_kPa = P_DEFAULT);
// state_from_TRH at 100 %.
MoistAirState sat_state_at_T(double Tdb, double p_kPa = P_DEFAULT);

// Adiabatic mixing by the lever rule on dry-air mass flows (kg/s), at the pressure of stream A.
// The caller passes a positive total mass flow.
MixingRecord proc_mixing(const MoistAirState& a, const MoistAirState& b, double m_a_kgs = 1.0, double m_b_kgs = 1.0);

// The one load formula of the air side, for a dry-air mass flow in kg/s.
LoadRecord loads_between(const MoistAirState& start, const MoistAirState& end, double m_dot_kgs = 1.0);

// The inlet volume flow (m³/h) at which the magnitude of one load component between the two
// states equals |load_kw|; none when the inputs cannot determine one. component is "sensible" or
// "latent"; anything else throws ValueError.
std::optional<double> volumetric_flow_from_component_load(double load_kw, const MoistAirState& start,
                                                          const MoistAirState& end, QAnyStringView component);

}  // namespace hvac_process
}  // namespace tavoline
