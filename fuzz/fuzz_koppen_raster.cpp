// libFuzzer target of the Köppen raster reader: every input is written to a file and read.
// It must either give a raster of the expected size or be refused with a ValueError; any
// other exception, a crash, a sanitizer report, a hang or memory beyond the reader's limits
// is a finding.

#include "core/errors.h"
#include "core/geoclimate.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavoline;
    static const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raster.tif"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    try {
        const auto raster = geoclimate::read_raster(path);
        if (raster->width() != geoclimate::RASTER_WIDTH || raster->height() != geoclimate::RASTER_HEIGHT) std::abort();
    } catch (const ValueError&) {
    }
    return 0;
}
