/*
 * Reduces one weather field to annual, monthly, weekly, daily and month-by-hour statistics. Every
 * public profile starts from clean_series, which turns rejected values into NaN and dates the
 * records on one shared calendar year. The values that remain are then pooled by a key taken from
 * the date, or by month and hour, and each pool passes through statistic_of. An empty pool becomes
 * NaN there, so gaps in the data stay visible in the results.
 */
#include "core/stats.h"

#include "core/array_ops.h"
#include "core/data_quality.h"
#include "core/errors.h"
#include "core/not_a_number.h"
#include "core/time_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

// The field's values with missing and quality-rejected records as NaN, and each record's own
// month and day on the one calendar year that numbers the days and weeks of every year.
struct CleanSeries {
    // Parallel to dates: entry i of both belongs to record i, so rejected records are set to NaN
    // and never removed.
    Eigen::ArrayXd values;
    int calendar_year = 2001;
    std::vector<QDate> dates;
};

CleanSeries clean_series(const EPWData& data, QAnyStringView field) {
    const QString name = field.toString();
    const Eigen::ArrayXd values = epw_io::clean_values(name, data.get(name));
    const QualityMask quality = data_quality::analysis_quality(data, u"timeseries"_s, name);
    // The index refuses invalid record times for every profile; its per-year stamps would number
    // the days of a common year after February one short of a leap year's.
    const std::vector<LocalTimestamp> buckets = data.datetime_index();
    // Where the mask is false the value becomes NaN, the one mark of absence that the grouping
    // below looks for.
    CleanSeries series{quality.valid.select(values, NaN), stats::calendar_year(data), {}};
    series.dates.reserve(buckets.size());
    // The index built above has already refused invalid times. The record's own year is dropped:
    // with a 29 February in the data the shared year is 2000, and 1 March is day 61 for all
    // records.
    for (Eigen::Index i = 0; i < data.n_rows; ++i)
        series.dates.emplace_back(series.calendar_year, int(data.month[i]), int(data.day[i]));
    return series;
}

double statistic_of(ProfileStatistic statistic, const std::vector<double>& values) {
    // Must come first: minCoeff and maxCoeff need at least one element.
    if (values.empty()) return NaN;
    const Eigen::Map<const Eigen::ArrayXd> v(values.data(), Eigen::Index(values.size()));
    switch (statistic) {
        case ProfileStatistic::mean: return array_ops::compensated_mean(v);
        case ProfileStatistic::min: return v.minCoeff();
        case ProfileStatistic::max: return v.maxCoeff();
    }
    return NaN;
}

// A repeated statistic keeps its first place: max, mean, max becomes max, mean. This keeps the
// columns of a table distinct.
std::vector<ProfileStatistic> unique_in_request_order(const std::vector<ProfileStatistic>& statistics) {
    std::vector<ProfileStatistic> out;
    for (const ProfileStatistic s : statistics)
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

// Walks the default list and not the request, which sorts and removes repeats at once: max, mean,
// max becomes mean, max.
std::vector<ProfileStatistic> in_canonical_order(const std::vector<ProfileStatistic>& statistics) {
    std::vector<ProfileStatistic> out;
    for (const ProfileStatistic s : stats::DEFAULT_STATISTICS)
        if (std::find(statistics.begin(), statistics.end(), s) != statistics.end()) out.push_back(s);
    return out;
}

using GroupKey = std::function<int(const QDate&)>;

// Groups the values that are not NaN by key, in record order within each group.
std::map<int, std::vector<double>> group_values(const CleanSeries& series, const GroupKey& key) {
    // The ordered map is what makes the weekly and daily keys ascend.
    std::map<int, std::vector<double>> groups;
    // NaN is tested before the key is looked up, so a group exists only if it holds at least one
    // value.
    for (Eigen::Index i = 0; i < series.values.size(); ++i)
        if (!std::isnan(series.values[i])) groups[key(series.dates[std::size_t(i)])].push_back(series.values[i]);
    return groups;
}

ProfileTable make_table(const std::map<int, std::vector<double>>& groups, std::vector<int> index,
                        std::vector<ProfileStatistic> columns, int calendar_year) {
    // The arguments are moved from here on; read the sizes and keys from the table, not from the
    // parameters.
    ProfileTable table{std::move(index), std::move(columns), {}, calendar_year};
    table.values.resize(Eigen::Index(table.index.size()), Eigen::Index(table.columns.size()));
    // A named empty vector lets the conditional below bind a reference on both sides, without
    // copying a group's values.
    static const std::vector<double> none;
    for (std::size_t r = 0; r < table.index.size(); ++r) {
        const auto it = groups.find(table.index[r]);
        const std::vector<double>& values = it == groups.end() ? none : it->second;
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            table.values(Eigen::Index(r), Eigen::Index(c)) = statistic_of(table.columns[c], values);
    }
    return table;
}

// The mean is taken over all remaining records, not over monthly means, so a month with many gaps
// weighs less.
AnnualStats annual_of(const CleanSeries& series) {
    std::vector<double> remaining;
    for (const double v : series.values)
        if (!std::isnan(v)) remaining.push_back(v);
    return {statistic_of(ProfileStatistic::mean, remaining), statistic_of(ProfileStatistic::min, remaining),
            statistic_of(ProfileStatistic::max, remaining)};
}

ProfileTable monthly_of(const CleanSeries& series, const std::vector<ProfileStatistic>& statistics) {
    const auto groups = group_values(series, [](const QDate& date) { return date.month(); });
    // The index is fixed at 1 to 12 whatever the data hold; a month absent from the groups gets a
    // row of NaN.
    std::vector<int> months(12);
    for (int m = 0; m < 12; ++m) months[std::size_t(m)] = m + 1;
    return make_table(groups, std::move(months), in_canonical_order(statistics), series.calendar_year);
}

ProfileTable profile_by(const EPWData& data, QAnyStringView field, const std::vector<ProfileStatistic>& statistics,
                        const GroupKey& key) {
    const CleanSeries series = clean_series(data, field);
    const auto groups = group_values(series, key);
    // Only keys that hold values get a row, so a row number is not a key: if day 2 has no values,
    // row 1 is day 3. Look keys up in the index.
    std::vector<int> index;
    for (const auto& entry : groups) index.push_back(entry.first);
    return make_table(groups, std::move(index), unique_in_request_order(statistics), series.calendar_year);
}

}  // namespace

Eigen::ArrayXd ProfileTable::column(ProfileStatistic statistic) const {
    const auto it = std::find(columns.begin(), columns.end(), statistic);
    // A statistic that was not requested has no column, and the caller gets an error instead of
    // NaN, which would read as missing data.
    if (it == columns.end()) throw KeyError(u"统计表中没有列：%1"_s.arg(stats::statistic_name(statistic)));
    return values.col(Eigen::Index(it - columns.begin()));
}

// Day 1 is 1 January, hence the minus one: day 60 is 1 March on 2001 and 29 February on 2000.
QDate ProfileTable::day_date(int day_of_year) const { return QDate(calendar_year, 1, 1).addDays(day_of_year - 1); }

namespace stats {

int calendar_year(const EPWData& data) { return time_model::canonical_year(data.time_columns()); }

QString statistic_name(ProfileStatistic statistic) {
    switch (statistic) {
        case ProfileStatistic::mean: return u"mean"_s;
        case ProfileStatistic::min: return u"min"_s;
        case ProfileStatistic::max: return u"max"_s;
    }
    return {};
}

AnnualStats annual_stats(const EPWData& data, QAnyStringView field) { return annual_of(clean_series(data, field)); }

ProfileTable monthly_profile(const EPWData& data, QAnyStringView field, const std::vector<ProfileStatistic>& statistics) {
    return monthly_of(clean_series(data, field), statistics);
}

AnnualAndMonthly annual_and_monthly(const EPWData& data, QAnyStringView field,
                                    const std::vector<ProfileStatistic>& statistics) {
    // One cleaned series serves both results, so the annual and monthly figures rest on the same
    // records.
    const CleanSeries series = clean_series(data, field);
    return {annual_of(series), monthly_of(series, statistics)};
}

ProfileTable weekly_profile(const EPWData& data, QAnyStringView field, const std::vector<ProfileStatistic>& statistics) {
    // The key is the ISO week alone, without its year. On the 2001 calendar 31 December falls in
    // week 1 and is pooled with the first days of January.
    return profile_by(data, field, statistics, [](const QDate& date) { return date.weekNumber(); });
}

ProfileTable daily_profile(const EPWData& data, QAnyStringView field, const std::vector<ProfileStatistic>& statistics) {
    return profile_by(data, field, statistics, [](const QDate& date) { return date.dayOfYear(); });
}

Eigen::ArrayXXd hourly_profile_by_month(const EPWData& data, QAnyStringView field) {
    // Grouped by the records' own month and hour columns; the index is built all the same,
    // so that this profile fails on invalid times like the others.
    const CleanSeries series = clean_series(data, field);
    std::array<std::vector<double>, 12 * 24> cells;
    for (Eigen::Index i = 0; i < series.values.size(); ++i) {
        if (std::isnan(series.values[i])) continue;
        // Months and hours count from 1 and cells from 0: month 3, hour 14 gives m = 2, j = 13 and
        // cell 2 * 24 + 13 = 61. The unsigned casts rely on clean_series having refused invalid
        // times first.
        const auto m = std::size_t(data.month[i] - 1);
        const auto j = std::size_t(data.hour[i] - 1);
        cells[m * 24 + j].push_back(series.values[i]);
    }
    Eigen::ArrayXXd profile(12, 24);
    for (std::size_t m = 0; m < 12; ++m)
        for (std::size_t j = 0; j < 24; ++j)
            profile(Eigen::Index(m), Eigen::Index(j)) = statistic_of(ProfileStatistic::mean, cells[m * 24 + j]);
    return profile;
}

}  // namespace stats
}  // namespace tavoline
