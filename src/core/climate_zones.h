#pragma once
// The site of the working dataset classified twice: into the five China building thermal
// zones and into an ASHRAE climate zone (thermal number 0 to 8 with a moisture letter for 0 to
// 6). Both are screening results from one weather file; the ASHRAE zone records whether it is
// the built-in estimate, a companion STAT report's zone or the user's. Also the station-to-zone
// CSV that lets the user supply a zone per station.

#include "core/epw_io.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace tavoline {

// The user's choice of zone, as the overview page holds it; empty counts as none.
struct AshraeZoneOverride {
    QString zone;
    QString origin;        // "manual" or "csv"; empty counts as "manual"
    QString source;
    QString edition;
    QString match_method;  // empty counts as "MANUAL"

    bool empty() const { return zone.isEmpty() && origin.isEmpty() && source.isEmpty() && edition.isEmpty() && match_method.isEmpty(); }
};

struct StationZoneEntry {
    QString wmo;
    std::optional<double> latitude;
    std::optional<double> longitude;
    QString zone;  // normalised
    QString source;
    QString edition;
    int line = 0;  // the file line the row starts on, the header being line 1
    QString match_method;              // set by a match
    std::optional<double> distance_km;  // set by a match

    nlohmann::ordered_json to_json() const;
};

namespace climate_zones {

// Code "1" to "5" -> name.
inline constexpr std::pair<const char16_t*, const char16_t*> CHINA_ZONES[] = {
    {u"1", u"严寒地区"}, {u"2", u"寒冷地区"}, {u"3", u"夏热冬冷地区"}, {u"4", u"夏热冬暖地区"}, {u"5", u"温和地区"}};
inline constexpr const char16_t* ASHRAE_NAMES[] = {
    u"Extremely Hot (0)", u"Very Hot (1)", u"Hot (2)",        u"Warm (3)",      u"Mixed (4)",
    u"Cool (5)",          u"Cold (6)",     u"Very Cold (7)", u"Subarctic (8)"};

inline constexpr qint64 MAX_CSV_BYTES = 10485760;
inline constexpr int MAX_CSV_ROWS = 100000;

// (code, name). ValueError unless there are exactly 12 finite monthly means.
// The day counts are a year's, a mean over several years.
std::pair<QString, QString> china_zone(const std::vector<double>& monthly_means, std::optional<double> days_le5 = {},
                                       std::optional<double> days_ge25 = {});

struct AshraeZone {
    int number;
    QString letter;  // "A", "B", "C", "?" or empty for 7 and 8
    QString name;
};
// ValueError unless both degree days are finite.
AshraeZone ashrae_zone(double hdd18, double cdd10, const QString& moisture_subtype = {});
QString ashrae_zone_code(int number, const QString& letter);
// One of the 19 valid codes; ValueError "无效的ASHRAE气候区号：%s" otherwise.
QString normalize_ashrae_zone(const QString& value);
std::pair<int, QString> ashrae_zone_parts(const QString& value);

// The EpwMoistureScreening record.
nlohmann::ordered_json moisture_subtype_from_epw(const EPWData& data, std::optional<int> thermal_zone = {},
                                                 double min_valid_fraction = 0.95);

// The ClimateClassification record. ValueError without 12 monthly means, without a complete
// day, or for an override with an invalid zone; every other gap lowers confidence or source.
nlohmann::ordered_json classify(const EPWData& data, const std::optional<AshraeZoneOverride>& ashrae_override = {},
                                const std::optional<QString>& epw_path = {});

std::vector<StationZoneEntry> load_station_zone_csv(const QString& path, qint64 max_bytes = MAX_CSV_BYTES,
                                                    int max_rows = MAX_CSV_ROWS);
// The path written (".csv" appended when missing).
QString write_station_zone_csv_template(const QString& path, const std::optional<Location>& location = {});
std::optional<StationZoneEntry> match_station_zone(const std::vector<StationZoneEntry>& entries,
                                                   const std::optional<Location>& location,
                                                   double max_distance_km = 25.0);

}  // namespace climate_zones
}  // namespace tavoline
