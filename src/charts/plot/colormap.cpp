/*
 * Holds colour tables and the norms that place data values on them. A value first passes through a
 * Norm, which yields a position, and the Colormap then turns that position into a table entry or
 * into its under, over or bad colour. Tables are shared between copies and never altered once
 * built, so the with_ methods clone the data first. Named maps are built from the generated tables
 * on first use and then live in one list.
 */
#include "charts/plot/colormap.h"

#include "core/errors.h"
#include "charts/plot/colormap_tables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavoline::plot {

struct Colormap::Data {
    QString name;
    std::vector<Color> lut;
    Color bad = Color::rgb(0, 0, 0, 0);
    Color under;  // unset: the first entry
    Color over;   // unset: the last entry
};

namespace {

std::shared_ptr<const Colormap::Data> table_data(const detail::ColormapTable& t) {
    auto d = std::make_shared<Colormap::Data>();
    d->name = QString::fromUtf16(t.name);
    d->lut.reserve(std::size_t(t.size));
    for (int i = 0; i < t.size; ++i) d->lut.push_back(Color::rgb(t.rgb[3 * i], t.rgb[3 * i + 1], t.rgb[3 * i + 2]));
    return d;
}

}  // namespace

// The named maps, built once (thread-safe static); entries live as long as the program.
class ColormapRegistry {
public:
    static const std::vector<Colormap>& maps() {
        static const std::vector<Colormap> maps = [] {
            std::vector<Colormap> v;
            // The private constructor is used here because the default one looks up viridis in
            // this very list and would re-enter the static while it is being initialised.
            for (int i = 0; i < detail::kColormapTableCount; ++i) v.push_back(Colormap(table_data(detail::kColormapTables[i])));
            return v;
        }();
        return maps;
    }
};

namespace {
const std::vector<Colormap>& registry() { return ColormapRegistry::maps(); }
}  // namespace

Colormap::Colormap() : Colormap(get_cmap(u"viridis")) {}

Colormap::Colormap(std::shared_ptr<const Data> data) : d_(std::move(data)) {}

Colormap Colormap::from_list(const QString& name, const std::vector<Color>& colors, int n) {
    if (colors.empty() || n < 1) throw ValueError(QStringLiteral("颜色映射至少需要一种颜色"));
    auto d = std::make_shared<Data>();
    d->name = name;
    d->lut.reserve(std::size_t(n));
    const int stops = int(colors.size());
    for (int i = 0; i < n; ++i) {
        // Entry i sits at i / (n - 1) on the line through the evenly spaced stops.
        const double x = n == 1 ? 0.0 : double(i) / (n - 1);
        const double pos = x * (stops - 1);
        // The cap keeps the last entry in the final segment with t = 1. With 3 stops and n = 5,
        // entry 3 has pos 1.5 and lies halfway between stops 1 and 2, and entry 4 has pos 2, k = 1
        // and t = 1, which is exactly stop 2.
        const int k = std::min(int(std::floor(pos)), std::max(stops - 2, 0));
        const double t = stops == 1 ? 0.0 : pos - k;
        const Color& a = colors[std::size_t(k)];
        const Color& b = colors[std::size_t(std::min(k + 1, stops - 1))];
        d->lut.push_back(Color::rgb(a.red() + (b.red() - a.red()) * t, a.green() + (b.green() - a.green()) * t,
                                    a.blue() + (b.blue() - a.blue()) * t, a.alpha() + (b.alpha() - a.alpha()) * t));
    }
    return Colormap(std::move(d));
}

Colormap Colormap::listed(const QString& name, const std::vector<Color>& colors) {
    if (colors.empty()) throw ValueError(QStringLiteral("颜色映射至少需要一种颜色"));
    auto d = std::make_shared<Data>();
    d->name = name;
    d->lut = colors;
    return Colormap(std::move(d));
}

const QString& Colormap::name() const { return d_->name; }
int Colormap::size() const { return int(d_->lut.size()); }

Color Colormap::operator()(double x) const {
    // NaN has to be caught first, since it fails both range tests below and cannot be converted to
    // an index.
    if (std::isnan(x)) return d_->bad;
    if (x < 0.0) return d_->under.is_set() ? d_->under : d_->lut.front();
    if (x > 1.0) return d_->over.is_set() ? d_->over : d_->lut.back();
    const int n = size();
    // Position 1 needs the clamp: with 256 entries the floor gives 256, one past the end, and is
    // brought back to 255.
    return d_->lut[std::size_t(std::clamp(int(std::floor(x * n)), 0, n - 1))];
}

Color Colormap::entry(int index) const { return d_->lut[std::size_t(std::clamp(index, 0, size() - 1))]; }
Color Colormap::bad() const { return d_->bad; }

Colormap Colormap::with_bad(const Color& color) const {
    auto d = std::make_shared<Data>(*d_);
    // An unset colour restores the transparent default, because the lookup returns bad without
    // checking that it is set.
    d->bad = color.is_set() ? color : Color::rgb(0, 0, 0, 0);
    return Colormap(std::move(d));
}

Colormap Colormap::with_under(const Color& color) const {
    auto d = std::make_shared<Data>(*d_);
    // An unset colour is stored as such and makes the lookup return to the first entry.
    d->under = color;
    return Colormap(std::move(d));
}

Colormap Colormap::with_over(const Color& color) const {
    auto d = std::make_shared<Data>(*d_);
    d->over = color;
    return Colormap(std::move(d));
}

const Colormap& get_cmap(QStringView name) {
    // The match is exact, including case. The returned reference points into the static list, so
    // it stays valid while the program runs.
    for (const auto& m : registry()) {
        if (m.name() == name) return m;
    }
    throw KeyError(QStringLiteral("未知的颜色映射：%1").arg(name));
}

bool has_cmap(QStringView name) {
    const auto& maps = registry();
    return std::any_of(maps.begin(), maps.end(), [&](const Colormap& m) { return m.name() == name; });
}

QStringList cmap_names() {
    QStringList names;
    for (const auto& m : registry()) names << m.name();
    return names;
}

Norm Norm::linear(double vmin, double vmax) {
    Norm n;
    n.vmin_ = vmin;
    n.vmax_ = vmax;
    return n;
}

Norm Norm::boundaries(std::vector<double> edges) {
    if (edges.size() < 2 || !std::is_sorted(edges.begin(), edges.end())) {
        throw ValueError(QStringLiteral("分级边界至少需要两个递增的值"));
    }
    Norm n;
    n.vmin_ = edges.front();
    n.vmax_ = edges.back();
    n.edges_ = std::move(edges);
    return n;
}

Norm Norm::autoscaled(std::span<const double> values) const {
    Norm n = *this;
    // Discrete norms and norms with both limits given ignore the values altogether.
    if (is_boundaries() || (std::isfinite(vmin_) && std::isfinite(vmax_))) return n;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : values) {
        if (std::isfinite(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // With no finite value lo is still infinity and hi minus infinity, so this test detects the
    // empty case.
    if (!(lo <= hi)) {
        lo = 0.0;
        hi = 1.0;
    }
    // A given limit is kept: with vmin 0, a missing vmax and the values 3 and 8, the range becomes
    // 0 to 8.
    if (!std::isfinite(n.vmin_)) n.vmin_ = lo;
    if (!std::isfinite(n.vmax_)) n.vmax_ = hi;
    return n;
}

double Norm::operator()(double value) const {
    if (!std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
    if (is_boundaries()) {
        const std::size_t bins = edges_.size() - 1;
        // The results -1 and 2 only need to lie outside 0 to 1, so that the map picks its under or
        // over colour.
        if (value < edges_.front()) return -1.0;
        if (value > edges_.back()) return 2.0;
        std::size_t i = std::size_t(std::upper_bound(edges_.begin(), edges_.end(), value) - edges_.begin());
        // For edges 0, 10, 20, 30 the value 10 belongs to bin 1 and gives 1.5 / 3 = 0.5, which is
        // entry 1 of a three-colour map. The cap puts the last edge, 30, into bin 2 instead of a
        // fourth bin.
        i = std::min(i == 0 ? 0 : i - 1, bins - 1);
        return (double(i) + 0.5) / double(bins);
    }
    if (!(vmax_ != vmin_)) return 0.0;
    return (value - vmin_) / (vmax_ - vmin_);
}

QColor ColorMapping::qcolor(double value, double alpha) const {
    // Infinite values are painted as bad too, and the early return keeps the artist's opacity from
    // being applied to that colour.
    if (!std::isfinite(value)) return cmap.bad().qcolor();
    return cmap(norm(value)).qcolor(alpha);
}

}  // namespace tavoline::plot
