/*
 * Turns a site's coordinates into a climate class by reading one cell of an offline TIFF grid, and
 * derives a moisture letter from that class. ashrae_moisture_proxy calls lookup_koppen, which
 * finds the file with raster_path, turns the coordinates into a cell with cell_of, gets the
 * decoded grid from a cache filled by read_raster, and searches outward when the cell has no
 * class. The cache is the only state that lookups share, and a mutex guards it. Reader failures
 * become results marked unavailable, while bad coordinates travel as a ValueError until the proxy
 * turns them into an unknown result. The to_json methods write either outcome.
 */
#include "core/geoclimate.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/text_format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <list>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace tavoline {

using namespace Qt::StringLiterals;

namespace {

// nlohmann::json expects strings in UTF-8, so both overloads convert here: this one for the
// QString members, the next for the zero-terminated char16_t dataset constants.
std::string utf8(const QString& text) { return text.toStdString(); }
std::string utf8(const char16_t* text) { return QString::fromUtf16(text).toStdString(); }

}  // namespace

nlohmann::ordered_json KoppenLookup::to_json() const {
    using geoclimate::DATASET_DOI, geoclimate::DATASET_EDITION, geoclimate::DATASET_LICENSE, geoclimate::DATASET_NAME;
    // The unmatched form carries no class or dataset keys. Its coordinates appear only when
    // lookup_koppen set them, that is when the grid was read but held no class nearby.
    if (!matched) {
        nlohmann::ordered_json j = {{"status", "unavailable"}, {"reason", utf8(reason)}, {"method", utf8(method)}};
        if (raster_damaged) j["raster_damaged"] = true;
        if (latitude) j["latitude"] = *latitude;
        if (longitude) j["longitude"] = *longitude;
        return j;
    }
    // A list of string-keyed pairs becomes a JSON object, and ordered_json keeps the keys in the
    // order written here.
    return {{"status", "matched"},
            {"class_id", class_id},
            {"koppen", utf8(koppen)},
            {"description", utf8(description)},
            {"latitude", latitude.value_or(0.0)},
            {"longitude", longitude.value_or(0.0)},
            {"pixel_x", pixel_x},
            {"pixel_y", pixel_y},
            {"coastal_fallback", coastal_fallback},
            {"offset_degrees", offset_degrees},
            {"method", utf8(method)},
            {"dataset", utf8(DATASET_NAME)},
            {"edition", utf8(DATASET_EDITION)},
            {"license", utf8(DATASET_LICENSE)},
            {"doi", utf8(DATASET_DOI)}};
}

nlohmann::ordered_json MoistureProxy::to_json() const {
    // The key "official" is always false: no path through this code produces a station's published
    // value.
    nlohmann::ordered_json j = {{"subtype", utf8(subtype)},         {"status", utf8(status)},
                                {"confidence", utf8(confidence)},   {"reason", utf8(reason)},
                                {"method", utf8(method)},           {"official", false}};
    if (inferred) {
        j["source"] = utf8(geoclimate::DATASET_NAME);
        j["edition"] = utf8(geoclimate::DATASET_EDITION);
    }
    // The lookup is nested for failed lookups too, so the output still shows why no letter was
    // inferred. It is absent when no lookup took place or the coordinates were refused.
    if (geographic) j["geographic"] = geographic->to_json();
    return j;
}

namespace geoclimate {

// koppen_class finds an entry by position, so the entry at index i must hold value i + 1. The
// codes also drive the moisture mapping, which tests for a leading B and for Csb and Csc, so
// changing one changes results as well as text.
const KoppenClass KOPPEN_CLASSES[30] = {
    {1, u"Af", u"热带雨林"},          {2, u"Am", u"热带季风"},          {3, u"Aw", u"热带草原"},
    {4, u"BWh", u"炎热沙漠"},         {5, u"BWk", u"寒冷沙漠"},         {6, u"BSh", u"炎热半干旱"},
    {7, u"BSk", u"寒冷半干旱"},       {8, u"Csa", u"地中海型炎热夏季"}, {9, u"Csb", u"地中海型暖夏"},
    {10, u"Csc", u"地中海型冷夏"},    {11, u"Cwa", u"温带冬干炎热夏季"}, {12, u"Cwb", u"温带冬干暖夏"},
    {13, u"Cwc", u"温带冬干冷夏"},    {14, u"Cfa", u"温带湿润炎热夏季"}, {15, u"Cfb", u"温带湿润暖夏"},
    {16, u"Cfc", u"温带湿润冷夏"},    {17, u"Dsa", u"寒带夏干炎热夏季"}, {18, u"Dsb", u"寒带夏干暖夏"},
    {19, u"Dsc", u"寒带夏干冷夏"},    {20, u"Dsd", u"寒带夏干严冬"},     {21, u"Dwa", u"寒带冬干炎热夏季"},
    {22, u"Dwb", u"寒带冬干暖夏"},    {23, u"Dwc", u"寒带冬干冷夏"},     {24, u"Dwd", u"寒带冬干严冬"},
    {25, u"Dfa", u"寒带湿润炎热夏季"}, {26, u"Dfb", u"寒带湿润暖夏"},     {27, u"Dfc", u"寒带湿润冷夏"},
    {28, u"Dfd", u"寒带湿润严冬"},    {29, u"ET", u"极地苔原"},          {30, u"EF", u"极地冰原"},
};

// Value 14 gives index 13, Cfa. Sea (0) and the filler 255 give nullptr, which is how the
// neighbour search recognises a cell without a class.
const KoppenClass* koppen_class(int value) {
    return value >= 1 && value <= 30 ? &KOPPEN_CLASSES[value - 1] : nullptr;
}

Cell cell_of(double latitude, double longitude) {
    // NaN compares false with everything and would pass both range tests below, so finiteness has
    // to be checked first.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) throw ValueError(u"经纬度必须是有限数值"_s);
    if (latitude < -90.0 || latitude > 90.0) throw ValueError(u"纬度必须位于-90°至90°"_s);
    if (longitude < -180.0 || longitude > 180.0) throw ValueError(u"经度必须位于-180°至180°"_s);
    // Columns count east from 180° W and rows south from 90° N. For 39.95° N, 116.45° E the column
    // is floor(296.45 / 0.1) = 2964 and the row floor(50.05 / 0.1) = 500.
    const int x = int(std::floor((longitude + 180.0) / PIXEL_DEGREES));
    const int y = int(std::floor((90.0 - latitude) / PIXEL_DEGREES));
    // The closed upper edges fall one past the grid: longitude 180 gives column 3600 and latitude
    // -90 gives row 1800. Clamping puts them in the last column, 3599, and the last row, 1799.
    return {std::clamp(x, 0, RASTER_WIDTH - 1), std::clamp(y, 0, RASTER_HEIGHT - 1)};
}

ClassRaster::ClassRaster(int width, int height, std::vector<std::uint8_t> cells)
    : width_(width), height_(height), cells_(std::move(cells)) {
    // at() does no checking of its own, so this equality is what keeps every x below width and y
    // below height inside the vector. It tests the member because the parameter has already been
    // moved from.
    if (cells_.size() != std::size_t(width) * std::size_t(height)) throw ValueError(u"图层像元数与尺寸不符"_s);
}

namespace {

Q_LOGGING_CATEGORY(lcKoppen, "tavoline.koppen")

// ---- TIFF ----------------------------------------------------------------------------------

// libtiff's own buffers (a strip, a tile) stay below this; the class grid itself is 6.5 MB.
constexpr tmsize_t MAX_LIBTIFF_ALLOC = 64 * 1024 * 1024;
// A tile of 4096 × 4096 samples of 4 bytes takes exactly 64 MiB, the same as the allocation limit
// above.
constexpr std::uint32_t MAX_TILE_SIDE = 4096;

// Later errors usually follow from the first, so only the first is kept, cut to 511 bytes if
// longer. Returning nonzero tells libtiff that the message is handled and its global handler need
// not run.
int keep_first_error(TIFF*, void* user_data, const char* module, const char* fmt, va_list ap) {
    auto* message = static_cast<QString*>(user_data);
    if (message->isEmpty()) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, fmt, ap);
        *message = QString::fromUtf8(module ? module : "") + u": "_s + QString::fromUtf8(buffer);
    }
    return 1;
}

// The nonzero return keeps libtiff's global warning handler from printing.
int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Owns one open TIFF handle and collects libtiff's error text for it. libtiff holds the address of
// error_ while the handle is open, so the object must stay where it was built; hence no copying.
class TiffFile {
public:
    explicit TiffFile(const QString& path) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, MAX_LIBTIFF_ALLOC);
        TIFFOpenOptionsSetErrorHandlerExtR(options, keep_first_error, &error_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, ignore_warning, nullptr);
        const QByteArray name = QFile::encodeName(path);
        tiff_ = TIFFOpenExt(name.constData(), "r", options);
        // libtiff has taken over the settings by now, so the options can be freed whether or not
        // the open succeeded.
        TIFFOpenOptionsFree(options);
        if (tiff_) return;
        // libtiff names only the call that failed; the system says why the file did not open.
        if (::access(name.constData(), R_OK) != 0) fail(u"无法读取"_s, file_io::system_reason(errno));
        // fail throws out of the constructor, so the destructor does not run; there is no handle
        // to close at this point.
        fail(u"无法读取"_s, u"文件不是有效的TIFF图像或已损坏"_s);
    }
    ~TiffFile() {
        if (tiff_) TIFFClose(tiff_);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return tiff_; }

    template <class T>
    T tag(ttag_t tag, T fallback) const {
        // libtiff writes through this pointer without knowing its type, so T must be the type it
        // uses for the tag: 32 bits for image and tile dimensions, 16 bits for the sample tags.
        // For an absent tag the library's own default comes before `fallback`.
        T value = fallback;
        return TIFFGetFieldDefaulted(tiff_, tag, &value) == 1 ? value : fallback;
    }

    // The user reads the Chinese reason alone; libtiff's first error, in English and in its
    // own terms, goes to the log for whoever looks into the file.
    [[noreturn]] void fail(const QString& what, const QString& reason) const {
        if (!error_.isEmpty()) qCWarning(lcKoppen).noquote() << "libtiff:" << error_;
        throw ValueError(u"Köppen-Geiger离线图层%1：%2"_s.arg(what, reason));
    }

private:
    TIFF* tiff_ = nullptr;
    QString error_;
};

// How to read one sample of the file, built by read_raster once it has accepted the tags.
struct Samples {
    int bytes;  // 1, 2 or 4
    bool is_signed;
};

// One decoded row segment into the grid; values outside a byte are no class.
void store(const std::uint8_t* data, const Samples& s, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t v = 0;
        const std::uint8_t* p = data + i * std::size_t(s.bytes);
        switch (s.bytes) {
        case 1: v = s.is_signed ? std::int64_t(std::int8_t(*p)) : *p; break;
        case 2: {
            std::uint16_t u;
            // memcpy reads the sample without assuming alignment or aliasing the byte buffer.
            // libtiff has already put multi-byte samples into the machine's byte order.
            std::memcpy(&u, p, 2);
            v = s.is_signed ? std::int64_t(std::int16_t(u)) : u;
            break;
        }
        default: {
            std::uint32_t u;
            std::memcpy(&u, p, 4);
            v = s.is_signed ? std::int64_t(std::int32_t(u)) : u;
        }
        }
        // The range test has to precede the narrowing: a bare cast would turn 257 into 1, a valid
        // class. Here 257 and -1 both become 255, while 30 stays 30.
        out[i] = v >= 0 && v < 255 ? std::uint8_t(v) : std::uint8_t(255);
    }
}

void read_strips(const TiffFile& f, const Samples& s, std::vector<std::uint8_t>& grid) {
    const tmsize_t row_bytes = TIFFScanlineSize(f.get());
    // store reads 3600 samples from each row, so a shorter row would be read past its end. With
    // 16-bit samples the line must be 7200 bytes.
    if (row_bytes != tmsize_t(RASTER_WIDTH) * s.bytes) f.fail(u"行长度异常"_s, u"每行的数据长度与图像宽度不符"_s);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes));
    // Rows are read in ascending order because compressed strips decode sequentially; going back
    // would mean decoding a strip again from its start.
    for (int y = 0; y < RASTER_HEIGHT; ++y) {
        if (TIFFReadScanline(f.get(), row.data(), std::uint32_t(y), 0) < 0)
            f.fail(u"解码失败"_s, u"第 %1 行无法解码，文件可能已损坏或不完整"_s.arg(y + 1));
        store(row.data(), s, RASTER_WIDTH, grid.data() + std::size_t(y) * RASTER_WIDTH);
    }
}

void read_tiles(const TiffFile& f, const Samples& s, std::vector<std::uint8_t>& grid) {
    const auto tile_w = f.tag<std::uint32_t>(TIFFTAG_TILEWIDTH, 0);
    const auto tile_h = f.tag<std::uint32_t>(TIFFTAG_TILELENGTH, 0);
    // A zero side would keep the loops below from advancing, and the upper bound limits the tile
    // buffer before it is allocated.
    if (tile_w == 0 || tile_h == 0 || tile_w > MAX_TILE_SIDE || tile_h > MAX_TILE_SIDE) f.fail(u"分块尺寸异常"_s, u"分块的宽度或高度为零或超过 %1 像素"_s.arg(MAX_TILE_SIDE));
    const tmsize_t tile_bytes = TIFFTileSize(f.get());
    // The copy below computes offsets from the tile's sides, so the decoded size has to agree with
    // them exactly.
    if (tile_bytes != tmsize_t(tile_w) * tmsize_t(tile_h) * s.bytes) f.fail(u"分块长度异常"_s, u"分块的数据长度与分块尺寸不符"_s);
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_bytes));
    for (std::uint32_t ty = 0; ty < std::uint32_t(RASTER_HEIGHT); ty += tile_h) {
        for (std::uint32_t tx = 0; tx < std::uint32_t(RASTER_WIDTH); tx += tile_w) {
            if (TIFFReadEncodedTile(f.get(), TIFFComputeTile(f.get(), tx, ty, 0, 0), tile.data(), tile_bytes) < 0)
                f.fail(u"解码失败"_s, u"起点为 (%1, %2) 的分块无法解码，文件可能已损坏或不完整"_s.arg(tx).arg(ty));
            // Tiles at the right and bottom edges are stored full size but reach beyond the image.
            // With 256-pixel tiles the last column starts at 3584 and contributes 16 samples per
            // row; the last row starts at 1792 and contributes 8 rows.
            const std::size_t w = std::min<std::size_t>(tile_w, std::size_t(RASTER_WIDTH) - tx);
            const std::size_t h = std::min<std::size_t>(tile_h, std::size_t(RASTER_HEIGHT) - ty);
            for (std::size_t r = 0; r < h; ++r)
                store(tile.data() + r * tile_w * std::size_t(s.bytes), s, w,
                      grid.data() + (ty + r) * std::size_t(RASTER_WIDTH) + tx);
        }
    }
}

// ---- cache ---------------------------------------------------------------------------------

// The rasters opened so far, newest first, for at most two paths; a failed opening is not kept.
class RasterCache {
public:
    std::shared_ptr<const ClassRaster> get(const QString& path) {
        {
            const std::lock_guard lock(mutex_);
            const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == path; });
            if (it != entries_.end()) {
                // Moves the entry to the front without copying it, so the entry dropped at
                // capacity is the one used least recently.
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().second;
            }
        }
        // Decoded outside the lock: a slow file holds up no lookup of another path.
        std::shared_ptr<const ClassRaster> raster = read_raster(path);
        const std::lock_guard lock(mutex_);
        // Another thread may have decoded the same path meanwhile. Removing its entry first keeps
        // each path in the list once; callers still holding that raster keep it alive through
        // their shared_ptr.
        std::erase_if(entries_, [&](const auto& e) { return e.first == path; });
        entries_.emplace_front(path, raster);
        // Eviction drops only the cache's own reference, so a lookup still using that raster is
        // unaffected.
        if (entries_.size() > CAPACITY) entries_.pop_back();
        return raster;
    }

private:
    static constexpr std::size_t CAPACITY = 2;
    std::mutex mutex_;
    std::list<std::pair<QString, std::shared_ptr<const ClassRaster>>> entries_;
};

RasterCache raster_cache;

KoppenLookup unavailable(QString reason, QString method) {
    KoppenLookup l;
    l.reason = std::move(reason);
    l.method = std::move(method);
    return l;
}

// A class value with its offset in cells from the cell asked for; 0, 0 means the cell itself had a
// class.
struct Found {
    int value;
    int dx;
    int dy;
};

// Tries the cell itself, then square rings of growing radius, and stops at the first ring that
// holds a class. With the default radius of 2 that is also the nearest cell: ring 1 reaches at
// most √2 cells away, ring 2 begins at 2. A radius of 0 looks at the cell alone.
std::optional<Found> nearest_class(const ClassRaster& raster, Cell cell, int radius) {
    if (koppen_class(raster.at(cell.x, cell.y))) return Found{raster.at(cell.x, cell.y), 0, 0};
    for (int r = 1; r <= radius; ++r) {
        std::optional<Found> best;
        const auto better = [](const Found& a, const Found& b) {
            const int da = a.dx * a.dx + a.dy * a.dy, db = b.dx * b.dx + b.dy * b.dy;
            // Orders by squared distance, then dx, then dy, so the result does not depend on scan
            // order. Among the four direct neighbours, all at distance 1, west (-1, 0) wins, then
            // north (0, -1), south and east.
            return std::tie(da, a.dx, a.dy, a.value) < std::tie(db, b.dx, b.dy, b.value);
        };
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                // Keeps only the ring's outline; the inner cells were examined in earlier rounds.
                if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
                const int x = cell.x + dx, y = cell.y + dy;
                // Must come before at(), which would index outside the grid, or into a
                // neighbouring row, for such a cell.
                if (x < 0 || y < 0 || x >= raster.width() || y >= raster.height()) continue;
                const Found f{raster.at(x, y), dx, dy};
                if (koppen_class(f.value) && (!best || better(f, *best))) best = f;
            }
        }
        if (best) return best;
    }
    return std::nullopt;
}

QString method_not_applicable() { return u"NOT_APPLICABLE"_s; }

}  // namespace

// Checks the tags, then decodes into a grid of fixed size. Every failure leaves as a ValueError,
// and the TiffFile closes the handle on the way out.
std::shared_ptr<const ClassRaster> read_raster(const QString& path) {
    const TiffFile f(path);
    const auto width = f.tag<std::uint32_t>(TIFFTAG_IMAGEWIDTH, 0);
    const auto height = f.tag<std::uint32_t>(TIFFTAG_IMAGELENGTH, 0);
    if (width != std::uint32_t(RASTER_WIDTH) || height != std::uint32_t(RASTER_HEIGHT))
        throw ValueError(u"Köppen-Geiger离线图层尺寸不正确：(%1, %2)"_s.arg(width).arg(height));
    const auto spp = f.tag<std::uint16_t>(TIFFTAG_SAMPLESPERPIXEL, 1);
    // libtiff's default for a missing bit depth is 1, which the test below refuses.
    const auto bits = f.tag<std::uint16_t>(TIFFTAG_BITSPERSAMPLE, 1);
    const auto format = f.tag<std::uint16_t>(TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    if (spp != 1 || (bits != 8 && bits != 16 && bits != 32) ||
        (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT))
        throw ValueError(u"Köppen-Geiger离线图层不是单波段整数图像"_s);
    const Samples samples{bits / 8, format == SAMPLEFORMAT_INT};

    std::vector<std::uint8_t> grid(std::size_t(RASTER_WIDTH) * RASTER_HEIGHT);
    // The two layouts need different libtiff calls: scanline reading does not work on tiled
    // images.
    if (TIFFIsTiled(f.get())) read_tiles(f, samples, grid);
    else read_strips(f, samples, grid);
    return std::make_shared<const ClassRaster>(RASTER_WIDTH, RASTER_HEIGHT, std::move(grid));
}

std::optional<QString> raster_path() {
    QStringList candidates;
    const QString env = qEnvironmentVariable("TAVOLINE_KOPPEN_RASTER").trimmed();
    // The environment's file comes first, but if it does not exist the search goes on to the
    // program's folders.
    if (!env.isEmpty()) candidates << env;
    const QString file = u"koppen_geiger/"_s + QString::fromUtf16(RASTER_FILENAME);
    // applicationDirPath needs a QCoreApplication; without one, only the environment variable can
    // supply a file.
    if (QCoreApplication::instance()) {
        const QDir program(QCoreApplication::applicationDirPath());
        candidates << program.filePath(u"../share/tavoline/data/"_s + file) << program.filePath(u"data/"_s + file);
    }
    for (const QString& c : candidates)
        if (QFileInfo(c).isFile()) return QFileInfo(c).absoluteFilePath();
    return std::nullopt;
}

KoppenLookup lookup_koppen(double latitude, double longitude, int search_radius_pixels) {
    const std::optional<QString> path = raster_path();
    if (!path) return unavailable(u"离线Köppen-Geiger图层缺失"_s, u"KOPPEN_DATA_UNAVAILABLE"_s);
    // Outside the try block on purpose: a ValueError for bad coordinates must reach the caller,
    // whereas the same type from the reader means a damaged raster. Because the path is checked
    // earlier, a missing raster is reported even for invalid coordinates.
    const Cell cell = cell_of(latitude, longitude);
    std::shared_ptr<const ClassRaster> raster;
    try {
        raster = raster_cache.get(*path);
    } catch (const ValueError& e) {
        KoppenLookup l = unavailable(e.message(), u"KOPPEN_DATA_UNAVAILABLE"_s);
        l.raster_damaged = true;
        return l;
    }
    const std::optional<Found> found = nearest_class(*raster, cell, search_radius_pixels);
    if (!found) {
        KoppenLookup l = unavailable(u"该坐标及附近像元没有陆地气候分类"_s, u"KOPPEN_NO_LAND_PIXEL"_s);
        l.latitude = latitude;
        l.longitude = longitude;
        return l;
    }
    // Never null here, since nearest_class returns only values that koppen_class accepts.
    const KoppenClass* k = koppen_class(found->value);
    KoppenLookup l;
    l.matched = true;
    l.method = u"KOPPEN_GEIGER_1991_2020_0P1"_s;
    l.latitude = latitude;
    l.longitude = longitude;
    l.class_id = k->value;
    l.koppen = QString::fromUtf16(k->code);
    l.description = QString::fromUtf16(k->description);
    l.pixel_x = cell.x + found->dx;
    l.pixel_y = cell.y + found->dy;
    l.coastal_fallback = found->dx != 0 || found->dy != 0;
    // Distance in grid degrees, not on the ground: an offset of (1, -1) gives 0.1 × √2, about
    // 0.14.
    l.offset_degrees = PIXEL_DEGREES * std::sqrt(double(found->dx * found->dx + found->dy * found->dy));
    return l;
}

MoistureProxy ashrae_moisture_proxy(double latitude, double longitude, int thermal_number) {
    MoistureProxy p;
    // Decided before any lookup, so these zones get the same answer without a raster or valid
    // coordinates, and the subtype stays empty.
    if (thermal_number >= 7) {
        p.status = u"not_applicable"_s;
        p.confidence = u"high"_s;
        p.reason = u"ASHRAE热区7和8不使用A/B/C湿度后缀"_s;
        p.method = method_not_applicable();
        return p;
    }
    KoppenLookup lookup;
    try {
        // Reader errors come back as an unmatched result, so the ValueError caught below stems
        // from the coordinates.
        lookup = lookup_koppen(latitude, longitude);
    } catch (const ValueError& e) {
        p.subtype = u"?"_s;
        p.status = u"unknown"_s;
        p.confidence = u"none"_s;
        p.reason = u"站点经纬度不可用于地理推定：%1"_s.arg(e.message());
        p.method = u"KOPPEN_COORDINATE_INVALID"_s;
        return p;
    }
    if (!lookup.matched) {
        p.subtype = u"?"_s;
        p.status = u"unknown"_s;
        p.confidence = u"none"_s;
        p.reason = lookup.reason.isEmpty() ? u"没有可用的地理气候分类"_s : lookup.reason;
        p.method = lookup.method.isEmpty() ? u"KOPPEN_UNAVAILABLE"_s : lookup.method;
        // Moved last, because the reason and method above are copied out of it first.
        p.geographic = std::move(lookup);
        return p;
    }
    QString mapping;
    // Dry is tested first and holds for any remaining thermal zone. Csb in zone 4 becomes C, but
    // in zone 6 it falls through to A, as does every class not named here.
    if (lookup.koppen.startsWith(u'B')) {
        p.subtype = u"B"_s;
        mapping = u"Köppen干旱类(B*)映射为Dry(B)"_s;
    } else if ((lookup.koppen == u"Csb" || lookup.koppen == u"Csc") && thermal_number >= 3 && thermal_number <= 5) {
        p.subtype = u"C"_s;
        mapping = u"%1夏干温和类映射为Marine(C)"_s.arg(lookup.koppen);
    } else {
        p.subtype = u"A"_s;
        mapping = u"%1不属于Dry或适用的Marine类，映射为Moist(A)"_s.arg(lookup.koppen);
    }
    // A class borrowed from a neighbouring cell lowers the confidence one step, and the reason
    // then also states how far away that cell is.
    p.confidence = lookup.coastal_fallback ? u"medium_low"_s : u"medium"_s;
    p.reason = u"%1 %2；%3"_s.arg(lookup.description, lookup.koppen, mapping);
    if (lookup.coastal_fallback) p.reason += u"；使用%1°内最近陆地像元"_s.arg(text_format::qfixed(lookup.offset_degrees, 2));
    p.status = u"geographic_inference"_s;
    p.method = u"KOPPEN_GEIGER_TO_ASHRAE_MOISTURE_PROXY_V1"_s;
    p.inferred = true;
    // The reason text above still reads the lookup's fields, so this move has to follow it.
    p.geographic = std::move(lookup);
    return p;
}

}  // namespace geoclimate
}  // namespace tavoline
