// The Köppen lookup on synthetic class rasters written here with libtiff, stripped and tiled.

#include "core/errors.h"
#include "core/geoclimate.h"
#include "support/expect_error.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <map>
#include <utility>

#include <unistd.h>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using geoclimate::Cell;

// Describes one synthetic raster. The defaults give a full-size, stripped, single-band byte image,
// so a test names only the property it wants to vary. Positions absent from cells are written as
// 0.
struct RasterSpec {
    int width = geoclimate::RASTER_WIDTH;
    int height = geoclimate::RASTER_HEIGHT;
    bool tiled = false;
    int samples = 1;
    int bits = 8;
    std::map<std::pair<int, int>, int> cells;  // (x, y) -> value, the rest sea
};

// Returns void because the ASSERT macros leave a function with a plain return. Opening in mode "w"
// truncates, so a test can write a second raster over the first at the same path. The tags are set
// before any pixel is written because libtiff fixes the layout at the first write.
void write_raster(const QString& path, const RasterSpec& def) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(def.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(def.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(def.samples));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(def.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(SAMPLEFORMAT_UINT));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t(def.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_ADOBE_DEFLATE));
    // Size of one pixel with its samples interleaved: 1 for the default, 3 for the RGB case, 2 for
    // the 16-bit case.
    const std::size_t bytes = std::size_t(def.samples) * std::size_t(def.bits / 8);
    // Stores one value at a pixel index, not a byte index. Only the first sample of a pixel is
    // set; in an RGB raster the other two stay 0.
    const auto put = [&](std::vector<std::uint8_t>& buffer, std::size_t at, int value) {
        if (def.bits == 16) {
            // Host byte order is right here, since libtiff writes a new file in the host's order
            // by default.
            const auto v = std::uint16_t(value);
            std::memcpy(&buffer[at * bytes], &v, 2);
        } else {
            buffer[at * bytes] = std::uint8_t(value);
        }
    };
    if (def.tiled) {
        constexpr int T = 256;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t(T));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t(T));
        std::vector<std::uint8_t> tile(std::size_t(T) * T * bytes);
        // 3600 by 1800 cells need 15 by 8 tiles. Those at the right and bottom edges are still
        // written at the full 256 by 256, with zeros beyond the image. Cell (1000, 500) falls in
        // the tile starting at (768, 256), at index 244 * 256 + 232 = 62696.
        for (int ty = 0; ty < def.height; ty += T) {
            for (int tx = 0; tx < def.width; tx += T) {
                // The buffer is shared by all tiles, so without clearing it a cell from one tile
                // would show up again in the next.
                std::fill(tile.begin(), tile.end(), 0);
                for (const auto& [xy, value] : def.cells) {
                    const auto [x, y] = xy;
                    if (x >= tx && x < tx + T && y >= ty && y < ty + T) put(tile, std::size_t(y - ty) * T + std::size_t(x - tx), value);
                }
                // TIFFWriteTile returns a byte count or -1, unlike TIFFWriteScanline below, which
                // returns 1 on success.
                ASSERT_GE(TIFFWriteTile(tif, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0), 0);
            }
        }
    } else {
        // 16 rows a strip splits 1800 rows into 113 strips, the last holding only 8 rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(16));
        std::vector<std::uint8_t> row(std::size_t(def.width) * bytes);
        // Rows go out strictly from top to bottom, as compressed strips can't be written in random
        // order.
        for (int y = 0; y < def.height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (const auto& [xy, value] : def.cells)
                if (xy.second == y) put(row, std::size_t(xy.first), value);
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0), 1);
        }
    }
    // Closing flushes the last data and writes the directory; until then the file can't be read
    // back.
    TIFFClose(tif);
}

// Both helpers give the centre of a cell, half a pixel from its edges, so rounding in the way back
// through cell_of can't tip the result into a neighbour. Row 0 is the northernmost, hence the
// subtraction in lat_of.
double lon_of(int x) { return -180.0 + (x + 0.5) * geoclimate::PIXEL_DEGREES; }
double lat_of(int y) { return 90.0 - (y + 0.5) * geoclimate::PIXEL_DEGREES; }

// A raster through the environment variable for the life of the object.
class RasterEnv {
public:
    // The old value is taken before qputenv replaces it. The variable belongs to the whole
    // process, so the object has to outlive every lookup that should see the path.
    explicit RasterEnv(const QString& path) : saved_(qgetenv("TAVOLINE_KOPPEN_RASTER")), had_(qEnvironmentVariableIsSet("TAVOLINE_KOPPEN_RASTER")) {
        qputenv("TAVOLINE_KOPPEN_RASTER", QFile::encodeName(path));
    }
    ~RasterEnv() {
        if (had_) qputenv("TAVOLINE_KOPPEN_RASTER", saved_);
        else qunsetenv("TAVOLINE_KOPPEN_RASTER");
    }

private:
    QByteArray saved_;
    // Tells an unset variable from one set to nothing; qgetenv returns an empty array for both.
    bool had_;
};

TEST(KoppenCell, CornersAndRangeChecks) {
    struct Case {
        double lat, lon;
        int x, y;
    };
    // The far corner (-90, 180) would compute to (3600, 1800) and has to be clamped to the last
    // cell. Longitude -179.9 looks like the start of column 1, but in doubles -179.9 + 180 falls
    // just short of 0.1, so column 0 is expected. For the last case, 48.02 degrees south of the
    // pole is row 480 and 92.08 degrees east of the edge is column 920.
    for (const Case& c : {Case{90, -180, 0, 0}, Case{-90, 180, 3599, 1799}, Case{0, -179.9, 0, 900}, Case{41.98, -87.92, 920, 480}}) {
        const Cell cell = geoclimate::cell_of(c.lat, c.lon);
        EXPECT_EQ(cell.x, c.x) << c.lat << " " << c.lon;
        EXPECT_EQ(cell.y, c.y) << c.lat << " " << c.lon;
    }
    // NaN compares false with everything, so a check for values outside the limits would not catch
    // it; it has its own message.
    EXPECT_EQ(test::message_of<ValueError>([] { geoclimate::cell_of(std::nan(""), 0); }), u"经纬度必须是有限数值");
    EXPECT_EQ(test::message_of<ValueError>([] { geoclimate::cell_of(91, 0); }), u"纬度必须位于-90°至90°");
    EXPECT_EQ(test::message_of<ValueError>([] { geoclimate::cell_of(0, -180.5); }), u"经度必须位于-180°至180°");
}

// Land cells of the synthetic world.
constexpr int LAND_X = 1000, LAND_Y = 500;  // Csb
constexpr int DRY_X = 2000, DRY_Y = 600;    // BSk
constexpr int COAST_X = 3000, COAST_Y = 700;  // sea, Cfb to the west, Dfa to the east
// Three cells is beyond the default search radius but within an explicit radius of 3, which the
// sea test uses to show both outcomes.
constexpr int FAR_X = 1500, FAR_Y = 1000;   // land three cells east only

// The parameter picks the layout: false for strips, true for tiles. Both files hold the same
// cells, so each test must give identical results for either.
class KoppenRaster : public ::testing::TestWithParam<bool> {
protected:
    // Writes both rasters once for the whole suite, since each has 6.48 million cells. It is
    // static, and so is the directory it fills.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        for (const bool tiled : {false, true}) {
            RasterSpec def;
            def.tiled = tiled;
            // The values are class numbers: 9 reads back as Csb, 7 as BSk, 15 as Cfb, 30 as EF.
            // The last entry sits in the bottom right cell, which exercises the short last strip
            // and the padded corner tile.
            def.cells = {{{LAND_X, LAND_Y}, 9},        {{DRY_X, DRY_Y}, 7},          {{COAST_X - 1, COAST_Y}, 15},
                          {{COAST_X + 1, COAST_Y}, 25}, {{FAR_X + 3, FAR_Y}, 14},      {{3599, 1799}, 30}};
            write_raster(path(tiled), def);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while dir_ points to a directory.
    static QString path(bool tiled) { return dir_->filePath(tiled ? u"tiled.tif"_s : u"stripped.tif"_s); }

    static QTemporaryDir* dir_;
};

QTemporaryDir* KoppenRaster::dir_ = nullptr;

TEST_P(KoppenRaster, ClassesMapToMoistureLetters) {
    const RasterEnv env(path(GetParam()));
    const KoppenLookup csb = geoclimate::lookup_koppen(lat_of(LAND_Y), lon_of(LAND_X));
    ASSERT_TRUE(csb.matched) << csb.reason.toStdString();
    EXPECT_EQ(csb.koppen, u"Csb");
    EXPECT_EQ(csb.pixel_x, LAND_X);
    EXPECT_EQ(csb.pixel_y, LAND_Y);
    EXPECT_FALSE(csb.coastal_fallback);
    EXPECT_EQ(csb.to_json()["doi"], "10.1038/s41597-023-02549-6");

    struct Case {
        int x, y, thermal;
        const char16_t* subtype;
        const char16_t* reason;
    };
    // The same Csb cell gives C in thermal zone 4 but A in zone 2, so the Marine letter depends on
    // the zone as well as the class. The dry class gives B in zones 0 and 6 alike, and EF falls
    // through to A.
    const Case cases[] = {
        {LAND_X, LAND_Y, 4, u"C", u"地中海型暖夏 Csb；Csb夏干温和类映射为Marine(C)"},
        {LAND_X, LAND_Y, 2, u"A", u"地中海型暖夏 Csb；Csb不属于Dry或适用的Marine类，映射为Moist(A)"},
        {DRY_X, DRY_Y, 0, u"B", u"寒冷半干旱 BSk；Köppen干旱类(B*)映射为Dry(B)"},
        {DRY_X, DRY_Y, 6, u"B", u"寒冷半干旱 BSk；Köppen干旱类(B*)映射为Dry(B)"},
        {3599, 1799, 5, u"A", u"极地冰原 EF；EF不属于Dry或适用的Marine类，映射为Moist(A)"},
    };
    for (const Case& c : cases) {
        const MoistureProxy p = geoclimate::ashrae_moisture_proxy(lat_of(c.y), lon_of(c.x), c.thermal);
        EXPECT_EQ(p.subtype, QString::fromUtf16(c.subtype)) << c.x << " zone " << c.thermal;
        EXPECT_EQ(p.reason, QString::fromUtf16(c.reason)) << c.x << " zone " << c.thermal;
        EXPECT_EQ(p.status, u"geographic_inference");
        EXPECT_EQ(p.confidence, u"medium");
        EXPECT_EQ(p.method, u"KOPPEN_GEIGER_TO_ASHRAE_MOISTURE_PROXY_V1");
        EXPECT_EQ(p.to_json()["source"], "Köppen–Geiger V3 1991–2020");
        EXPECT_EQ(p.to_json()["official"], false);
    }
}

TEST_P(KoppenRaster, SeaCellsTakeTheNearestLandWithinTheRadius) {
    const RasterEnv env(path(GetParam()));
    // Land lies one cell away on both sides at the same distance. The western cell must win, which
    // pins down how ties are resolved.
    const MoistureProxy coast = geoclimate::ashrae_moisture_proxy(lat_of(COAST_Y), lon_of(COAST_X), 4);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(coast.geographic && coast.geographic->matched);
    EXPECT_EQ(coast.geographic->koppen, u"Cfb");  // the western neighbour
    EXPECT_EQ(coast.geographic->pixel_x, COAST_X - 1);
    EXPECT_TRUE(coast.geographic->coastal_fallback);
    EXPECT_NEAR(coast.geographic->offset_degrees, 0.1, 1e-12);
    EXPECT_EQ(coast.confidence, u"medium_low");
    EXPECT_TRUE(coast.reason.endsWith(u"；使用0.10°内最近陆地像元")) << coast.reason.toStdString();

    const KoppenLookup far = geoclimate::lookup_koppen(lat_of(FAR_Y), lon_of(FAR_X));
    EXPECT_FALSE(far.matched);
    EXPECT_EQ(far.reason, u"该坐标及附近像元没有陆地气候分类");
    EXPECT_EQ(far.method, u"KOPPEN_NO_LAND_PIXEL");
    // Exact equality is intended: a lookup without a match still hands back the latitude it was
    // asked for, not a cell centre.
    EXPECT_EQ(far.latitude, lat_of(FAR_Y));
    EXPECT_TRUE(geoclimate::lookup_koppen(lat_of(FAR_Y), lon_of(FAR_X), 3).matched);
    // A negative radius finds nothing, even with land next door, and raises no error.
    EXPECT_FALSE(geoclimate::lookup_koppen(lat_of(COAST_Y), lon_of(COAST_X), -1).matched);

    const MoistureProxy far_proxy = geoclimate::ashrae_moisture_proxy(lat_of(FAR_Y), lon_of(FAR_X), 3);
    EXPECT_EQ(far_proxy.subtype, u"?");
    EXPECT_EQ(far_proxy.method, u"KOPPEN_NO_LAND_PIXEL");
    // The failed lookup stays attached to the proxy, so a caller can still see which position was
    // tried.
    EXPECT_TRUE(far_proxy.geographic.has_value());
}

INSTANTIATE_TEST_SUITE_P(Layouts, KoppenRaster, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tiled" : "Stripped"; });

TEST(KoppenProxy, ZonesSevenAndEightAndBadCoordinatesNeedNoRaster) {
    const RasterEnv env(u"/nonexistent/koppen.tif"_s);
    // Latitude 91 is out of range on purpose. The answer is still "not_applicable" with high
    // confidence, so zone 7 is settled before the coordinates or the raster matter.
    const MoistureProxy seven = geoclimate::ashrae_moisture_proxy(91, 0, 7);
    EXPECT_EQ(seven.status, u"not_applicable");
    EXPECT_EQ(seven.confidence, u"high");
    EXPECT_EQ(seven.subtype, u"");

    // Without a raster the coordinates are not examined.
    const MoistureProxy missing = geoclimate::ashrae_moisture_proxy(91, 0, 4);
    EXPECT_EQ(missing.subtype, u"?");
    EXPECT_EQ(missing.status, u"unknown");
    EXPECT_EQ(missing.confidence, u"none");
    EXPECT_EQ(missing.reason, u"离线Köppen-Geiger图层缺失");
    EXPECT_EQ(missing.method, u"KOPPEN_DATA_UNAVAILABLE");
    EXPECT_FALSE(geoclimate::raster_path());
}

TEST(KoppenProxy, UnusableRastersAreUnavailableAndAPlacedOneIsFound) {
    QTemporaryDir dir;
    const QString later = dir.filePath(u"later.tif"_s);
    // The variable names a file that does not exist yet. The same path then holds an oversized
    // raster and later a good one, so the steps depend on their order.
    const RasterEnv env(later);
    const KoppenLookup absent = geoclimate::lookup_koppen(0, 0);
    EXPECT_EQ(absent.method, u"KOPPEN_DATA_UNAVAILABLE");
    EXPECT_FALSE(absent.to_json().contains("raster_damaged"));

    // Too large: refused by its size before the coordinates or the cells are looked at.
    write_raster(later, RasterSpec{.width = 7200, .height = 3600, .cells = {}});
    const MoistureProxy big = geoclimate::ashrae_moisture_proxy(91, 0, 4);
    EXPECT_EQ(big.reason, u"站点经纬度不可用于地理推定：纬度必须位于-90°至90°");  // coordinates come first once a raster exists
    // Valid coordinates this time, so the lookup gets as far as the size check.
    const KoppenLookup sized = geoclimate::lookup_koppen(0, 0);
    EXPECT_EQ(sized.reason, u"Köppen-Geiger离线图层尺寸不正确：(7200, 3600)");
    EXPECT_EQ(sized.method, u"KOPPEN_DATA_UNAVAILABLE");
    // The default of false makes a missing key fail the expectation too.
    EXPECT_EQ(sized.to_json().value("raster_damaged", false), true);  // found, but not usable: no missing layer

    // A failed opening is not remembered: the file replaced under the same path is read.
    write_raster(later, RasterSpec{.cells = {{{1800, 900}, 14}}});
    EXPECT_EQ(geoclimate::lookup_koppen(lat_of(900), lon_of(1800)).koppen, u"Cfa");

    const QString rgb = dir.filePath(u"rgb.tif"_s);
    write_raster(rgb, RasterSpec{.samples = 3, .cells = {}});
    EXPECT_EQ(test::message_of<ValueError>([&] { geoclimate::read_raster(rgb); }), u"Köppen-Geiger离线图层不是单波段整数图像");

    const QString wide = dir.filePath(u"wide.tif"_s);
    write_raster(wide, RasterSpec{.bits = 16, .cells = {{{5, 5}, 300}, {{6, 5}, 29}}});
    const auto raster = geoclimate::read_raster(wide);
    // Cutting 300 down to its low byte would give 44, a plausible but wrong number. The reader
    // must give 255 instead, while 29 in the next cell passes unchanged.
    EXPECT_EQ(raster->at(5, 5), 255);  // beyond a byte: no class
    EXPECT_EQ(raster->at(6, 5), 29);

    const QString text = dir.filePath(u"text.tif"_s);
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    EXPECT_EQ(test::message_of<ValueError>([&] { geoclimate::read_raster(text); }),
              u"Köppen-Geiger离线图层无法读取：文件不是有效的TIFF图像或已损坏");
}

// Whether a message holds a Latin word beside the layer's and the format's names.
bool english_words(QString message) {
    return message.remove(u"Köppen-Geiger"_s).remove(u"TIFF"_s).contains(QRegularExpression(u"[A-Za-z]{3,}"_s));
}

// The reason is a Chinese sentence, without libtiff's English words.
TEST(KoppenRaster, FailuresGiveTheirReasonInChinese) {
    QTemporaryDir dir;
    const QString loop = dir.filePath(u"loop.tif"_s);
    // The relative target is resolved in the link's own directory, so the link points to itself
    // and opening it fails with too many levels.
    ASSERT_EQ(::symlink("loop.tif", QFile::encodeName(loop).constData()), 0);
    EXPECT_EQ(test::message_of<ValueError>([&] { geoclimate::read_raster(loop); }),
              u"Köppen-Geiger离线图层无法读取：符号链接层数过多");
    // A file of the right name that is no image, and one whose header ends early.
    const QString bad_magic = dir.filePath(u"magic.tif"_s);
    const QString short_header = dir.filePath(u"short.tif"_s);
    // The explicit length of 5 keeps the zero byte and what follows; without it the array would
    // end after "II*". That leaves a valid little-endian signature but only one of the four bytes
    // of the directory offset.
    for (const auto& [path, bytes] : {std::pair{bad_magic, QByteArray("GIF89a not a raster")},
                                      std::pair{short_header, QByteArray("II*\0\x08", 5)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const QString message = test::message_of<ValueError>([&] { geoclimate::read_raster(path); });
        EXPECT_TRUE(message.startsWith(u"Köppen-Geiger离线图层"_s)) << message.toStdString();
        EXPECT_FALSE(english_words(message)) << message.toStdString();
    }

    // The first strip or tile overwritten: the directory is still read, the image data are not.
    for (const bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiled" : "in strips");
        const QString cut = dir.filePath(u"damaged.tif"_s);
        write_raster(cut, RasterSpec{.tiled = tiled, .cells = {{{1800, 900}, 14}}});
        std::uint64_t offset = 0, count = 0;
        {
            // The raster is reopened to learn where its first block ended up. "Strile" covers
            // strips and tiles, so the same calls serve both layouts.
            TIFF* tif = TIFFOpen(QFile::encodeName(cut).constData(), "r");
            ASSERT_NE(tif, nullptr);
            offset = TIFFGetStrileOffset(tif, 0);
            count = TIFFGetStrileByteCount(tif, 0);
            TIFFClose(tif);
        }
        // With an empty block nothing would be overwritten, and the checks below would prove
        // nothing.
        ASSERT_GT(count, 0u);
        QFile f(cut);
        // ReadWrite keeps the existing contents, whereas WriteOnly alone would truncate the file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(offset)));
        // Exactly the block's own length is replaced, so the directory and the other blocks stay
        // intact. A run of 0xff is not a valid zlib header, so decoding fails at once. The block
        // holds only sea, far from the land cell in row 900, so the failure also shows that
        // read_raster decodes it regardless of any position asked for.
        f.write(QByteArray(qsizetype(count), '\xff'));
        f.close();
        const QString message = test::message_of<ValueError>([&] { geoclimate::read_raster(cut); });
        EXPECT_TRUE(message.startsWith(u"Köppen-Geiger离线图层解码失败："_s)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"无法解码，文件可能已损坏或不完整"_s)) << message.toStdString();
        EXPECT_FALSE(english_words(message)) << message.toStdString();
    }
}

}  // namespace
}  // namespace tavoline
