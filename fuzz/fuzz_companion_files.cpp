// libFuzzer target of the companion-file readers: the first byte picks the DDY or the STAT
// reader, the rest is the file. Nothing in a file's content may raise but a DDY file's refusal
// of more design days than any real file holds; any other exception, crash, sanitizer report
// or hang is a finding. The records must also serialise.

#include "core/errors.h"
#include "core/weather_aux.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavoline;
    if (size == 0) return 0;
    const QByteArrayView body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString path = QStringLiteral("fuzz.input");
    if (data[0] % 2 == 0) {
        DdyBundle bundle;
        try {
            bundle = weather_aux::ddy_from_bytes(body, path);
        } catch (const ValueError&) {
            return 0;
        }
        (void)bundle.to_json().dump();
        const auto rows = weather_aux::compare_ddy_to_epw(bundle.conditions, [](const QString&) { return 1.0; });
        (void)rows;
    } else {
        (void)weather_aux::stat_from_bytes(body, path).to_json().dump();
    }
    return 0;
}
