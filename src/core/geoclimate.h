#pragma once
// The Köppen–Geiger class of a site from an offline global class raster, and the ASHRAE
// moisture letter (A moist, B dry, C marine) inferred from it. Always a geographic inference,
// never an official station value. Without the raster the proxy reports itself unavailable.

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavoline {

struct KoppenLookup {
    bool matched = false;
    QString reason;  // unavailable only
    QString method;
    // Unavailable because the raster found could not be used (damaged or unreadable), not
    // because there is none; `reason` is then the reader's.
    bool raster_damaged = false;
    // The inputs; set when matched, and when the raster was read but held no class nearby.
    std::optional<double> latitude;
    std::optional<double> longitude;
    int class_id = 0;
    QString koppen;
    QString description;
    int pixel_x = 0;  // the cell used
    int pixel_y = 0;
    bool coastal_fallback = false;
    double offset_degrees = 0.0;

    nlohmann::ordered_json to_json() const;
};

struct MoistureProxy {
    QString subtype;     // "A", "B", "C", "?" or empty
    QString status;      // "geographic_inference", "unknown" or "not_applicable"
    QString confidence;  // "medium", "medium_low", "none" or "high"
    QString reason;
    QString method;
    bool inferred = false;  // adds the dataset's source and edition
    std::optional<KoppenLookup> geographic;

    nlohmann::ordered_json to_json() const;
};

namespace geoclimate {

inline constexpr char16_t DATASET_NAME[] = u"Köppen–Geiger V3 1991–2020";
inline constexpr char16_t DATASET_EDITION[] =
    u"Köppen–Geiger V3（2023年发布，含2026年更正），1991–2020，0.1°众数重采样分类图层";
inline constexpr char16_t DATASET_LICENSE[] = u"CC BY 4.0";
inline constexpr char16_t DATASET_DOI[] = u"10.1038/s41597-023-02549-6";
inline constexpr char16_t RASTER_FILENAME[] = u"koppen_geiger_1991_2020_0p1.tif";
inline constexpr double PIXEL_DEGREES = 0.1;
inline constexpr int RASTER_WIDTH = 3600;
inline constexpr int RASTER_HEIGHT = 1800;
inline constexpr char16_t ENV_RASTER[] = u"TAVOLINE_KOPPEN_RASTER";

struct KoppenClass {
    int value;
    const char16_t* code;
    const char16_t* description;
};

// Raster values 1 to 30 in order; 0 is sea, anything else no class.
extern const KoppenClass KOPPEN_CLASSES[30];
const KoppenClass* koppen_class(int value);

struct Cell {
    int x;  // column from 180° W
    int y;  // row from 90° N
};

// ValueError "经纬度必须是有限数值", "纬度必须位于-90°至90°" or "经度必须位于-180°至180°".
Cell cell_of(double latitude, double longitude);

// A class raster read into memory, one byte per cell (values beyond a byte stored as 255).
class ClassRaster {
public:
    ClassRaster(int width, int height, std::vector<std::uint8_t> cells);
    int width() const { return width_; }
    int height() const { return height_; }
    int at(int x, int y) const { return cells_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> cells_;
};

// Reads a single-band integer TIFF of exactly 3600 × 1800 cells, stripped or tiled. The size
// and sample tags are checked before anything is allocated. ValueError with the Chinese reason
// when the file cannot be used.
std::shared_ptr<const ClassRaster> read_raster(const QString& path);

// The first existing candidate: the environment variable, then the data folders beside the
// program; none when no candidate exists. Searched again on every call.
std::optional<QString> raster_path();

KoppenLookup lookup_koppen(double latitude, double longitude, int search_radius_pixels = 2);

// Never raises for data reasons; NaN coordinates count as no location.
MoistureProxy ashrae_moisture_proxy(double latitude, double longitude, int thermal_number);

}  // namespace geoclimate
}  // namespace tavoline
