/*
 * Chooses where the ticks of an axis go and what their labels say. Locators turn a view range into
 * tick values, and formatters turn those values into texts, one for each tick and in the same
 * order. Several locators return ticks a little beyond the view, so their results are not limited
 * to it. Minor ticks build on major ticks that must already be in the TickSpace. Dates are plain
 * numbers, counted in days since the start of 1970 in UTC.
 */
#include "charts/plot/ticker.h"

#include "core/errors.h"
#include "charts/plot/style.h"
#include "core/text_format.h"

#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavoline::plot {

namespace tf = tavoline::text_format;

namespace {

// No axis ever needs more; a degenerate view must not ask for millions.
constexpr double kMaxTicks = 2000.0;

// Rounding can leave a remnant where zero is meant: -3 * 0.1 + 0.3 gives about -5.6e-17, which
// would spoil the label. Anything below a ten-billionth of the step counts as zero.
double snap_zero(double v, double step) { return std::abs(v) < std::abs(step) * 1e-10 ? 0.0 : v; }

// Returns the multiples of step, shifted by offset, that enclose the view. For 0.3 to 2.1 with
// step 0.5, k runs from 0 to 5 and the ticks from 0 to 2.5, one beyond each end. An unusable step
// or range, or one that needs too many ticks, gives an empty list.
std::vector<double> multiples(double vmin, double vmax, double step, double offset) {
    std::vector<double> out;
    if (!(step > 0.0) || !std::isfinite(vmin) || !std::isfinite(vmax)) return out;
    // The small slack lets a quotient such as 2.9999999999 count as 3, so a view that starts or
    // ends on a tick gains no extra one.
    const double k0 = std::floor((vmin - offset) / step + 1e-9);
    const double k1 = std::ceil((vmax - offset) / step - 1e-9);
    if (k1 - k0 > kMaxTicks) return out;
    // Each tick is computed from its index; adding up steps would let the rounding error grow
    // along the axis.
    for (double k = k0; k <= k1; k += 1.0) out.push_back(snap_zero(k * step + offset, step));
    return out;
}

int count_inside(const std::vector<double>& ticks, double vmin, double vmax) {
    // Ticks at the very ends of the view must count as inside despite rounding.
    const double tol = (vmax - vmin) * 1e-10;
    return int(std::count_if(ticks.begin(), ticks.end(), [&](double t) { return t >= vmin - tol && t <= vmax + tol; }));
}

}  // namespace

MaxNLocator::MaxNLocator(int nbins, std::vector<double> steps, bool integer, int min_n_ticks)
    : nbins_(nbins), steps_(std::move(steps)), integer_(integer), min_n_ticks_(min_n_ticks) {
    // Sorting gives the ascending order that ticks() relies on. Adding 10 when it is missing lets
    // each decade of steps reach the next one, and gives an empty list one entry to work with.
    std::sort(steps_.begin(), steps_.end());
    if (steps_.empty() || steps_.back() < 10.0) steps_.push_back(10.0);
}

std::vector<double> MaxNLocator::ticks(double vmin, double vmax, const TickSpace& space) const {
    if (!(vmax > vmin) || !std::isfinite(vmin) || !std::isfinite(vmax)) return {};
    int nbins = nbins_;
    if (nbins <= 0) {
        // As many intervals as labels fit: three label heights apart along x, two along y.
        const double per = space.label_size_pt * (space.vertical ? 2.0 : 3.0);
        // With labels of 10 points on an axis of 200 points, x gets 200 / 30, so 6 intervals,
        // while y gets 10 and is cut to 9. A label size of zero also gives 9.
        nbins = per > 0 ? int(std::floor(space.axis_length_pt / per)) : 9;
        nbins = std::clamp(nbins, 1, 9);
    }
    const double raw = (vmax - vmin) / nbins;
    // The power of ten at or below raw, for example 10 for a raw step of 37.
    const double scale = std::pow(10.0, std::floor(std::log10(raw)));
    // Candidate steps in ascending order over two decades, so that a step just below raw can
    // be tried when the larger ones leave too few ticks inside the view.
    std::vector<double> cands;
    for (double m : {0.1, 1.0, 10.0}) {
        for (double s : steps_) {
            double step = s * scale * m;
            // Steps below 1 cannot give integer ticks and are dropped; others are rounded, so 2.5
            // becomes 3.
            if (integer_ && step < 1.0) continue;
            if (integer_) step = std::round(step);
            // The decades overlap, as 10 at one scale equals 1 at the next. Taking only clearly
            // larger steps drops such repeats and keeps the list ascending.
            if (cands.empty() || step > cands.back() * (1 + 1e-12)) cands.push_back(step);
        }
    }
    // The smallest step not below raw (so at most nbins + 1 ticks inside) that still leaves
    // min_n_ticks inside the view.
    std::size_t first = 0;
    while (first + 1 < cands.size() && cands[first] < raw * (1 - 1e-12)) ++first;
    for (std::size_t i = first; i < cands.size(); ++i) {
        std::vector<double> t = multiples(vmin, vmax, cands[i], 0.0);
        if (count_inside(t, vmin, vmax) >= min_n_ticks_) return t;
    }
    // A view too narrow for that: the largest step below raw that does.
    for (std::size_t i = first; i-- > 0;) {
        // Take steps 1, 2, 5 and 10, a view from 0 to 10 and four bins: raw is 2.5, so 5 is tried
        // first and gives three ticks. If four are required, the larger steps fail too, and the
        // search comes down to 2, which gives six.
        std::vector<double> t = multiples(vmin, vmax, cands[i], 0.0);
        if (count_inside(t, vmin, vmax) >= min_n_ticks_) return t;
    }
    return multiples(vmin, vmax, cands.back(), 0.0);
}

MultipleLocator::MultipleLocator(double base, double offset) : base_(base), offset_(offset) {}

std::vector<double> MultipleLocator::ticks(double vmin, double vmax, const TickSpace&) const {
    return multiples(vmin, vmax, base_, offset_);
}

FixedLocator::FixedLocator(std::vector<double> values) : values_(std::move(values)) {}

// The view is ignored, so values outside it are returned as well.
std::vector<double> FixedLocator::ticks(double, double, const TickSpace&) const { return values_; }

AutoMinorLocator::AutoMinorLocator(int ndivs) : ndivs_(ndivs) {}

// The distance between the first two major ticks stands for all of them, so the majors are
// expected in ascending order and evenly spaced.
std::vector<double> AutoMinorLocator::ticks(double vmin, double vmax, const TickSpace& space) const {
    const auto& majors = space.major_ticks;
    if (majors.size() < 2) return {};
    const double step = majors[1] - majors[0];
    if (!(step > 0.0)) return {};
    int ndivs = ndivs_;
    if (ndivs <= 0) {
        // The leading part of the step decides the division: a major step of 0.5 has mantissa 5
        // and gets five parts of 0.1, a step of 2 gets four parts of 0.5. The 10 in the list
        // catches powers of ten whose logarithm came out just short.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        static constexpr double kFive[] = {1.0, 2.5, 5.0, 10.0};
        const bool five = std::any_of(std::begin(kFive), std::end(kFive),
                                      [&](double m) { return std::abs(mantissa - m) < 1e-8; });
        ndivs = five ? 5 : 4;
    }
    const double minor = step / ndivs;
    std::vector<double> out;
    for (double t : multiples(vmin, vmax, minor, majors[0])) {
        // Measured in major steps from the first major, a whole number means that the tick falls
        // on a major one, and it is left out.
        const double k = (t - majors[0]) / step;
        if (std::abs(k - std::round(k)) > 1e-8) out.push_back(t);
    }
    return out;
}

// 1.5 stands for noon on 2 January 1970.
double date_to_num(const QDateTime& utc) {
    return double(utc.toMSecsSinceEpoch()) / 86400000.0;
}

QDateTime num_to_date(double days) {
    // Rounds to the nearest millisecond, since cutting off could show a time just before the one
    // meant.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(days * 86400000.0)), QTimeZone::utc());
}

namespace {

// Rounding down keeps times before 1970 on their own day: -0.25 belongs to 31 December 1969.
QDate date_of(double days) { return num_to_date(std::floor(days)).date(); }
double num_of(QDate d) { return date_to_num(QDateTime(d, QTime(0, 0), QTimeZone::utc())); }

}  // namespace

MonthLocator::MonthLocator(std::vector<int> months, int day) : months_(std::move(months)), day_(day) {}

std::vector<double> MonthLocator::ticks(double vmin, double vmax, const TickSpace&) const {
    std::vector<double> out;
    if (!(vmax > vmin) || vmax - vmin > kMaxTicks * 31) return out;
    QDate d = date_of(vmin);
    // Counting from the first of the month keeps addMonths() from shortening the day along the
    // way. Starting one month early, and ending one month late, makes the ticks reach past the
    // view.
    d = QDate(d.year(), d.month(), 1).addMonths(-1);
    const QDate end = date_of(vmax).addMonths(1);
    for (; d <= end; d = d.addMonths(1)) {
        // An empty list of months means every month.
        if (!months_.empty() && std::find(months_.begin(), months_.end(), d.month()) == months_.end()) continue;
        // A day the month lacks becomes its last day, so 31 gives 30 April.
        const QDate t(d.year(), d.month(), std::min(day_, d.daysInMonth()));
        out.push_back(num_of(t));
    }
    return out;
}

// An interval of at least 1 keeps the remainder in ticks() from dividing by zero.
DayLocator::DayLocator(int interval) : interval_(std::max(1, interval)) {}

std::vector<double> DayLocator::ticks(double vmin, double vmax, const TickSpace&) const {
    std::vector<double> out;
    if (!(vmax > vmin) || vmax - vmin > kMaxTicks) return out;
    for (QDate d = date_of(vmin).addDays(-1), end = date_of(vmax).addDays(1); d <= end; d = d.addDays(1)) {
        // Counting starts anew on the first of each month: an interval of 7 gives days 1, 8, 15,
        // 22 and 29, then 1 again after a shorter gap.
        if ((d.day() - 1) % interval_ == 0) out.push_back(num_of(d));
    }
    return out;
}

HourLocator::HourLocator(int interval) : interval_(std::max(1, interval)) {}

std::vector<double> HourLocator::ticks(double vmin, double vmax, const TickSpace&) const {
    std::vector<double> out;
    // The limit applies to hours here, so a view longer than about 83 days gets no ticks.
    if (!(vmax > vmin) || (vmax - vmin) * 24 > kMaxTicks) return out;
    const double h0 = std::floor(vmin * 24.0) - 1, h1 = std::ceil(vmax * 24.0) + 1;
    for (double h = h0; h <= h1; h += 1.0) {
        // The remainder of a negative number is negative in C++, so hours before 1970 need the
        // correction: -5 becomes 19. Ticks thus fall on the same hours of each UTC day, and an
        // interval of 6 gives 0, 6, 12 and 18.
        const long long hour_of_day = ((static_cast<long long>(h) % 24) + 24) % 24;
        if (hour_of_day % interval_ == 0) out.push_back(h / 24.0);
    }
    return out;
}

namespace {

// Decimals that write every tick exactly enough to tell it apart (at most 12).
int needed_decimals(std::span<const double> ticks) {
    double step = 0.0;
    // Finds the smallest gap between neighbours, ignoring repeated ticks, as the measure of how
    // exact the labels must be.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const double d = std::abs(ticks[i] - ticks[i - 1]);
        if (d > 0 && (step == 0.0 || d < step)) step = d;
    }
    for (int d = 0; d <= 12; ++d) {
        const double p = std::pow(10.0, d);
        // A tick may miss its rounded value by a millionth of the step. For 0, 0.25 and 0.5, no
        // decimals and one decimal both fail, and two are enough.
        const double tol = (step > 0 ? step : 1.0) * 1e-6 * p;
        bool ok = true;
        for (double t : ticks) {
            if (std::abs(t * p - std::round(t * p)) > std::max(tol, 1e-9)) {
                ok = false;
                break;
            }
        }
        if (ok) return d;
    }
    return 12;
}

int shared_exponent(std::span<const double> ticks) {
    double m = 0.0;
    for (double t : ticks) m = std::max(m, std::abs(t));
    if (m == 0.0 || !std::isfinite(m)) return 0;
    const int e = int(std::floor(std::log10(m)));
    // 2500000 gives 6 and 0.00005 gives -5, so both are written with an exponent; 999999 and
    // 0.0001 stay plain, which 0 stands for.
    return (e >= 6 || e <= -5) ? e : 0;
}

QString with_minus(QString s) {
    // Replaces every hyphen in the text, including one in an exponent or in the literal part of a
    // pattern.
    if (plot_defaults().unicode_minus) s.replace(QLatin1Char('-'), QChar(0x2212));
    return s;
}

}  // namespace

// Divides the ticks by their common power of ten and writes them with equally many decimals: 0,
// 2000000 and 4000000 become "0", "2" and "4". The factor appears only in offset_text(), which
// must get the same ticks for the two to match.
QStringList ScalarFormatter::labels(std::span<const double> ticks) const {
    const int e = shared_exponent(ticks);
    std::vector<double> scaled(ticks.begin(), ticks.end());
    if (e != 0) {
        for (double& t : scaled) t /= std::pow(10.0, e);
    }
    const int decimals = needed_decimals(scaled);
    QStringList out;
    for (double t : scaled) {
        const double p = std::pow(10.0, decimals);
        double v = std::round(t * p) / p;
        if (v == 0.0) v = 0.0;  // no "-0"
        out << with_minus(tf::qfixed(v, decimals));
    }
    return out;
}

QString ScalarFormatter::offset_text(std::span<const double> ticks) const {
    const int e = shared_exponent(ticks);
    if (e == 0) return {};
    return with_minus(QStringLiteral("1e%1").arg(e));
}

FixedFormatter::FixedFormatter(QStringList labels) : labels_(std::move(labels)) {}

QStringList FixedFormatter::labels(std::span<const double> ticks) const {
    QStringList out;
    // Labels go by position, not by tick value. Ticks beyond the list get an empty text, and
    // surplus labels are ignored.
    for (std::size_t i = 0; i < ticks.size(); ++i) out << (qsizetype(i) < labels_.size() ? labels_[qsizetype(i)] : QString());
    return out;
}

FormatStrFormatter::FormatStrFormatter(QString pattern) : pattern_(std::move(pattern)) {}

QStringList FormatStrFormatter::labels(std::span<const double> ticks) const {
    QStringList out;
    for (double t : ticks) out << with_minus(format_number(pattern_, t));
    return out;
}

FuncFormatter::FuncFormatter(std::function<QString(double, int)> label) : label_(std::move(label)) {}

QStringList FuncFormatter::labels(std::span<const double> ticks) const {
    QStringList out;
    for (std::size_t i = 0; i < ticks.size(); ++i) out << label_(ticks[i], int(i));
    return out;
}

QStringList NullFormatter::labels(std::span<const double> ticks) const {
    QStringList out;
    // Empty texts, not an empty list, so that there is still one label for each tick.
    for (std::size_t i = 0; i < ticks.size(); ++i) out << QString();
    return out;
}

DateFormatter::DateFormatter(QString pattern) : pattern_(std::move(pattern)) {}

QStringList DateFormatter::labels(std::span<const double> ticks) const {
    QStringList out;
    // The pattern is a QDateTime format, and the time is written in UTC.
    for (double t : ticks) out << num_to_date(t).toString(pattern_);
    return out;
}

// Formats one number by a printf-like pattern, with text around the conversion kept and "%%"
// written as a percent sign. The pattern is parsed first, then the digits are made, and last come
// sign and padding. A pattern with no conversion, more than one, or an unknown letter throws
// ValueError.
QString format_number(QStringView pattern, double value) {
    QString prefix, suffix;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    bool found = false;
    bool left = false, plus = false, space = false, zero = false;
    int width = 0, precision = -1;
    char conv = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%')) {
            (found ? suffix : prefix) += c;
            ++i;
            continue;
        }
        if (i + 1 < n && pattern[i + 1] == QLatin1Char('%')) {
            (found ? suffix : prefix) += QLatin1Char('%');
            i += 2;
            continue;
        }
        if (found) throw ValueError(QStringLiteral("数字格式只能包含一个转换：%1").arg(pattern));
        ++i;
        for (; i < n; ++i) {
            const char16_t f = pattern[i].unicode();
            if (f == u'-') left = true;
            else if (f == u'+') plus = true;
            else if (f == u' ') space = true;
            else if (f == u'0') zero = true;
            else break;
        }
        for (; i < n && pattern[i].isDigit(); ++i) width = width * 10 + pattern[i].digitValue();
        if (i < n && pattern[i] == QLatin1Char('.')) {
            // A point without digits means precision 0, while a missing point leaves -1, which
            // later stands for 6.
            precision = 0;
            for (++i; i < n && pattern[i].isDigit(); ++i) precision = precision * 10 + pattern[i].digitValue();
        }
        // A pattern that ends inside a conversion leaves found unset and is rejected below.
        if (i >= n) break;
        conv = char(pattern[i].toLatin1());
        ++i;
        found = true;
    }
    if (!found || std::string_view("difeEgG").find(conv) == std::string_view::npos) {
        throw ValueError(QStringLiteral("无效的数字格式：%1").arg(pattern));
    }
    std::string body;
    if (conv == 'd' || conv == 'i') {
        // Digits after the point are cut off, so 2.9 gives 2. Infinity and NaN have no integer
        // value and must not reach the cast.
        body = std::isfinite(value) ? std::to_string(static_cast<long long>(std::trunc(value))) : tf::fixed(value, 0);
    } else if (conv == 'f') {
        body = tf::fixed(value, precision < 0 ? 6 : precision);
    } else if (conv == 'g' || conv == 'G') {
        body = tf::format_g(value, precision < 0 ? 6 : precision);
    } else {
        if (!std::isfinite(value)) {
            body = tf::fixed(value, 0);
        } else {
            char buf[64];
            const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                         precision < 0 ? 6 : precision);
            // Two exponent digits at least, as C writes them ("e+04", not "e+4").
            const std::string_view text(buf, std::size_t(r.ptr - buf));
            const std::size_t epos = text.find('e');
            // Splits the text after the "e" and its sign. Three characters from the "e" on mean a
            // single exponent digit, and a 0 goes in before it.
            body.assign(text.substr(0, epos == std::string_view::npos ? text.size() : epos + 2));
            if (epos != std::string_view::npos) {
                if (text.size() - epos == 3) body.push_back('0');
                body.append(text.substr(epos + 2));
            }
        }
        if (conv == 'E') std::transform(body.begin(), body.end(), body.begin(), ::toupper);
    }
    if (conv == 'G') std::transform(body.begin(), body.end(), body.begin(), ::toupper);
    // Sign, zero padding and digits, assembled in place.
    const bool negative = !body.empty() && body[0] == '-';
    // A minus sign comes from the value itself; otherwise the plus flag wins over the space flag.
    const char sign = negative ? '-' : (plus ? '+' : (space ? ' ' : '\0'));
    const std::size_t digits_from = negative ? 1 : 0;
    const std::size_t len = body.size() - digits_from + (sign != '\0' ? 1 : 0);
    const std::size_t padn = int(len) < width ? std::size_t(width) - len : 0;
    std::string out;
    out.reserve(len + padn);
    // Spaces go before the sign but zeros after it: "%05.1f" with -2.5 has four characters, needs
    // one more and gives "-02.5". Left alignment overrides the zero flag, and infinity and NaN are
    // padded with spaces, as zeros in front of them would make no sense.
    if (padn > 0 && !left && !(zero && std::isfinite(value))) out.append(padn, ' ');
    if (sign != '\0') out.push_back(sign);
    if (padn > 0 && !left && zero && std::isfinite(value)) out.append(padn, '0');
    out.append(body, digits_from, std::string::npos);
    if (padn > 0 && left) out.append(padn, ' ');
    return prefix + QString::fromLatin1(out.data(), qsizetype(out.size())) + suffix;
}

}  // namespace tavoline::plot
