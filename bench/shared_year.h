#pragma once
// The year the benchmarks read: the real Chicago year when the test data are configured, else a
// synthetic year of the same length; as a file, as several consecutive years of it, and parsed
// once per program.

#include "core/epw_io.h"
#include "support/epw_builder.h"
#include "support/repeated_years.h"
#include "support/test_data.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace tavoline::bench {

// chicago.epw when TAVOLINE_TEST_DATA names the real files, otherwise a synthetic year of the
// same length written into `dir`.
inline QString year_file(const QTemporaryDir& dir) {
    if (const auto chicago = test::test_data_file(QStringLiteral("chicago.epw"))) return *chicago;
    return test::EpwBuilder::common_year().write(dir, QStringLiteral("year.epw"));
}

// The year, or that many consecutive years of it from 2001 written into `dir`.
inline QString years_file(const QTemporaryDir& dir, int years) {
    const QString year = year_file(dir);
    if (years == 1) return year;
    const QString path = test::write_repeated_years(dir, year, 2001, years);
    if (path.isEmpty()) throw std::runtime_error("the years could not be written");
    return path;
}

inline const std::shared_ptr<const EPWData>& shared_year() {
    static const std::shared_ptr<const EPWData> data = [] {
        QTemporaryDir dir;
        return std::make_shared<const EPWData>(epw_io::parse(year_file(dir)));
    }();
    return data;
}

}  // namespace tavoline::bench
