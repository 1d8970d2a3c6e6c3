// The five report charts, drawn from a validated snapshot into figures made for them alone, so
// that they may be drawn on the export job's worker thread.

#include "charts/climate_report.h"

#include "charts/climate_report_payload.h"
#include "charts/design_charts.h"
#include "charts/plot/export.h"
#include "charts/plot/legend.h"
#include "charts/plot_psychro.h"
#include "charts/windrose_plot.h"

#include <Eigen/Core>

#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tavoline::climate_report {

const QStringList MONTHS = design_charts::months_cn();

namespace {

using payload::Json;
using payload::member;
using payload::number;

constexpr double BAR_ALPHA = 0.85;
constexpr double GRID_WIDTH = 0.3;
constexpr double GRID_ALPHA = 0.4;
constexpr double TITLE_PT = 11.0;
constexpr double LABEL_PT = 9.0;
constexpr double TICK_PT = 8.0;

using Monthly = std::array<double, 12>;

Monthly twelve(const Json& values) {
    Monthly out;
    for (std::size_t m = 0; m < out.size(); ++m)
        out[m] = values.is_array() && m < values.size() ? number(values[m]) : std::nan("");
    return out;
}

struct MonthlyTemperatures {
    Monthly mean, minimum, maximum;
};

MonthlyTemperatures monthly_temperatures(const Json& monthly) {
    MonthlyTemperatures out;
    out.mean.fill(std::nan(""));
    out.minimum = out.maximum = out.mean;
    const Json& rows = member(monthly, "rows");
    if (!rows.is_array()) return out;
    for (const Json& row : rows) {
        const double month = number(member(row, "month"));
        if (!(month >= 1 && month <= 12)) continue;
        const auto m = std::size_t(month) - 1;
        out.mean[m] = number(member(row, "mean"));
        out.minimum[m] = number(member(row, "minimum"));
        out.maximum[m] = number(member(row, "maximum"));
    }
    return out;
}

struct Histogram {
    std::vector<double> lower_edges;
    std::vector<double> hours;
};

Histogram histogram(const Json& block) {
    const Json& edges = member(block, "edges");
    const Json& counts = member(block, "counts");
    Histogram out;
    if (!edges.is_array() || !counts.is_array() || edges.size() != counts.size() + 1) return out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        out.lower_edges.push_back(number(edges[i]));
        out.hours.push_back(number(counts[i]));
    }
    return out;
}

struct Wind {
    Eigen::ArrayXXd frequency;  // speed class by sector
    Eigen::ArrayXd edges;
    double calm = 0.0;
    bool any = false;
};

constexpr int N_SECTORS = 16;

Wind wind(const Json& block) {
    Wind out;
    out.any = number(member(member(block, "quality"), "valid_hours")) > 0;
    const Json& rows = member(block, "frequency");
    const Json& edges = member(block, "edges");
    if (!rows.is_array() || !edges.is_array()) return out;
    // A table of another shape keeps its shape, for plot_windrose to refuse.
    const std::size_t sectors = rows.empty() || !rows[0].is_array() ? 0 : rows[0].size();
    out.frequency = Eigen::ArrayXXd::Zero(Eigen::Index(rows.size()), Eigen::Index(sectors));
    for (std::size_t b = 0; b < rows.size(); ++b)
        for (std::size_t s = 0; s < sectors && rows[b].is_array() && s < rows[b].size(); ++s)
            out.frequency(Eigen::Index(b), Eigen::Index(s)) = number(rows[b][s]);
    out.edges.resize(Eigen::Index(edges.size()));
    for (std::size_t i = 0; i < edges.size(); ++i) out.edges[Eigen::Index(i)] = number(edges[i]);
    out.calm = number(member(block, "calm"));
    return out;
}

struct Psychrometric {
    Eigen::ArrayXd drybulb, rh, pressure_pa;  // the valid records only
};

Psychrometric psychrometric(const Json& block) {
    const Json& valid = member(block, "valid");
    const Json& tdb = member(block, "drybulb");
    const Json& rh = member(block, "rh");
    const Json& pa = member(block, "pressure_pa");
    Psychrometric out;
    if (!valid.is_array() || !tdb.is_array() || !rh.is_array() || !pa.is_array()) return out;
    const std::size_t n = std::min({valid.size(), tdb.size(), rh.size(), pa.size()});
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < n; ++i)
        if (valid[i].is_boolean() && valid[i].get<bool>()) rows.push_back(i);
    const auto k = Eigen::Index(rows.size());
    out.drybulb.resize(k);
    out.rh.resize(k);
    out.pressure_pa.resize(k);
    for (Eigen::Index j = 0; j < k; ++j) {
        const std::size_t i = rows[std::size_t(j)];
        out.drybulb[j] = number(tdb[i]);
        out.rh[j] = number(rh[i]);
        out.pressure_pa[j] = number(pa[i]);
    }
    return out;
}

void notice(plot::Axes& ax, const QString& text) {
    ax.text(0.5, 0.5, text, {.font = {.size = 12.0}, .color = "#5a6474", .ha = plot::HAlign::Center,
                             .va = plot::VAlign::Center}, plot::Coords::Axes);
}

void month_axis(plot::Axes& ax) {
    std::vector<double> ticks(12);
    for (int m = 0; m < 12; ++m) ticks[std::size_t(m)] = m;
    ax.set_xticks(ticks, MONTHS);
    ax.tick_params({.axis = plot::AxisSel::X, .labelsize = TICK_PT});
}

void grid(plot::Axes& ax, plot::AxisSel axis = plot::AxisSel::Both) {
    ax.grid(true, {.axis = axis, .linewidth = GRID_WIDTH, .alpha = GRID_ALPHA});
}

void monthly_temperature(plot::Figure& fig, const MonthlyTemperatures& t) {
    plot::Axes& ax = *fig.add_subplot(1, 1, 1);
    const std::vector<double> x{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const char* color = design_charts::HDD_COLOR;
    ax.fill_between(x, t.minimum, t.maximum, {.facecolor = color, .alpha = 0.15, .label = u"极小~极大"_s});
    ax.plot(x, t.mean, {.color = color, .linewidth = 2.0, .marker = plot::Marker::Circle, .markersize = 4.0,
                        .label = u"月平均"_s});
    month_axis(ax);
    ax.set_ylabel(u"干球温度 (°C)"_s, {.size = LABEL_PT});
    ax.set_title(u"逐月干球温度"_s, {.font = {.size = TITLE_PT}});
    ax.legend(plot::LegendOptions{.fontsize = 8.0});
    grid(ax);
    fig.tight_layout();
}

// One series of monthly bars; a month without a value has no bar.
void monthly_bars(plot::Axes& ax, const Monthly& values, double offset, const char* color, const QString& label) {
    std::vector<double> x, h;
    for (std::size_t m = 0; m < values.size(); ++m) {
        if (!std::isfinite(values[m])) continue;
        x.push_back(double(m) + offset);
        h.push_back(values[m]);
    }
    ax.bar(x, h, {.width = 0.4, .color = color, .alpha = BAR_ALPHA, .label = label});
}

void degree_days(plot::Figure& fig, const Monthly& hdd, const Monthly& cdd) {
    plot::Axes& ax = *fig.add_subplot(1, 1, 1);
    monthly_bars(ax, hdd, -0.2, design_charts::HDD_COLOR, u"HDD"_s);
    monthly_bars(ax, cdd, 0.2, design_charts::CDD_COLOR, u"CDD"_s);
    month_axis(ax);
    ax.set_ylabel(u"°C·d"_s, {.size = LABEL_PT});
    ax.set_title(u"逐月 HDD/CDD（基准 18.3°C，日平均法）"_s, {.font = {.size = TITLE_PT}});
    ax.legend(plot::LegendOptions{.fontsize = 8.0});
    grid(ax, plot::AxisSel::Y);
    fig.tight_layout();
}

void temperature_frequency(plot::Figure& fig, const Histogram& h) {
    plot::Axes& ax = *fig.add_subplot(1, 1, 1);
    if (h.hours.empty()) {
        notice(ax, u"无有效干球温度数据"_s);
        return;
    }
    std::vector<plot::Color> colors;
    for (const double edge : h.lower_edges) colors.emplace_back(design_charts::bin_color(edge));
    // Centred on the lower edge, so that the bar of 0 °C…1 °C stands over the 0 tick.
    ax.bar(h.lower_edges, h.hours, {.width = 1.0, .colors = std::move(colors), .alpha = BAR_ALPHA});
    ax.set_xlabel(u"干球温度 (°C)"_s, {.size = LABEL_PT});
    ax.set_ylabel(u"小时数"_s, {.size = LABEL_PT});
    ax.set_title(u"温度频度分布（1°C bin）"_s, {.font = {.size = TITLE_PT}});
    grid(ax);
    fig.tight_layout();
}

// The rose's square box (figure fractions): as large as leaves room for its titles above,
// its south label and the page's footer below, and the speed legend anchored at 0.82 of the
// width to its right.
QRectF rose_box(QSizeF size_in) {
    const double w = size_in.width(), h = size_in.height();
    constexpr double above_in = windrose::TITLES_HEIGHT_PT / 72.0 + 0.1, below_in = 0.6;
    const double r = std::max(std::min(0.31 * w, (h - above_in - below_in) / 2.0), 0.5);
    const double cx = 0.82 * w - 1.1 * r - 0.45;
    const double cy = below_in + r;
    return {(cx - r) / w, (cy - r) / h, 2.0 * r / w, 2.0 * r / h};
}

void wind_rose(plot::Figure& fig, const Wind& w) {
    plot::PolarAxes& ax = *fig.add_polar_axes(rose_box(fig.size_inches()));
    if (!w.any) {
        notice(ax, u"无有效风速/风向数据"_s);
        return;
    }
    windrose::draw_windrose_polar(fig, ax, w.frequency, w.edges, N_SECTORS, windrose::BinMode::centered,
                                  {.legend_at = windrose::LegendPlacement{plot::Loc::CenterLeft, {0.82, 0.5}}});
    windrose::add_rose_titles(ax, u"全年风玫瑰"_s, w.calm);
}

void psychrometric_chart(plot::Figure& fig, const Psychrometric& p) {
    plot::Axes& ax = *fig.add_subplot(1, 1, 1);
    if (p.drybulb.size() == 0) {
        notice(ax, u"无有效湿空气状态数据"_s);
        return;
    }
    PsychroPlotOptions o;
    o.rh = p.rh;
    o.pressure_pa = StationPressuresPa{p.pressure_pa};
    o.title = u"焓湿图（全年逐时数据点）"_s;
    psychro_chart::plot_psychro(fig, ax, p.drybulb, o);
}

}  // namespace

std::vector<ReportDrawer> report_drawers(const std::shared_ptr<const EPWData>& data,
                                         const std::optional<ReportSnapshot>& snapshot) {
    const Json p = report_snapshot::climate_snapshot(data, REPORT_BASE_C, snapshot).read();
    const Json& dd = member(p, "degree_days");
    // Each drawer holds its own inputs, so that the payload need not outlive this call.
    auto month = [t = monthly_temperatures(member(p, "monthly"))](plot::Figure& f) { monthly_temperature(f, t); };
    auto hdd = [h = twelve(member(dd, "monthly_hdd")), c = twelve(member(dd, "monthly_cdd"))](plot::Figure& f) {
        degree_days(f, h, c);
    };
    auto bins = [h = histogram(member(p, "histogram"))](plot::Figure& f) { temperature_frequency(f, h); };
    auto rose = [w = wind(member(p, "windrose"))](plot::Figure& f) { wind_rose(f, w); };
    auto psy = [s = psychrometric(member(p, "psychrometric"))](plot::Figure& f) { psychrometric_chart(f, s); };
    return {
        {u"month"_s, u"逐月温度图"_s, std::move(month), 8.6, 3.2},
        {u"hdd"_s, u"度日图"_s, std::move(hdd), 8.6, 3.2},
        {u"bin"_s, u"温度频度图"_s, std::move(bins), 8.6, 3.2},
        {u"wind"_s, u"风玫瑰图"_s, std::move(rose), 5.8, 4.6},
        {u"psy"_s, u"焓湿图"_s, std::move(psy), 8.6, 5.0},
    };
}

QByteArray figure_base64(const Drawer& draw, double width_in, double height_in) {
    plot::Figure fig(width_in, height_in, FIGURE_DPI);
    fig.set_facecolor("white");
    draw(fig);
    return plot::png_bytes(fig, {.crop_to_content = true, .pad_inches = 0.1}).toBase64();
}

std::vector<ReportFigure> report_figures(const std::shared_ptr<const EPWData>& data,
                                         const std::optional<ReportSnapshot>& snapshot, ProgressSink* progress) {
    const std::vector<ReportDrawer> drawers = report_drawers(data, snapshot);
    std::vector<ReportFigure> out;
    const int n = int(drawers.size());
    for (int i = 0; i < n; ++i) {
        const ReportDrawer& d = drawers[std::size_t(i)];
        progress::report(progress, 30 + 55 * i / n, u"正在生成报告图表："_s + d.label);
        out.push_back({d.key, figure_base64(d.draw, d.width_in, d.height_in)});
    }
    progress::report(progress, 88, u"报告图表生成完成，正在编排文档…"_s);
    return out;
}

}  // namespace tavoline::climate_report
