/*
 * Sorts records into year cycles and decides whether those cycles can be read as calendar years,
 * as plain dates or only as one sample. layout takes the cycles from time_model, gathers each
 * cycle's year and its dates of 29 February in one pass, then compares neighbouring cycles. What
 * it finds is sorted by record and returned as texts for the user along with the basis.
 */
#include "core/record_years.h"

#include <QDate>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::record_years {
namespace {

struct CycleYears {
    // Year of the latest valid record seen; it speaks for the whole cycle only while `mixed` is
    // false.
    std::optional<std::int64_t> year;
    bool mixed = false;
    Eigen::Index first = -1;  // first and last valid record
    Eigen::Index last = -1;
};

// Records dated 29 February of one common year.
struct MissingDate {
    std::int64_t year;
    Eigen::Index first;
    Eigen::Index count;
};

QString record_number(Eigen::Index index) { return QString::number(index + 1); }

QString year_span(std::int64_t from, std::int64_t to) {
    return from == to ? u"%1年"_s.arg(from) : u"%1–%2年"_s.arg(from).arg(to);
}

// The fault where cycle `next` follows `previous`, or nothing when its year is the next one.
QString step_fault(std::int64_t previous, std::int64_t next, Eigen::Index at) {
    // From 2001, 2002 is no fault, 2001 again is a repeat, 2000 is a step back, and 2004 reports
    // 2002–2003 as missing.
    if (next == previous + 1) return {};
    if (next < previous) return u"年份倒退：EPW记录%1起为%2年，在%3年之后"_s.arg(record_number(at)).arg(next).arg(previous);
    if (next == previous) return u"%1年重复：EPW记录%2起再次为%1年"_s.arg(previous).arg(record_number(at));
    return u"缺少%1：%2年之后接着是%3年（EPW记录%4起）"_s.arg(year_span(previous + 1, next - 1))
        .arg(previous)
        .arg(next)
        .arg(record_number(at));
}

}  // namespace

Layout layout(const TimeColumns& t) {
    Layout out;
    const IntColumn valid_cycle = time_model::year_cycles(t);
    const Eigen::Index n = t.size();
    out.cycle = valid_cycle;
    std::int64_t current = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        // A record without a valid cycle joins the last valid one before it, or cycle 0 at the
        // start: -1, 0, -1, 1 becomes 0, 0, 0, 1.
        if (valid_cycle[i] < 0) out.cycle[i] = current;
        else current = valid_cycle[i];
    }
    // maxCoeff needs at least one element, hence the case for no records.
    const auto count = std::size_t(n == 0 ? 0 : out.cycle.maxCoeff() + 1);

    std::vector<CycleYears> cycles(count);
    out.cycle_feb29.assign(count, 0);
    std::vector<MissingDate> missing_dates;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (valid_cycle[i] < 0) continue;
        CycleYears& c = cycles[std::size_t(valid_cycle[i])];
        const std::int64_t year = t.year[i];
        if (c.first < 0) c.first = i;
        c.last = i;
        // Each year is compared with the previous record's, and `mixed` is not reset, so 2001,
        // 2002, 2001 stays mixed.
        if (c.year && *c.year != year) c.mixed = true;
        c.year = year;
        if (t.month[i] != 2 || t.day[i] != 29) continue;
        out.cycle_feb29[std::size_t(valid_cycle[i])] = 1;
        if (QDate::isLeapYear(int(year))) continue;
        // One entry for each common year, kept at its first record, so a day of hourly records
        // gives one message with a count.
        const auto seen = std::find_if(missing_dates.begin(), missing_dates.end(),
                                       [year](const MissingDate& m) { return m.year == year; });
        if (seen == missing_dates.end()) missing_dates.push_back({year, i, 1});
        else ++seen->count;
    }

    std::vector<std::pair<Eigen::Index, QString>> faults;
    bool distinct = true;
    std::vector<std::int64_t> seen_years;
    for (std::size_t k = 0; k < count; ++k) {
        const CycleYears& c = cycles[k];
        const bool one_year = c.year && !c.mixed;
        // 0 stands for a cycle without a single year; the comparison with the next cycle skips it.
        out.cycle_year.push_back(one_year ? *c.year : 0);
        if (count < 2 || c.first < 0) continue;
        if (!one_year) {
            distinct = false;
            faults.emplace_back(c.first, u"EPW记录%1–%2之间没有年末，年份却不止一个，无法按年份区分各年"_s.arg(
                                             record_number(c.first), record_number(c.last)));
            continue;
        }
        // Looks at all earlier cycles, not just the neighbour: 2001, 2003, 2001 is not distinct. A
        // mere gap such as 2001, 2003 is reported as a fault but still allows calendar years.
        if (std::find(seen_years.begin(), seen_years.end(), *c.year) != seen_years.end()) distinct = false;
        seen_years.push_back(*c.year);
        if (k > 0 && out.cycle_year[k - 1] != 0)
            if (QString step = step_fault(out.cycle_year[k - 1], *c.year, c.first); !step.isEmpty())
                faults.emplace_back(c.first, std::move(step));
    }
    for (const MissingDate& m : missing_dates)
        faults.emplace_back(m.first, u"%1年不是闰年，却有%2条记录的日期为2月29日（首条为EPW记录%3）"_s.arg(m.year).arg(m.count).arg(
                                         record_number(m.first)));
    // Stable, so faults at the same record keep the order they were found in, years before dates.
    std::stable_sort(faults.begin(), faults.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [at, text] : faults) out.faults << std::move(text);

    const bool real_dates = missing_dates.empty();
    if (count < 2) out.basis = real_dates ? Basis::dates : Basis::sample;
    else out.basis = distinct && real_dates ? Basis::calendar_years : Basis::sample;
    // Added after the sort, so that the consequence closes the list, whichever records the faults
    // name.
    if (out.basis == Basis::sample)
        out.faults << (count < 2 ? u"各页的年度值把这些记录作为一个样本，按其月日分日，不当作一个自然年"_s
                                 : u"各页的年度值不按年份分年，而把记录作为一个样本：按先后顺序每跨一次年末计一个年周期"_s);
    return out;
}

}  // namespace tavoline::record_years
