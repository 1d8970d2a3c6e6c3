#pragma once
// One weather field reduced to annual, monthly, weekly, daily and month-by-hour figures,
// after every value that the time-series quality rules reject is removed: missing values,
// values outside the field's physical bounds, and records with invalid or repeated times.
// Every function builds the timestamp index and fails with the time model's ValueError when
// a record has invalid time components; an unknown field raises KeyError.

#include "core/epw_io.h"

#include <QAnyStringView>
#include <QDate>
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
    // The year whose calendar numbers the weeks and days of year (stats::calendar_year).
    int calendar_year = 2001;

    // The column of one statistic; KeyError when the table does not hold it.
    Eigen::ArrayXd column(ProfileStatistic statistic) const;
    // The month and day that a day-of-year key stands for.
    QDate day_date(int day_of_year) const;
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

// Both of the above from one cleaning and masking of the field.
struct AnnualAndMonthly {
    AnnualStats annual;
    ProfileTable monthly;
};
AnnualAndMonthly annual_and_monthly(const EPWData& data, QAnyStringView field,
                                    const std::vector<ProfileStatistic>& statistics = DEFAULT_STATISTICS);

// Every record counts under its own month and day, placed on one calendar year for all the
// years of the file: 2000 when a record of the data is dated 29 February (which is then its own
// day, 60), else 2001 (1 March is day 60). Whoever labels a profile's keys reads them on it.
int calendar_year(const EPWData& data);

// The ISO weeks and days of year on that calendar that hold values, ascending, with the
// requested columns in the order of the request; the records of every year on one date pooled.
ProfileTable weekly_profile(const EPWData& data, QAnyStringView field,
                            const std::vector<ProfileStatistic>& statistics = DEFAULT_STATISTICS);
ProfileTable daily_profile(const EPWData& data, QAnyStringView field,
                           const std::vector<ProfileStatistic>& statistics = DEFAULT_STATISTICS);

// 12 x 24 means: row m - 1 is month m, column j the records with EPW hour j + 1; NaN
// where a cell has no value.
Eigen::ArrayXXd hourly_profile_by_month(const EPWData& data, QAnyStringView field);

}  // namespace stats
}  // namespace tavoline
