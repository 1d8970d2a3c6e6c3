#pragma once
// Which pages depend on which EPW fields, and the record that describes one committed edit of
// the working data. The dependency matrix lives here alone, so that an edit refreshes exactly
// the pages whose results it can change.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavoline::data_dependencies {

namespace detail {
template <std::size_t... N>
constexpr auto join(const std::array<std::string_view, N>&... parts) {
    std::array<std::string_view, (N + ...)> out{};
    auto next = out.begin();
    ((next = std::copy(parts.begin(), parts.end(), next)), ...);
    return out;
}
}  // namespace detail

// Page keys, in refresh order (the tab order of the main window).
inline constexpr std::array<std::string_view, 10> COMPONENT_ORDER = {
    "overview", "windrose", "psychro", "comfort", "air_handling",
    "timeseries", "editor", "quality", "design", "export"};

// Page key -> the page's label in summaries.
extern const std::map<std::string_view, QString, std::less<>> COMPONENT_LABELS;

// Pages that every change with named fields refreshes.
inline constexpr std::array<std::string_view, 5> ALWAYS_REFRESH = {
    "editor", "export", "quality", "overview", "timeseries"};

inline constexpr std::array<std::string_view, 4> PSYCHROMETRIC_FIELDS = {"rh", "drybulb", "dewpoint", "pressure"};
inline constexpr std::array<std::string_view, 2> WIND_FIELDS = {"wind_dir", "wind_speed"};
inline constexpr std::array<std::string_view, 6> RADIATION_FIELDS = {
    "horiz_ir", "dir_norm_rad", "ext_horiz_rad", "diff_horiz_rad", "glob_horiz_rad", "ext_dir_norm_rad"};
inline constexpr auto DESIGN_FIELDS = detail::join(
    PSYCHROMETRIC_FIELDS, WIND_FIELDS,
    std::array<std::string_view, 3>{"ext_horiz_rad", "glob_horiz_rad", "ext_dir_norm_rad"});
// What the psychrometric chart may be coloured by besides its own fields: its colours and
// colour bar are drawn from them.
inline constexpr std::array<std::string_view, 3> PSYCHRO_COLOUR_FIELDS = {"wind_speed", "glob_horiz_rad", "opaq_sky_cover"};
inline constexpr auto COMFORT_FIELDS =
    detail::join(PSYCHROMETRIC_FIELDS, std::array<std::string_view, 1>{"wind_speed"}, RADIATION_FIELDS);

// Field identifier -> label in summaries; a field without a label is shown by its identifier.
extern const std::map<QString, QString> FIELD_LABELS;

// The field names trimmed, without empty ones or repeats, sorted by code point.
// No value gives an empty list.
QStringList normalize_fields(const std::optional<QStringList>& fields = std::nullopt);

// The page keys affected by a change of these fields, in COMPONENT_ORDER; all ten pages when
// no field name remains after normalising.
std::vector<std::string> impacted_components(const std::optional<QStringList>& fields = std::nullopt);

}  // namespace tavoline::data_dependencies

namespace tavoline {

// One committed edit of the working data: what changed, why, and which pages must refresh.
// Immutable once created; compared by value.
class WeatherDataChange {
public:
    // Fields are normalised; negative and repeated row indices are dropped and the rest
    // sorted (no value or none left: the change is not limited to known records); an empty
    // reason becomes "EPW数据编辑".
    static WeatherDataChange create(std::int64_t revision,
                                    const std::optional<QStringList>& fields = std::nullopt,
                                    const std::optional<std::vector<std::int64_t>>& row_indices = std::nullopt,
                                    const QString& reason = QString());

    // The main window's edit counter after this change.
    std::int64_t revision() const noexcept { return revision_; }
    const QStringList& fields() const noexcept { return fields_; }
    const std::vector<std::int64_t>& row_indices() const noexcept { return row_indices_; }
    const QString& reason() const noexcept { return reason_; }
    // Page keys to refresh, in data_dependencies::COMPONENT_ORDER.
    const std::vector<std::string>& impacted() const noexcept { return impacted_; }
    // Whether the page of this key reads a field that the change wrote.
    bool reaches(std::string_view page_key) const {
        return std::find(impacted_.begin(), impacted_.end(), page_key) != impacted_.end();
    }

    // The status-bar text "%s：%s（%s）；已更新/失效：%s".
    QString summary() const;

    friend bool operator==(const WeatherDataChange&, const WeatherDataChange&) = default;

private:
    WeatherDataChange() = default;

    std::int64_t revision_ = 0;
    QStringList fields_;
    std::vector<std::int64_t> row_indices_;
    QString reason_;
    std::vector<std::string> impacted_;
};

}  // namespace tavoline
