/*
 * Solves moist-air points into named states and keeps those of one page in order. The constructor
 * and both setters pass a hvac_process solution to apply, which either refuses it by throwing or
 * copies its values, so a state never holds half of a new solution. The manager builds a state
 * completely before appending it to its list, and a refusal therefore leaves the list as it was.
 * Ids come from one counter shared by all managers, and the selection is held as an id, not a
 * pointer.
 */
#include "core/air_state.h"

#include "core/errors.h"

#include <algorithm>
#include <utility>

namespace tavoline {

namespace air_state {

bool is_source(const QString& code) {
    return std::any_of(SOURCES.begin(), SOURCES.end(), [&](const char16_t* s) { return code == QStringView(s); });
}

}  // namespace air_state

namespace {

// Shared by every state of the program; only AirStateManager::reset_ids restarts it.
std::int64_t g_next_state_id = 1;

[[noreturn]] void refuse_state(const MoistAirState& state) {
    const QString reason = state.reason.isEmpty() ? QStringLiteral("输入无效") : state.reason;
    throw ValueError(QStringLiteral("不能创建无效湿空气状态点：%1").arg(reason));
}

}  // namespace

AirState::AirState(double dry_bulb_C, double humidity_ratio_gkg, const QString& name_, const QString& source_,
                   double pressure, double air_flow, const nlohmann::json& meta_) {
    // The id is taken before the checks below, so a refused state still uses one up and ids can
    // have gaps.
    id = g_next_state_id++;
    name = name_.isEmpty() ? QStringLiteral("S%1").arg(id) : name_;
    if (!air_state::is_source(source_)) throw ValueError(QStringLiteral("未知状态来源: %1").arg(source_));
    source = source_;
    pressure_kPa = pressure;
    meta = meta_;
    apply(hvac_process::state_from_TW(dry_bulb_C, humidity_ratio_gkg, pressure));
    air_flow_m3h = air_flow;
    // Needs the specific volume that apply has just set. 3600 m³/h is 1 m³/s, which at 0.85 m³/kg
    // gives about 1.18 kg/s of dry air; a flow of 0 or less gives 0.
    mass_flow_kgs = air_flow > 0.0 ? air_flow / 3600.0 / specific_volume : 0.0;
}

void AirState::apply(const MoistAirState& s) {
    // Must stay ahead of the assignments: the throw then leaves every property untouched.
    if (!s.valid) refuse_state(s);
    valid = true;
    status = s.status;
    dry_bulb = s.Tdb;
    humidity_ratio = s.W_gkg;
    relative_humidity = s.RH;
    enthalpy = s.H;
    wet_bulb = s.Twb;
    dew_point = s.DPT;
    specific_volume = s.Volume;
    // Volume is per kg of dry air, which carries W kg of vapour with it, so the moist mass is 1 +
    // W. With W = 0.010 and 0.86 m³/kg this is 1.010 / 0.86, about 1.174 kg/m³.
    density = (1.0 + s.W) / s.Volume;
}

MoistAirState AirState::solved() const {
    MoistAirState s;
    s.Tdb = dry_bulb;
    s.W_gkg = humidity_ratio;
    // Back from g/kg to kg/kg: 9.3 becomes 0.0093.
    s.W = humidity_ratio / 1000.0;
    s.RH = relative_humidity;
    s.H = enthalpy;
    s.DPT = dew_point;
    s.Twb = wet_bulb;
    s.Volume = specific_volume;
    s.p_kPa = pressure_kPa;
    s.valid = valid;
    s.status = status;
    return s;
}

void AirState::set_TW(double dry_bulb_C, double humidity_ratio_gkg) {
    apply(hvac_process::state_from_TW(dry_bulb_C, humidity_ratio_gkg, pressure_kPa));
}

void AirState::set_TRH(double dry_bulb_C, double relative_humidity_pct) {
    apply(hvac_process::state_from_TRH(dry_bulb_C, relative_humidity_pct, pressure_kPa));
}

AirState AirState::copy(const std::optional<QString>& new_name, const std::optional<QString>& new_source) const {
    // Goes through the constructor, so the copy is solved again and its mass flow is derived anew
    // from the volume flow. An empty new name becomes "S" and the new id.
    return AirState(dry_bulb, humidity_ratio, new_name.value_or(name + u'\''), new_source.value_or(source),
                    pressure_kPa, air_flow_m3h, meta);
}

AirStateRow AirState::as_row() const {
    return {id,       name,      source,    dry_bulb,        relative_humidity, humidity_ratio,
            enthalpy, wet_bulb,  dew_point, specific_volume, density,           air_flow_m3h};
}

AirState& AirStateManager::append(AirState state) {
    return states_.append(std::make_unique<AirState>(std::move(state)));
}

AirState& AirStateManager::create(double dry_bulb_C, double humidity_ratio_gkg, const QString& name,
                                  const QString& source, double pressure_kPa, double air_flow_m3h,
                                  const nlohmann::json& meta) {
    return append(AirState(dry_bulb_C, humidity_ratio_gkg, name, source, pressure_kPa, air_flow_m3h, meta));
}

AirState& AirStateManager::create_from_TRH(double dry_bulb_C, double relative_humidity_pct, const QString& name,
                                           const QString& source, double pressure_kPa, double air_flow_m3h,
                                           const nlohmann::json& meta) {
    const MoistAirState s = hvac_process::state_from_TRH(dry_bulb_C, relative_humidity_pct, pressure_kPa);
    return create(s.Tdb, s.W_gkg, name, source, pressure_kPa, air_flow_m3h, meta);
}

std::optional<AirState> AirStateManager::remove(std::int64_t id) { return states_.remove(id); }

const AirState* AirStateManager::get(std::int64_t id) const { return states_.get(id); }

AirState* AirStateManager::get(std::int64_t id) { return states_.get(id); }

AirState* AirStateManager::copy(std::int64_t id) {
    const AirState* original = get(id);
    if (original == nullptr) return nullptr;
    return &append(original->copy());
}

std::optional<std::int64_t> AirStateManager::select(std::optional<std::int64_t> id) {
    // An unknown id clears the selection instead of keeping the previous one.
    selected_id_ = (id && get(*id) != nullptr) ? id : std::nullopt;
    return selected_id_;
}

AirState* AirStateManager::selected() { return selected_id_ ? get(*selected_id_) : nullptr; }

std::vector<AirState*> AirStateManager::all() const { return states_.all(); }

bool AirStateManager::move(std::int64_t id, int offset) { return states_.move(id, offset); }

void AirStateManager::clear() {
    states_.clear();
    selected_id_.reset();
}

void AirStateManager::reset_ids() {
    // Emptied before the counter restarts, so no state kept here can share an id with a new one.
    clear();
    g_next_state_id = 1;
}

}  // namespace tavoline
