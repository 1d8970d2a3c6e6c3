#pragma once
// The data editor's field rules: labels, allowed ranges and column presets of the 29 EPW
// fields, and the test every value passes before the editor writes it.

#include "core/epw_fields.h"

#include <QString>
#include <QStringList>

#include <Eigen/Core>

#include <array>
#include <optional>
#include <string_view>

namespace tavoline::editor_shared {

struct EditVar {
    std::string_view field;
    const char16_t* label;  // with its unit
};

// The 29 fields in file order.
inline constexpr std::array<EditVar, epw_io::N_DATA> EDIT_VARS{{
    {"drybulb", u"干球温度 (°C)"},
    {"dewpoint", u"露点温度 (°C)"},
    {"rh", u"相对湿度 (%)"},
    {"pressure", u"本站气压 (Pa)"},
    {"ext_horiz_rad", u"地球外水平辐射 (Wh/m²)"},
    {"ext_dir_norm_rad", u"地球外法向辐射 (Wh/m²)"},
    {"horiz_ir", u"天空红外辐射 (Wh/m²)"},
    {"glob_horiz_rad", u"全球水平辐射 (Wh/m²)"},
    {"dir_norm_rad", u"法向直射 (Wh/m²)"},
    {"diff_horiz_rad", u"散射水平辐射 (Wh/m²)"},
    {"glob_horiz_illum", u"全球水平照度 (lux)"},
    {"dir_norm_illum", u"法向直射照度 (lux)"},
    {"diff_horiz_illum", u"散射水平照度 (lux)"},
    {"zenith_lum", u"天顶亮度 (Cd/m²)"},
    {"wind_dir", u"风向 (deg)"},
    {"wind_speed", u"风速 (m/s)"},
    {"tot_sky_cover", u"总云量 (tenths)"},
    {"opaq_sky_cover", u"不透明天空覆盖 (tenths)"},
    {"visibility", u"能见度 (km)"},
    {"ceiling_hgt", u"云底高度 (m)"},
    {"pres_weather_obs", u"现时天气观测"},
    {"pres_weather_codes", u"现时天气代码"},
    {"precip_water", u"可降水量 (mm)"},
    {"aerosol", u"气溶胶光学厚度"},
    {"snow_depth", u"雪深 (cm)"},
    {"days_since_snow", u"距上次降雪天数"},
    {"albedo", u"反照率"},
    {"liq_precip_depth", u"液态降水深度 (mm)"},
    {"liq_precip_rate", u"液态降水速率 (mm/h)"},
}};

// Fields whose edits are followed by the dew-point / relative-humidity consistency step.
inline constexpr std::array<std::string_view, 3> PSYCHO_VARS{"rh", "drybulb", "dewpoint"};

struct ColumnPreset {
    const char16_t* name;
    std::array<std::string_view, 6> fields;  // the first `count`
    int count;
};

inline constexpr std::array<ColumnPreset, 5> COLUMN_PRESETS{{
    {u"常用气象", {"drybulb", "dewpoint", "rh", "pressure", "wind_dir", "wind_speed"}, 6},
    {u"焓湿参数", {"drybulb", "dewpoint", "rh", "pressure"}, 4},
    {u"太阳辐射", {"glob_horiz_rad", "dir_norm_rad", "diff_horiz_rad", "horiz_ir"}, 4},
    {u"风环境", {"wind_dir", "wind_speed"}, 2},
    {u"云量与降水", {"tot_sky_cover", "opaq_sky_cover", "liq_precip_depth", "liq_precip_rate", "precip_water"}, 5},
}};

QStringList preset_fields(const ColumnPreset& preset);

inline constexpr char16_t CLIPBOARD_PREFIX[] = u"#TAVOLINE_EPW";

struct FieldRange {
    std::optional<double> minimum;
    std::optional<double> maximum;
};

// The bounds of every value the editor writes; an absent bound is open.
FieldRange field_range(int field_index);

// The values a field takes, as the hint of a refused entry names them: "允许范围：-70～70".
QString range_rule(int field_index);

// The label with unit of a field (by index or identifier); the identifier for an unknown one.
QString label(int field_index);
QString label(const QString& field);

bool is_psycho_var(const QString& field);

// "%02d:00–%02d:00" of the one-hour interval that ends at the EPW hour.
QString hour_interval_text(std::int64_t epw_hour);

struct Verdict {
    bool ok = false;
    QString reason;
};

// The rules of one field, looked up once where many of its values are tested.
class FieldRules {
public:
    // KeyError for a name outside the field table.
    explicit FieldRules(QAnyStringView field);

    bool is_missing(double value) const { return spec_->is_missing(value); }
    // Missing codes pass before the range is tested.
    Verdict validate(double value) const;

private:
    const epw_io::FieldSpec* spec_;
    FieldRange range_;
};

// FieldRules(field).validate(value).
Verdict validate_editor_value(const QString& field, double value);
// The same for typed text, which must read as a number first.
Verdict validate_editor_text(const QString& field, const QString& text);

// Reads trimmed text as a number the way the editor accepts typed values; none when it is no number.
std::optional<double> parse_number(QStringView text);

bool is_missing(const QString& field, double value);

// The field named by a header cell: its identifier or its full label.
std::optional<QString> variable_from_header(const QString& header);

// "%.3g～%.3g" of the finite values, "无有效值" when there are none.
QString range_text(const Eigen::Ref<const Eigen::ArrayXd>& values);

// A value as the structured copy writes it: "%.8g", whole numbers in full.
QString copy_text(double value);

// A value as the table shows it: two decimals, "—" for one that is no number.
QString shown_text(double value);

// Whether `pasted` is `current` as the table showed it or a copy wrote it: a copy pasted back
// untouched keeps the value it came from, however many more decimals that one carries.
bool as_copied(double current, double pasted);

// printf's "%g".
QString g_text(double value);

}  // namespace tavoline::editor_shared
