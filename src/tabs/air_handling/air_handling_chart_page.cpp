// The process chart of the air-handling page: the full redraw, the view, and the mouse.
// States and processes are animated artists, painted over the rendered chart, so that a drag
// moves only them and never re-renders the chart beneath.

#include "tabs/air_handling/air_handling_tab.h"

#include "charts/plot/artists.h"
#include "charts/plot/figure.h"
#include "charts/plot_psychro.h"
#include "charts/point_labels.h"
#include "charts/psychro_chart.h"
#include "core/data_quality.h"
#include "core/epw_fields.h"
#include "core/errors.h"
#include "tabs/air_handling/air_handling_chart.h"
#include "ui/figure_canvas.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"

#include <QInputEvent>
#include <QLabel>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace tavoline {
namespace {

namespace ac = air_handling_chart;

constexpr double HEAD_LENGTH_PT = 6.8;  // head size scale 17
constexpr double HEAD_HALF_WIDTH_PT = 3.4;
constexpr double TIP_GAP_PT = 2.0;

plot::LineStyle line_style(const QString& code) {
    if (code == u"--") return plot::LineStyle::Dashed;
    if (code == u":") return plot::LineStyle::Dotted;
    if (code == u"-.") return plot::LineStyle::DashDot;
    return plot::LineStyle::Solid;
}

QPointF chart_point(const AirState& s) { return {s.dry_bulb, s.humidity_ratio}; }

plot::TextBox label_box(double pad, double alpha) {
    plot::TextBox box;
    box.style = plot::BoxStyle::Round;
    box.pad = pad;
    box.facecolor = plot::Color("white");
    box.edgecolor = plot::Color::none();
    box.alpha = alpha;
    return box;
}


// The chart's margins below and above the axes, as fractions of the figure.
constexpr double CHART_BOTTOM = 0.12;
constexpr double CHART_TOP = 0.88;

// A state's marker: its area in points² and its edge; the radius it reaches, edge included.
constexpr double MARKER_AREA_PT2 = 90.0;
constexpr double MARKER_EDGE_PT = 1.4;
const double MARKER_REACH_PT = std::sqrt(MARKER_AREA_PT2) / 2.0 + MARKER_EDGE_PT / 2.0;

// The most states whose labels look for a free place: each look measures the labels near it, and
// on a chart of hundreds of points no place is free.
constexpr std::size_t MOST_STATES_SEARCHED = 300;

// The shift (points, right and up) that brings a label box (figure pixels) inside an area.
QPointF inward_pt(const QRectF& b, const QRectF& area, double dpi) {
    const double dx = b.left() < area.left() ? area.left() - b.left() : std::min(0.0, area.right() - b.right());
    const double dy = b.top() < area.top() ? area.top() - b.top() : std::min(0.0, area.bottom() - b.bottom());
    return QPointF(dx, -dy) * (72.0 / dpi);
}

plot::HAlign opposite(plot::HAlign a) { return a == plot::HAlign::Left ? plot::HAlign::Right : plot::HAlign::Left; }
plot::VAlign opposite(plot::VAlign a) { return a == plot::VAlign::Bottom ? plot::VAlign::Top : plot::VAlign::Bottom; }

}  // namespace

void AirHandlingTab::fit_chart_margins(double height) {
    if (height <= 0.0) return;
    constexpr double EDGE_PX = 4.0;
    plot::Figure& fig = canvas->figure;
    plot::SubplotParams params = fig.subplot_params();
    params.bottom = std::max(CHART_BOTTOM, (_chart_depth_px + EDGE_PX) / height);
    params.top = std::min(CHART_TOP, 1.0 - (_chart_rise_px + EDGE_PX) / height);
    if (!(params == fig.subplot_params())) fig.set_subplot_params(params);
}

void AirHandlingTab::_redraw_when_seen() {
    // Out of sight, the chart is drawn when the page is next shown or its book exported.
    if (postpone_until_shown(Postponed::data, [this] { if (_chart_behind) redraw(); }))
        _chart_behind = true;
    else
        redraw();
}

void AirHandlingTab::redraw() {
    _chart_behind = false;
    canvas->clear_axes();
    plot::Figure& fig = canvas->figure;
    fig.set_subplot_params({});
    plot::Axes* ax = fig.add_subplot(1, 1, 1);
    _ax = nullptr;
    _bg_cache = false;
    _state_artists.clear();
    _proc_artists.clear();
    _markers = nullptr;

    PsychroPlotOptions options;
    options.pressure_pa = ChosenPressureKPa{model_.pressure_kpa()};
    options.title = QStringLiteral("空气处理过程分析");
    options.scatter_color = plot::Color("#9aa58a");
    options.show_legend = false;
    Eigen::ArrayXd tdb;
    const AirViewOptions& view = model_.view();
    _projection_drawn = main.epw && view.projection;
    if (_projection_drawn) {
        const EPWData& d = *main.epw;
        const BoolMask valid = data_quality::analysis_quality(d, QStringLiteral("psychrometric")).valid;
        const Eigen::ArrayXd t = epw_io::clean_values(u"drybulb", d.get(u"drybulb"));
        const Eigen::ArrayXd rh = epw_io::clean_values(u"rh", d.get(u"rh"));
        std::vector<double> keep_t, keep_rh;
        for (Eigen::Index i = 0; i < d.n_rows; ++i) {
            if (valid(i)) {
                keep_t.push_back(t(i));
                keep_rh.push_back(rh(i));
            }
        }
        tdb = Eigen::Map<Eigen::ArrayXd>(keep_t.data(), Eigen::Index(keep_t.size()));
        options.rh = Eigen::Map<Eigen::ArrayXd>(keep_rh.data(), Eigen::Index(keep_rh.size()));
        options.fit_range = view.fit;
    }
    psychro_chart::plot_psychro(fig, *ax, tdb, options);
    fig.subplots_adjust(0.09, CHART_BOTTOM, 0.9, CHART_TOP);

    std::vector<QPointF> points;
    double lowest = HUGE_VAL;
    for (const double t : tdb) {
        if (t < lowest) lowest = t;  // NaN compares false
    }
    for (const AirState* s : sm.all()) {
        points.push_back(chart_point(*s));
        lowest = std::min(lowest, points.back().x());
    }
    _t_low = psychro_chart::view_t_low(lowest);
    if (view.fit) {
        if (const auto v = ac::fitted_view(points, _t_low)) ax->set_view(*v);
    } else if (plot::View v = ax->view(); v.x0 > _t_low) {
        v.x0 = _t_low;  // a state colder than every drawn hour
        ax->set_view(v);
    }
    _ax = ax;
    const QRectF content = fig.content_bounds(), axes = fig.axes_rect_px(*ax);
    _chart_depth_px = content.bottom() - axes.bottom();
    _chart_rise_px = axes.top() - content.top();
    fit_chart_margins(fig.pixel_size().height());
    // The fitted view is the states' own, from 0 g/kg; the others make room beneath 0 for a
    // state on the axis.
    if (plot::View v = ax->view(); v.y0 <= 0.0 && !view.fit) {
        v.y0 = view_w_low(v);
        ax->set_view(v);
    }
    psychro_chart::redraw_skeleton(*ax, model_.pressure_kpa());
    psychro_chart::reclip_grid(*ax, model_.pressure_kpa());
    _view_cids = {ax->add_limits_callback([this](plot::Axes&) { _on_view_changed(); })};

    const bool labels = view.labels;
    const plot::TextBox process_box = label_box(0.15, 0.8), state_box = label_box(0.2, 0.85);
    // The few colours of the kinds and sources, each read once rather than once per item.
    std::map<QString, plot::Color> colors;
    const auto parsed = [&colors](const QString& name) -> const plot::Color& {
        return colors.try_emplace(name, name).first->second;
    };
    for (Process* p : pm.all()) {
        const AirState* a = sm.get(p->from_id);
        const AirState* b = sm.get(p->to_id);
        if (a == nullptr || b == nullptr) continue;
        const air_process::ProcStyle style = air_process::proc_style(p->type);
        const plot::Color color = parsed(style.color);
        plot::LineOptions lo;
        lo.color = color;
        lo.linestyle = line_style(view.line_style.isEmpty() ? style.linestyle : view.line_style);
        lo.linewidth = view.line_width * (pm.selected_id() == p->id ? 1.45 : 1.0);
        lo.zorder = 8;
        lo.solid_capstyle = plot::CapStyle::Butt;
        ProcessArtists items;
        items.shaft = ax->plot(std::vector<double>{0, 0}, std::vector<double>{0, 0}, lo);
        if (view.arrow) {
            plot::PatchOptions head;
            head.facecolor = color;
            head.edgecolor = plot::Color::none();
            head.zorder = 8;
            items.head = ax->add_polygon({{0, 0}, {0, 0}, {0, 0}}, head);
        }
        plot::TextOptions to;
        to.font.size = 7.5;
        to.color = color;
        to.ha = plot::HAlign::Center;
        to.va = plot::VAlign::Center;
        to.zorder = 9;
        to.bbox = process_box;
        to.offset = ac::process_label_offset(chart_point(*a), chart_point(*b));
        const QString text = labels ? p->name + QStringLiteral("·") + air_process::proc_type_cn(p->type) : p->name;
        items.label = ax->text(0, 0, text, to);
        for (plot::Artist* art : std::initializer_list<plot::Artist*>{items.shaft, items.head, items.label}) {
            if (art) art->set_animated(true);
        }
        _proc_artists[p->id] = items;
    }
    // The far ends of each state's processes, gathered in one pass over the processes.
    std::unordered_map<std::int64_t, std::vector<QPointF>> far_ends;
    for (const Process* p : pm.all()) {
        const AirState* a = sm.get(p->from_id);
        const AirState* b = sm.get(p->to_id);
        if (a == nullptr || b == nullptr) continue;
        far_ends[a->id].push_back(chart_point(*b));
        far_ends[b->id].push_back(chart_point(*a));
    }
    const std::set<std::int64_t> selected(model_.selection().begin(), model_.selection().end());
    const std::vector<AirState*> states = sm.all();
    if (!states.empty()) {
        plot::ScatterOptions mo;
        mo.s = MARKER_AREA_PT2;
        mo.edgecolor = plot::Color("white");
        mo.linewidth = MARKER_EDGE_PT;
        mo.zorder = 10;
        std::vector<double> x, y;
        x.reserve(states.size());
        y.reserve(states.size());
        mo.colors.reserve(states.size());
        for (const AirState* s : states) {
            x.push_back(s->dry_bulb);
            y.push_back(s->humidity_ratio);
            mo.colors.push_back(parsed(ac::source_color(s->source)));
        }
        _markers = ax->scatter(x, y, std::move(mo));
        _markers->set_animated(true);
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
        const AirState* s = states[i];
        StateArtists items;
        items.point = i;
        const auto ends = far_ends.find(s->id);
        const ac::LabelPlacement place =
            ac::label_offset_for(chart_point(*s), ends == far_ends.end() ? std::vector<QPointF>{} : ends->second);
        plot::TextOptions to;
        to.font.size = 8.5;
        to.font.weight = plot::FontWeight::Bold;
        to.color = _markers->options().colors[i];
        to.ha = place.ha == ac::HAnchor::Left ? plot::HAlign::Left : plot::HAlign::Right;
        to.va = place.va == ac::VAnchor::Bottom ? plot::VAlign::Bottom : plot::VAlign::Top;
        to.offset = place.offset_pt;
        to.zorder = 12;
        to.bbox = state_box;
        to.clip_on = true;  // fitted inside the axes while its state is in view, hidden with it
        items.label = ax->text(s->dry_bulb, s->humidity_ratio, labels ? s->name : ac::abbr(s->name), to);
        items.place = place;
        fit_state_label(items);
        items.label->set_animated(true);
        _state_artists[s->id] = items;
        if (selected.contains(s->id)) add_ring(*s);
    }
    // Each state label clear of the others and of every marker, where the chart is small enough
    // to look; process labels keep clear of the state labels, so the states are placed first.
    if (_state_artists.size() <= MOST_STATES_SEARCHED) {
        std::vector<plot::Text*> state_labels;
        std::vector<QPointF> points;
        for (const AirState* s : sm.all()) {
            state_labels.push_back(_state_artists.at(s->id).label);
            points.push_back(chart_point(*s));
        }
        std::vector<QRectF> taken;
        // No leader lines: a dragged state carries its label, and a line would stay behind.
        point_labels::place(*ax, state_labels, point_labels::marker_boxes(*ax, points, MARKER_REACH_PT), taken, false);
    }
    for (const auto& [id, items] : _proc_artists) place_process(id);

    if (canvas->toolbar != nullptr) canvas->toolbar->reset_history();
    canvas->canvas->draw_idle();
}

std::vector<std::int64_t> AirHandlingTab::ringed_states() const {
    std::vector<std::int64_t> ids;
    for (const auto& [id, items] : _state_artists) {
        if (items.ring != nullptr) ids.push_back(id);
    }
    return ids;
}

const plot::Text* AirHandlingTab::state_label(std::int64_t id) const {
    const auto it = _state_artists.find(id);
    return it == _state_artists.end() ? nullptr : it->second.label;
}

const plot::Text* AirHandlingTab::process_label(std::int64_t id) const {
    const auto it = _proc_artists.find(id);
    return it == _proc_artists.end() ? nullptr : it->second.label;
}

void AirHandlingTab::add_ring(const AirState& s) {
    auto it = _state_artists.find(s.id);
    if (it == _state_artists.end() || _ax == nullptr) return;
    plot::ScatterOptions ro;
    ro.s = 260;
    ro.color = plot::Color::none();
    ro.edgecolor = plot::Color("#ff2222");
    ro.linewidth = 2.2;
    ro.zorder = 11;
    it->second.ring = _ax->scatter(std::vector<double>{s.dry_bulb}, std::vector<double>{s.humidity_ratio}, ro);
    it->second.ring->set_animated(true);
}

void AirHandlingTab::place_process(std::int64_t process_id) {
    const auto it = _proc_artists.find(process_id);
    const Process* p = pm.get(process_id);
    if (it == _proc_artists.end() || p == nullptr || _ax == nullptr) return;
    const AirState* a = sm.get(p->from_id);
    const AirState* b = sm.get(p->to_id);
    if (a == nullptr || b == nullptr) return;
    ProcessArtists& items = it->second;
    const plot::Figure& fig = _ax->figure();
    const QPointF pa = _ax->data_to_pixel(chart_point(*a));
    const QPointF pb = _ax->data_to_pixel(chart_point(*b));
    const QPointF d = pb - pa;
    const double len = std::hypot(d.x(), d.y());
    const QPointF unit = len > 0 ? d / len : QPointF(1, 0);
    const QPointF normal(-unit.y(), unit.x());
    const QPointF tip = len > fig.px(TIP_GAP_PT) ? pb - unit * fig.px(TIP_GAP_PT) : pb;
    const QPointF base = items.head != nullptr && len > fig.px(TIP_GAP_PT + HEAD_LENGTH_PT)
                             ? tip - unit * fig.px(HEAD_LENGTH_PT)
                             : tip;
    const auto data_of = [&](QPointF px) { return _ax->pixel_to_data(px).value_or(px); };
    const QPointF shaft_end = data_of(base);
    items.shaft->set_data({a->dry_bulb, shaft_end.x()}, {a->humidity_ratio, shaft_end.y()});
    if (items.head != nullptr) {
        const double hw = fig.px(HEAD_HALF_WIDTH_PT);
        items.head->set_polygons({{data_of(tip), data_of(base + normal * hw), data_of(base - normal * hw)}});
        items.head->set_visible(base != tip);
    }
    place_process_label(*items.label, chart_point(*a), chart_point(*b));
}

// A process label sits beside its segment at the middle, or where the middle would cover a
// state's marker or label, at the first of a few places along either side that covers none
// (the least covered when no place is free). Only states near the segment are measured.
void AirHandlingTab::place_process_label(plot::Text& label, QPointF from, QPointF to) {
    // Looking for a free place costs a look at every state near the segment, for every process:
    // on a chart of hundreds of points no place is free, and the search would make each redraw
    // grow with the square of the points. The label then takes the middle, beside the segment.
    if (_state_artists.size() > MOST_STATES_SEARCHED) {
        label.options().offset = ac::process_label_offset(from, to);
        label.set_position((from + to) / 2.0);
        return;
    }
    const plot::Figure& fig = _ax->figure();
    const QPointF from_px = _ax->data_to_pixel(from), to_px = _ax->data_to_pixel(to);
    const QPointF middle_px = (from_px + to_px) / 2.0;
    const QPointF d = to_px - from_px;
    const double near = std::hypot(d.x(), d.y()) / 2.0 + fig.px(120.0);
    const double reach = fig.px(MARKER_REACH_PT);
    std::vector<QRectF> taken;
    for (const auto& [id, items] : _state_artists) {
        const QPointF at = _ax->data_to_pixel(items.label->position());
        const QPointF gap = at - middle_px;
        if (std::hypot(gap.x(), gap.y()) > near) continue;
        taken.emplace_back(at - QPointF(reach, reach), QSizeF(2.0 * reach, 2.0 * reach));
        taken.push_back(plot::text_box_px(*_ax, items.label->position(), items.label->text(), items.label->options()).boundingRect());
    }
    const auto covered = [&](const QRectF& box) {
        double area = 0.0;
        for (const QRectF& r : taken) {
            const QRectF both = box.intersected(r);
            area += both.width() * both.height();
        }
        return area;
    };
    plot::TextOptions& o = label.options();
    const QPointF side = ac::process_label_offset(from, to);
    QPointF best_at = (from + to) / 2.0, best_offset = side;
    double best = HUGE_VAL;
    const QRectF area = fig.axes_rect_px(*_ax);
    // A place that leaves the plot counts as covered by all it leaves.
    const auto cost = [&](const QRectF& box) {
        const QRectF kept = box.intersected(area);
        return covered(box) + box.width() * box.height() - kept.width() * kept.height();
    };
    // Nearer places first: along the segment, then twice as far from it.
    for (const double away : {1.0, 2.0}) {
        for (const double t : {0.5, 0.35, 0.65, 0.2, 0.8}) {
            for (const double sign : {away, -away}) {
                const QPointF at = from + (to - from) * t;
                o.offset = side * sign;
                const double c = cost(plot::text_box_px(*_ax, at, label.text(), o).boundingRect());
                if (c < best) {
                    best = c;
                    best_at = at;
                    best_offset = o.offset;
                }
                if (best == 0.0) break;
            }
            if (best == 0.0) break;
        }
        if (best == 0.0) break;
    }
    o.offset = best_offset;
    label.set_position(best_at);
    if (area.contains(_ax->data_to_pixel(best_at)))
        o.offset += inward_pt(plot::text_box_px(*_ax, best_at, label.text(), o).boundingRect(), area, fig.dpi());
}

// The label on its side of the state, turned to the other side where its side leaves the plot
// area (a state near an edge), and moved in where neither side fits. A state out of view keeps
// its label beside it, clipped with it. Only labels near an edge are measured: a chart of
// thousands of states fits them on every draw.
void AirHandlingTab::fit_state_label(StateArtists& items) {
    if (_ax == nullptr || items.label == nullptr) return;
    const plot::Figure& fig = _ax->figure();
    plot::Text& label = *items.label;
    plot::TextOptions& o = label.options();
    o.offset = items.place.offset_pt;
    o.ha = items.place.ha == ac::HAnchor::Left ? plot::HAlign::Left : plot::HAlign::Right;
    o.va = items.place.va == ac::VAnchor::Bottom ? plot::VAlign::Bottom : plot::VAlign::Top;
    const QRectF area = fig.axes_rect_px(*_ax);
    const QPointF at = _ax->data_to_pixel(label.position());
    const double reach = fig.px(std::abs(o.offset.x()) + std::abs(o.offset.y()) + o.font.size * 1.2 * (label.text().size() + 1));
    if (!area.contains(at) || area.adjusted(reach, reach, -reach, -reach).contains(at)) return;
    const auto box = [&] { return plot::text_box_px(*_ax, label.position(), label.text(), o).boundingRect(); };
    QRectF b = box();
    if ((o.ha == plot::HAlign::Left && b.right() > area.right()) || (o.ha == plot::HAlign::Right && b.left() < area.left())) {
        o.ha = opposite(o.ha);
        o.offset.setX(-o.offset.x());
        b = box();
    }
    if ((o.va == plot::VAlign::Bottom && b.top() < area.top()) || (o.va == plot::VAlign::Top && b.bottom() > area.bottom())) {
        o.va = opposite(o.va);
        o.offset.setY(-o.offset.y());
        b = box();
    }
    o.offset += inward_pt(b, area, fig.dpi());
}

// The low humidity limit of a view: below 0 g/kg by a marker's reach, so that a state at
// 0 g/kg is drawn whole above the axes' edge rather than cut in half by it.
double AirHandlingTab::view_w_low(const plot::View& view) const {
    if (_ax == nullptr) return 0.0;
    const double h = _ax->figure().axes_rect_px(*_ax).height();
    const double r = _ax->figure().px(MARKER_REACH_PT);
    return h > 2.0 * r ? -r * view.y1 / (h - r) : 0.0;
}

void AirHandlingTab::_on_view_changed() {
    if (_redrawing) return;
    const QScopedValueRollback<bool> quiet(_redrawing, true);
    _refresh_skeleton();
}

void AirHandlingTab::_refresh_skeleton() {
    if (_ax == nullptr) return;
    const plot::View before = _ax->view();
    const plot::View v = ac::clamp_view(before, _t_low, view_w_low(before));
    {
        const QScopedValueRollback<bool> quiet(_redrawing, true);
        if (!(v == before)) _ax->set_view(v);
        psychro_chart::redraw_skeleton(*_ax, model_.pressure_kpa(), {}, std::pair{v.x0, v.x1}, std::pair{v.y0, v.y1});
        psychro_chart::reclip_grid(*_ax, model_.pressure_kpa());
    }
    for (const auto& [id, items] : _proc_artists) place_process(id);
    _bg_cache = false;
    canvas->canvas->draw_idle();
}

void AirHandlingTab::_on_scroll(const ChartMouseEvent& event) {
    const auto* wheel = dynamic_cast<const QInputEvent*>(event.gui_event);
    if (wheel == nullptr || !(wheel->modifiers() & Qt::ControlModifier)) return;
    if (_ax == nullptr || event.inaxes != _ax || !event.data || event.step == 0.0) return;
    const auto v = ac::zoom_view(_ax->view(), *event.data, event.step > 0, _t_low, view_w_low(_ax->view()));
    event.gui_event->accept();
    if (v) _ax->set_view(*v);
}

std::optional<std::int64_t> AirHandlingTab::_nearest_state(const ChartMouseEvent& event, double limit_px) const {
    if (_ax == nullptr || event.inaxes != _ax || !event.data) return std::nullopt;
    std::optional<std::int64_t> best;
    double best_d = limit_px;
    for (const AirState* s : sm.all()) {
        const QPointF d = _ax->data_to_pixel(chart_point(*s)) - event.pixel;
        const double dist = std::hypot(d.x(), d.y());
        if (dist < best_d) {
            best_d = dist;
            best = s->id;
        }
    }
    return best;
}

void AirHandlingTab::_on_press(const ChartMouseEvent& event) {
    if (_ax == nullptr || event.inaxes != _ax) return;
    if (canvas->toolbar != nullptr && canvas->toolbar->mode() != NavMode::None) return;
    if (_pick_mode) {
        if (!event.data) return;
        const QPointF tw = ac::clamp_point(event.data->x(), event.data->y(), model_.pressure_kpa(), _t_low);
        NewAirState n;
        n.tdb = tw.x();
        n.w_gkg = tw.y();
        n.source = QString::fromUtf16(air_state::USER_DEFINED);
        n.pressure_kpa = model_.pressure_kpa();
        model_.add_state(n, [this, tw](const AirState& s) {
            return QStringLiteral("已创建 %1（%2）。").arg(s.name, model_.shown_point(tw.x(), tw.y(), 1, 1));
        });
        main.mark_project_dirty();
        return;
    }
    if (const auto id = _nearest_state(event)) {
        model_.select({*id});
        if (!event.dblclick) {
            _drag_id = *id;
            const AirState& s = *sm.get(*id);
            _drag_origin = {s.dry_bulb, s.humidity_ratio};
        }
    } else {
        model_.select_process(std::nullopt);
    }
}

void AirHandlingTab::_refresh_selection_rings() {
    _fill_inspectors();
    if (_ax == nullptr) return;
    for (auto& [id, items] : _state_artists) {
        if (items.ring != nullptr) {
            _ax->remove(items.ring);
            items.ring = nullptr;
        }
    }
    for (const std::int64_t id : model_.selection()) {
        if (const AirState* s = sm.get(id)) add_ring(*s);
    }
    canvas->canvas->draw_overlay();
}

void AirHandlingTab::_on_motion(const ChartMouseEvent& event) {
    if (!_drag_id || !event.data) return;
    AirState* s = sm.get(*_drag_id);
    if (s == nullptr) return;
    const QPointF tw = ac::clamp_point(event.data->x(), event.data->y(), s->pressure_kPa, _t_low);
    try {
        s->set_TW(tw.x(), tw.y());
    } catch (const TavolineError&) {
        return;  // a point the state model refuses: this frame is skipped, the state stays
    }
    _update_overlay_positions(*s);
    _blit_overlay();
}

void AirHandlingTab::_update_overlay_positions(const AirState& s) {
    const auto it = _state_artists.find(s.id);
    if (it == _state_artists.end() || _markers == nullptr) return;
    const std::vector<double> x{s.dry_bulb}, y{s.humidity_ratio};
    std::vector<double> xs = _markers->xdata(), ys = _markers->ydata();
    xs[it->second.point] = s.dry_bulb;
    ys[it->second.point] = s.humidity_ratio;
    _markers->set_offsets(std::move(xs), std::move(ys));
    if (it->second.ring) it->second.ring->set_offsets(x, y);
    it->second.label->set_position(chart_point(s));
    fit_state_label(it->second);
    for (const Process* p : pm.processes_of(s.id)) place_process(p->id);
}

void AirHandlingTab::_blit_overlay() {
    if (_ax == nullptr || !_bg_cache) {
        canvas->canvas->draw_idle();
        return;
    }
    canvas->canvas->draw_overlay();
}

void AirHandlingTab::_on_release(const ChartMouseEvent& /*event*/) {
    if (!_drag_id) return;
    const std::int64_t id = *_drag_id;
    _drag_id.reset();
    main.mark_project_dirty();
    model_.release_drag(id, _drag_origin);
}

}  // namespace tavoline
