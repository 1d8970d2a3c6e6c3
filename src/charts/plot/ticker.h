#pragma once
// Where the ticks of an axis go and how they are labelled.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace tavoline::plot {

// What a locator may know of its axis.
struct TickSpace {
    double axis_length_pt = 0.0;
    double label_size_pt = 10.0;
    bool vertical = false;
    std::span<const double> major_ticks{};  // for minor locators
};

class Locator {
public:
    virtual ~Locator() = default;
    // Tick values for the view vmin < vmax; values outside the view are dropped by the axis.
    virtual std::vector<double> ticks(double vmin, double vmax, const TickSpace& space) const = 0;
};

// Nice ticks: at most nbins intervals (0: as many as fit the axis, at most 9) of a step from
// `steps` times a power of ten.
class MaxNLocator : public Locator {
public:
    explicit MaxNLocator(int nbins = 0, std::vector<double> steps = {1.0, 2.0, 2.5, 5.0, 10.0},
                         bool integer = false, int min_n_ticks = 2);
    std::vector<double> ticks(double vmin, double vmax, const TickSpace& space) const override;

private:
    int nbins_;
    std::vector<double> steps_;
    bool integer_;
    int min_n_ticks_;
};

// Ticks at every multiple of base (plus offset).
class MultipleLocator : public Locator {
public:
    explicit MultipleLocator(double base, double offset = 0.0);
    std::vector<double> ticks(double vmin, double vmax, const TickSpace& space) const override;

private:
    double base_, offset_;
};

class FixedLocator : public Locator {
public:
    explicit FixedLocator(std::vector<double> values);
    std::vector<double> ticks(double vmin, double vmax, const TickSpace& space) const override;

private:
    std::vector<double> values_;
};

class NullLocator : public Locator {
public:
    std::vector<double> ticks(double, double, const TickSpace&) const override { return {}; }
};

// Minor ticks that divide the major step into ndivs parts (0: 5 for steps 1, 2.5, 5, 10 times a
// power of ten, else 4).
class AutoMinorLocator : public Locator {
public:
    explicit AutoMinorLocator(int ndivs = 0);
    std::vector<double> ticks(double vmin, double vmax, const TickSpace& space) const override;

private:
    int ndivs_;
};

// Dates on an axis are days since 1970-01-01T00:00 UTC.
double date_to_num(const QDateTime& utc);
QDateTime num_to_date(double days);

// Ticks at 00:00 of day `day` of the given months (all months when empty).
class MonthLocator : public Locator {
public:
    explicit MonthLocator(std::vector<int> months = {}, int day = 1);
    std::vector<double> ticks(double vmin, double vmax, const TickSpace& space) const override;

private:
    std::vector<int> months_;
    int day_;
};

// Ticks at 00:00 of every interval-th day of the month (1, 1 + interval, …).
class DayLocator : public Locator {
public:
    explicit DayLocator(int interval = 1);
    std::vector<double> ticks(double vmin, double vmax, const TickSpace& space) const override;

private:
    int interval_;
};

// Ticks at every interval-th hour of the day (0, interval, …).
class HourLocator : public Locator {
public:
    explicit HourLocator(int interval = 1);
    std::vector<double> ticks(double vmin, double vmax, const TickSpace& space) const override;

private:
    int interval_;
};

class Formatter {
public:
    virtual ~Formatter() = default;
    // One label for each tick value.
    virtual QStringList labels(std::span<const double> ticks) const = 0;
    // Text shown at the end of the axis (the common scale), empty for none.
    virtual QString offset_text(std::span<const double>) const { return {}; }
};

// Plain numbers with as many decimals as the ticks need, all with the same count ("0.0",
// "2.5"); values of a million and more, or below 1e-4, share a power of ten shown as the
// offset text ("1e6"). Locale-free; minus signs follow plot_defaults().
class ScalarFormatter : public Formatter {
public:
    QStringList labels(std::span<const double> ticks) const override;
    QString offset_text(std::span<const double> ticks) const override;
};

// Labels in order: tick i gets label i, ticks beyond the list get none.
class FixedFormatter : public Formatter {
public:
    explicit FixedFormatter(QStringList labels);
    QStringList labels(std::span<const double> ticks) const override;

private:
    QStringList labels_;
};

// A printf-style pattern with one conversion (see format_number): "%g", "%d月", "%.1f".
class FormatStrFormatter : public Formatter {
public:
    explicit FormatStrFormatter(QString pattern);
    QStringList labels(std::span<const double> ticks) const override;

private:
    QString pattern_;
};

class FuncFormatter : public Formatter {
public:
    // label(value, position of the tick among the shown ticks)
    explicit FuncFormatter(std::function<QString(double, int)> label);
    QStringList labels(std::span<const double> ticks) const override;

private:
    std::function<QString(double, int)> label_;
};

class NullFormatter : public Formatter {
public:
    QStringList labels(std::span<const double> ticks) const override;
};

// Dates through a QDateTime pattern in UTC ("M月", "d", "H").
class DateFormatter : public Formatter {
public:
    explicit DateFormatter(QString pattern);
    QStringList labels(std::span<const double> ticks) const override;

private:
    QString pattern_;
};

// A printf-style pattern with one conversion among %d, %i (the value truncated, as Python's
// "%d" does), %f, %e, %g (with flags "-+ 0", width and precision) and "%%" for a percent
// sign, text before and after kept: format_number("%.1f%%", 12.34) is "12.3%". Locale-free.
// Throws ValueError for a pattern without exactly one conversion.
QString format_number(QStringView pattern, double value);

}  // namespace tavoline::plot
