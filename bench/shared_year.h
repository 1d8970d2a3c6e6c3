#pragma once
// The year a benchmark reads without a window: the real Chicago year when the test data are
// configured, else a synthetic year of the same length. Parsed once per program.

#include "core/epw_io.h"
#include "support/epw_builder.h"
#include "support/test_data.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tavoline::bench {

inline const std::shared_ptr<const EPWData>& shared_year() {
    static const std::shared_ptr<const EPWData> data = [] {
        if (const auto path = test::test_data_file(QStringLiteral("chicago.epw")))
            return std::make_shared<const EPWData>(epw_io::parse(*path));
        QTemporaryDir dir;
        return std::make_shared<const EPWData>(epw_io::parse(test::EpwBuilder::common_year().write(dir)));
    }();
    return data;
}

}  // namespace tavoline::bench
