#pragma once
// What the year column of a file's records says once the time model has found its year ends:
// whether the stretches between year ends are calendar years of their own, which year runs back,
// comes twice or is skipped, and which record holds a date its year does not have. Annual
// figures are taken per year, or over the records as one sample, by what is found here.

#include "core/time_model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tavoline::record_years {

enum class Basis {
    // Within one year end cycle (a typical year, one actual year or part of one): days are
    // their month and day.
    dates,
    // Several cycles, each of one year of its own, no year twice, every date in its year: days
    // are the dates of their own year, whatever order the years come in.
    calendar_years,
    // The years do not tell the cycles apart (a year twice, a cycle of mixed years) or a date is
    // not in its year: the records are one sample, its days taken cycle by cycle in record order.
    sample,
};

struct Layout {
    Basis basis = Basis::dates;
    // Cycle of each record (the time model's year ends); a record of invalid time takes the
    // cycle of the valid record before it.
    IntColumn cycle;
    // The year every valid record of a cycle names, 0 where they name several or none.
    std::vector<std::int64_t> cycle_year;
    // Whether a cycle holds a record dated 29 February.
    std::vector<char> cycle_feb29;
    // The faults of the year column, in record order, each a sentence for the opening notice.
    QStringList faults;

    Eigen::Index cycles() const { return Eigen::Index(cycle_year.size()); }
};

Layout layout(const TimeColumns& t);

}  // namespace tavoline::record_years
