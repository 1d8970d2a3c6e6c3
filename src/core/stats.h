#pragma once
// One weather field reduced to annual, monthly, weekly, daily and month-by-hour figures,
// after every value that the time-series quality rules reject is removed: missing values,
// values outside the field's physical bounds, and records with invalid or repeated times.
// Every function builds the timestamp index and fails with the time model's ValueError when
// a record has invalid time components; an unknown field raises KeyError.

#include "core/epw_io.h"

#include <QAnyStringView>
#include <QString>

#include <Eigen/Core>

#include <vector>

namespace tavoline {

enum class ProfileStatistic { mean, min, max };

// Means use compensated summation; NaN when nothing remains.
struct AnnualStats {
    double mean;
    double min;
    double max;
};

// Rows by group key (month, ISO week or day of year), columns by statistic.
struct ProfileTable {
    std::vector<int> index;
    std::vector<ProfileStatistic> columns;
    Eigen::ArrayXXd values;  // index.size() x columns.size()

    // The column of one statistic; KeyError when the table does not hold it.
    Eigen::ArrayXd column(ProfileStatistic statistic) const;
};

namespace stats {

// "mean", "min", "max".
QString statistic_name(ProfileStatistic statistic);

inline const std::vector<ProfileStatistic> DEFAULT_STATISTICS{ProfileStatistic::mean, ProfileStatistic::min,
                                                               ProfileStatistic::max};

AnnualStats annual_stats(const EPWData& data, QAnyStringView field);

// Twelve rows, months 1 to 12, NaN for a month without values; the requested columns in
// the order mean, min, max whatever the order of the request.
ProfileTable monthly_profile(const EPWData& data, QAnyStringView field,
                             const std::vector<ProfileStatistic>& statistics = DEFAULT_STATISTICS);

// The ISO weeks and days of year of the bucket timestamps that hold values, ascending, with
// the requested columns in the order of the request. Records of all years sharing a key
// are pooled.
ProfileTable weekly_profile(const EPWData& data, QAnyStringView field,
                            const std::vector<ProfileStatistic>& statistics = DEFAULT_STATISTICS);
ProfileTable daily_profile(const EPWData& data, QAnyStringView field,
                           const std::vector<ProfileStatistic>& statistics = DEFAULT_STATISTICS);

// 12 x 24 means: row m - 1 is month m, column j the records with EPW hour j + 1; NaN
// where a cell has no value.
Eigen::ArrayXXd hourly_profile_by_month(const EPWData& data, QAnyStringView field);

}  // namespace stats
}  // namespace tavoline
