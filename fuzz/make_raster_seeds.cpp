// Writes seed rasters for the Köppen reader's fuzz target: a stripped and a tiled class raster
// of the expected size and one of the wrong size, all deflate-compressed.
//   fuzz_make_raster_seeds <folder>

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write(const std::string& path, std::uint32_t width, std::uint32_t height, bool tiled) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_ADOBE_DEFLATE));
    bool ok = true;
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, std::uint32_t(512));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, std::uint32_t(512));
        std::vector<std::uint8_t> tile(512 * 512, 14);
        for (std::uint32_t y = 0; y < height; y += 512)
            for (std::uint32_t x = 0; x < width; x += 512) ok = ok && TIFFWriteTile(tif, tile.data(), x, y, 0, 0) >= 0;
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(64));
        std::vector<std::uint8_t> row(width, 9);
        for (std::uint32_t y = 0; y < height; ++y) ok = ok && TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = write(folder + "/stripped.tif", 3600, 1800, false) && write(folder + "/tiled.tif", 3600, 1800, true) &&
                    write(folder + "/small.tif", 64, 32, false);
    return ok ? 0 : 1;
}
