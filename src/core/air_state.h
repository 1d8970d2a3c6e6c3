#pragma once
// The named state points of the air-handling workspace. A state is solved through
// hvac_process and refuses to exist as an impossible moist-air state; the manager keeps the
// states of one page in display order. GUI thread only.

#include "core/air_state_order.h"
#include "core/hvac_process.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavoline {

namespace air_state {

// Where a state comes from, in this order.
inline constexpr std::array<const char16_t*, 5> SOURCES{u"EPW", u"DESIGN_CONDITION", u"USER_DEFINED",
                                                        u"CALCULATED", u"HVAC_SYSTEM"};
inline constexpr char16_t USER_DEFINED[] = u"USER_DEFINED";

bool is_source(const QString& code);

}  // namespace air_state

// The row the state table reads; SI units.
struct AirStateRow {
    std::int64_t id = 0;
    QString name;
    QString source;
    double tdb = 0.0, rh = 0.0, w = 0.0, h = 0.0, twb = 0.0, dpt = 0.0, v = 0.0, rho = 0.0;
    double flow_m3h = 0.0;
};

class AirState {
public:
    // Takes the next id of the counter shared by all states. ValueError for a source not in
    // SOURCES and for an impossible state.
    AirState(double dry_bulb_C, double humidity_ratio_gkg, const QString& name = {},
             const QString& source = QString::fromUtf16(air_state::USER_DEFINED),
             double pressure_kPa = hvac_process::P_DEFAULT, double air_flow_m3h = 0.0,
             const nlohmann::json& meta = nlohmann::json::object());

    // Re-solve at the state's own pressure; a refusal leaves every property as it was.
    void set_TW(double dry_bulb_C, double humidity_ratio_gkg);
    void set_TRH(double dry_bulb_C, double relative_humidity_pct);

    // A new state (new id) with the same values and a copy of meta; the name defaults to this
    // name followed by "'", the source to this source.
    AirState copy(const std::optional<QString>& name = std::nullopt,
                  const std::optional<QString>& source = std::nullopt) const;

    AirStateRow as_row() const;
    // The moist-air state this state was solved as, without solving it again.
    MoistAirState solved() const;

    std::int64_t id = 0;
    QString name;
    QString source;
    double pressure_kPa = hvac_process::P_DEFAULT;
    nlohmann::json meta = nlohmann::json::object();  // provenance; keys belong to the page
    bool valid = true;
    QString status = QString::fromUtf16(hvac_process::STATUS_VALID);
    double dry_bulb = 0.0;           // °C
    double humidity_ratio = 0.0;     // g/kg dry air
    double relative_humidity = 0.0;  // %
    double enthalpy = 0.0;           // kJ/kg dry air
    double wet_bulb = 0.0;           // °C
    double dew_point = 0.0;          // °C, never above the dry bulb
    double specific_volume = 0.0;    // m³/kg dry air
    double density = 0.0;            // kg/m³ of moist air
    double air_flow_m3h = 0.0;
    double mass_flow_kgs = 0.0;  // set when made; re-solving leaves it

private:
    void apply(const MoistAirState& state);
};

// The states of one air-handling page in display order, with the selection.
class AirStateManager {
public:
    // A refusal leaves the manager unchanged.
    AirState& create(double dry_bulb_C, double humidity_ratio_gkg, const QString& name = {},
                     const QString& source = QString::fromUtf16(air_state::USER_DEFINED),
                     double pressure_kPa = hvac_process::P_DEFAULT, double air_flow_m3h = 0.0,
                     const nlohmann::json& meta = nlohmann::json::object());
    // Through the humidity ratio of state_from_TRH, so an impossible humidity is refused with
    // the general reason.
    AirState& create_from_TRH(double dry_bulb_C, double relative_humidity_pct, const QString& name = {},
                              const QString& source = QString::fromUtf16(air_state::USER_DEFINED),
                              double pressure_kPa = hvac_process::P_DEFAULT, double air_flow_m3h = 0.0,
                              const nlohmann::json& meta = nlohmann::json::object());

    std::optional<AirState> remove(std::int64_t id);  // "delete"
    AirState* get(std::int64_t id);
    const AirState* get(std::int64_t id) const;
    AirState* copy(std::int64_t id);
    std::optional<std::int64_t> select(std::optional<std::int64_t> id);
    AirState* selected();
    std::optional<std::int64_t> selected_id() const { return selected_id_; }
    // Display order; the pointers stay valid until their state is removed.
    std::vector<AirState*> all() const;
    std::size_t size() const { return states_.size(); }
    // By a whole-number offset, limited to the first and last place; true when it moved.
    bool move(std::int64_t id, int offset);
    // Removes everything and restarts the id counter shared by all states at 1.
    void reset_ids();
    // Removes everything, the counter keeps counting.
    void clear();

private:
    AirState& append(AirState state);
    air_state_order::Items<AirState> states_;
    std::optional<std::int64_t> selected_id_;
};

}  // namespace tavoline
