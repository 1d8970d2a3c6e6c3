#pragma once
// The two companion files of an EPW weather file: the DDY design-day file (IDF-style
// Site:Location and SizingPeriod:DesignDay objects) and the STAT climate report. Only values
// the files state are imported; a design day whose humidity cannot be turned into a humidity
// ratio stays in the result, unusable, with its reason. Nothing in a file's content raises but
// a count of design days that no real file has.

#include "core/station_match.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace tavoline {

struct DesignResult;

// The first Site:Location object of a DDY file; `present` false when the file has none.
struct DdyLocation {
    bool present = false;
    QString name;
    double latitude = std::numeric_limits<double>::quiet_NaN();
    double longitude = std::numeric_limits<double>::quiet_NaN();
    double timezone = std::numeric_limits<double>::quiet_NaN();
    double elevation = 0.0;

    // An empty object when not present.
    nlohmann::ordered_json to_json() const;
};

// The moist-air state of a usable design day.
struct DesignDayState {
    double tdb_c = 0.0;
    double rh_pct = 0.0;
    double w_gkg = 0.0;
    double h_kjkg = 0.0;
    double twb_c = 0.0;
    double dpt_c = 0.0;
};

// What a design day's dry bulb is. A condition chosen by another quantity (wind speed, dew point,
// wet bulb, enthalpy: "WS=>MCDB", "DP=>MDB") carries the mean coincident dry bulb of those hours,
// which no design dry bulb of a weather file matches.
enum class DryBulbBasis { Design, Coincident };

struct DesignDayCondition {
    QString name;
    QString category;  // "heating", "cooling" or "other"
    DryBulbBasis drybulb_basis = DryBulbBasis::Design;  // from the name, see drybulb_basis_of
    int month = 1;
    int day = 1;
    QString day_type;
    QString humidity_type;
    double daily_range_c = std::numeric_limits<double>::quiet_NaN();
    double pressure_kpa = 0.0;
    QString pressure_source;
    double wind_speed_ms = std::numeric_limits<double>::quiet_NaN();
    double wind_direction_deg = std::numeric_limits<double>::quiet_NaN();
    // Empty, the fallback notice of a usable day, or why the day is unusable.
    QString warning;
    std::optional<DesignDayState> state;  // present exactly when the day is usable

    bool valid() const { return state.has_value(); }
    nlohmann::ordered_json to_json() const;
};

struct DdyBundle {
    QString path;    // absolute
    QString sha256;  // of the bytes as stored, upper-case hexadecimal
    DdyLocation location;
    std::vector<DesignDayCondition> conditions;
    QStringList warnings;
    QString wmo;  // from the "WMO=" comment, empty when the file has none

    StationIdentity station() const;
    nlohmann::ordered_json to_json() const;
};

// What a bundle's design source says until a file names one; projects store it as it reads.
inline constexpr char16_t DESIGN_SOURCE_UNKNOWN[] = u"未识别";

struct StatBundle {
    QString path;
    QString sha256;
    QString location;
    std::optional<double> elevation_m;
    std::optional<double> pressure_pa;
    QString wmo;
    std::optional<double> latitude;   // north positive
    std::optional<double> longitude;  // east positive
    QString design_source = QString::fromUtf16(DESIGN_SOURCE_UNKNOWN);
    QStringList climate_lines;  // at most MAX_CLIMATE_LINES
    QStringList design_lines;   // at most MAX_DESIGN_LINES
    std::optional<QString> ashrae_climate_zone;
    QString ashrae_climate_zone_line;
    bool weather_file_calculations_present = false;

    // Whether the text was a climate report at all: every report names its station in a
    // "Location --" or "WMO Station" line, which no other file read as one yields.
    bool is_report() const { return !location.isEmpty() || !wmo.isEmpty(); }
    StationIdentity station() const;
    nlohmann::ordered_json to_json() const;
};

// Why a usable design day is set beside no design value of the EPW: a monthly day stands for
// one month, and the design result holds annual levels only; a stated percentage it does not hold
// (5 %, 99.9 %) has nothing to stand beside.
enum class DdyOmission { None, Monthly, UnheldPercentage };

// One usable heating or cooling design day beside the current EPW's design values.
struct DdyComparisonRow {
    QString name;
    QString category;
    double ddy_tdb_c = 0.0;
    std::optional<double> epw_tdb_c;    // as found, possibly NaN
    std::optional<double> delta_tdb_c;  // DDY minus EPW; none unless the EPW value is finite and the day's dry bulb a design one
    double ddy_twb_c = 0.0;
    std::optional<double> epw_twb_c;    // the EPW mean coincident wet bulb, as found
    DdyOmission omission = DdyOmission::None;  // not None: both EPW values are absent

    nlohmann::ordered_json to_json() const;
};

namespace weather_aux {

// Companion files beyond this size are refused before they are read; real ones are far below 1 MB.
inline constexpr qint64 MAX_FILE_BYTES = 64 * 1024 * 1024;
// A STAT report of a year's weather holds under 100 KB. One beyond this is no report: it is
// refused by its size alone, since the report beside a weather file is read as the file opens.
inline constexpr qint64 MAX_STAT_BYTES = 4 * 1024 * 1024;
inline constexpr qsizetype MAX_CLIMATE_LINES = 20;
inline constexpr qsizetype MAX_DESIGN_LINES = 80;
// A DDY file holds a few dozen design days for its station; more than this is refused before
// any is evaluated.
inline constexpr qsizetype MAX_DESIGN_DAYS = 1000;

// The 19 complete ASHRAE zone codes, in their fixed order.
inline constexpr std::string_view ASHRAE_VALID_ZONE_CODES[] = {
    "0A", "0B", "1A", "1B", "2A", "2B", "3A", "3B", "3C", "4A",
    "4B", "4C", "5A", "5B", "5C", "6A", "6B", "7",  "8"};
bool is_valid_zone_code(QStringView code);

// Read the file (FileError when it is no readable regular file, ValueError beyond
// MAX_FILE_BYTES, for a STAT file MAX_STAT_BYTES, or, for a DDY file, MAX_DESIGN_DAYS) and
// parse its bytes. A STAT file read again with the same bytes is not parsed again.
DdyBundle parse_ddy(const QString& path);
StatBundle parse_stat(const QString& path);

// The parsers on bytes already read; `path` is recorded as given.
DdyBundle ddy_from_bytes(QByteArrayView bytes, const QString& path);
StatBundle stat_from_bytes(QByteArrayView bytes, const QString& path);

// The basis of a design day's dry bulb as its name states it: coincident when the name pairs another
// design quantity with a mean (coincident) dry bulb ("Condns WS=>MCDB", "Condns DP=>MDB") or, without
// such a pair, names a wind, humidification, dehumidification or enthalpy condition.
DryBulbBasis drybulb_basis_of(const QString& name);

// A design value of the current EPW by its key ("cool_0.4_DB", "heat_99.6_MCWB", ...); none
// when the design result lacks the key.
using DesignValue = std::function<std::optional<double>(const QString& key)>;

// One row per usable heating or cooling day, in the order of the conditions.
std::vector<DdyComparisonRow> compare_ddy_to_epw(const std::vector<DesignDayCondition>& conditions,
                                                 const DesignValue& design);
// The same against the EPW's own design result; a key it lacks compares with nothing.
std::vector<DdyComparisonRow> compare_ddy_to_epw(const std::vector<DesignDayCondition>& conditions,
                                                 const DesignResult& design);

}  // namespace weather_aux
}  // namespace tavoline
