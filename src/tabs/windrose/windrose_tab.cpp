/*
 * Runs the wind-rose page from changed data or controls to a finished chart. Requests start a
 * timer whose timeout enters draw_guarded, and draw() then picks the monthly grid or the single
 * rose. A single rose is filtered by period and quality, computed, painted, and kept in last_ with
 * its provenance for the readout and statistics. The grid and an empty period clear last_, whereas
 * refused input leaves both the chart and last_ as they were. legend_ and legend_drawn_anchor_
 * must follow each repaint, since the legend handler relies on them.
 */
#include "tabs/windrose/windrose_tab.h"

#include "charts/empty_figure.h"
#include "core/data_quality.h"
#include "core/errors.h"
#include "core/result_cache.h"
#include "tabs/windrose/windrose_period.h"
#include "tabs/windrose/windrose_stats.h"
#include "ui/figure_canvas.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"
#include "ui/prompts.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

// Packs the chosen rows of one column in record order, so two columns read with the same mask stay
// paired index by index. `rows` must not be longer than the column.
Eigen::ArrayXd column_at(const EPWData& data, QStringView field, const BoolMask& rows) {
    const auto column = data.get(field);
    Eigen::ArrayXd out(rows.count());
    for (Eigen::Index i = 0, k = 0; i < rows.size(); ++i) {
        if (rows[i]) out[k++] = column[i];
    }
    return out;
}

// Why a period shows no rose, as the empty plot says it.
QString empty_reason(const BoolMask& period, int ds, int de) {
    // Records in the period mean that the quality mask removed them all. The reversed range, such
    // as 200 to 100, is looked at only when the period itself is empty.
    if (period.any()) return u"所选时间段无有效风向/风速数据"_s;
    if (ds > de) return u"起始日 %1 晚于结束日 %2：所选时间段不含任何一天"_s.arg(ds).arg(de);
    return u"所选时间段不含任何记录"_s;
}

}  // namespace

// The controls come first and the connections last: a connected handler such as preset_changed
// ends in schedule_draw, which uses draw_timer_ without a null check.
WindroseTab::WindroseTab(PageHost& main) : TabPage(main) {
    build_controls();
    draw_timer_ = new QTimer(this);
    draw_timer_->setObjectName(u"_draw_timer"_s);
    // Starting a running timer again restarts its wait, so changes at 0, 100 and 200 ms lead to
    // one drawing at 450 ms.
    draw_timer_->setSingleShot(true);
    draw_timer_->setInterval(250);
    connect(draw_timer_, &QTimer::timeout, this, [this] { draw_guarded(); });
    connect_controls();
}

WindroseTab::~WindroseTab() = default;

plot::Figure& WindroseTab::figure() const { return canvas->figure; }

bool WindroseTab::show_calm() const { return chk_calm->isChecked(); }

void WindroseTab::on_data_changed() {
    if (postpone_data_refresh()) return;
    if (!main.epw) return;
    // Must be refreshed here for new data: draw_rose compares only the length, and another file
    // with the same 8760 records would keep the old day numbers.
    doy_ = windrose_period::day_numbers(*main.epw);
    const Location loc = main.epw->location.value_or(Location{});
    set_file_text(lbl_site, u"气象站点: %1  |  WMO %2"_s.arg(loc.city, loc.wmo));
    schedule_draw();
}

windrose_chart::Preset WindroseTab::current_preset() const {
    // A combo without a current item gives 0, and a negative value is raised to 0, so both mean
    // the first preset. The upper end is left to at().
    return windrose_chart::PRESETS().at(std::size_t(std::max(preset->currentData().toInt(), 0))).preset;
}

windrose_stats::StatMode WindroseTab::stat_mode() const {
    if (rb_freq->isChecked()) return windrose_stats::StatMode::freq;
    if (rb_hours->isChecked()) return windrose_stats::StatMode::hours;
    return windrose_stats::StatMode::both;
}

double WindroseTab::speed_step() const {
    // The box is editable: a number typed over the chosen item is the step.
    const int i = step->currentIndex();
    const QString typed = step->currentText();
    // Typing need not move the current index, so the text is compared too: "2.5" typed over
    // another item goes to parse_step instead of returning that item's stored value.
    if (i >= 0 && typed == step->itemText(i)) return step->itemData(i).toDouble();
    return windrose_period::parse_step(typed);
}

windrose_chart::RoseParameters WindroseTab::current_parameters() const {
    return {.sector_count = n_sec->currentData().toInt(),
            .speed_step = speed_step(),
            .calm_threshold = calm->value(),
            .bin_mode = keyed_combo::current(*bm, windrose::BinMode::centered),
            .legend_key = windrose_period::legend_key(keyed_combo::current(*leg, windrose_chart::LegendPlace::top_left)),
            .cmap_name = cmap->currentText()};
}

void WindroseTab::draw() {
    // A copy of the owner: a load while events are processed cannot free the data under us.
    const std::shared_ptr<const EPWData> data = main.epw;
    // Before a file is loaded there is nothing to draw; the canvas and last_ stay as they are.
    if (!data) return;
    if (current_preset().kind == windrose_chart::Preset::Kind::grid) {
        draw_grid(*data);
    } else {
        draw_rose(data);
    }
}

// Paints the twelve months with the current parameters. The speed-limit boxes and the day range
// are not read on this path.
void WindroseTab::draw_grid(const EPWData& data) {
    const windrose_chart::RoseParameters p = current_parameters();
    // The grid shows every valid record of the year.
    const QualityMask quality = data_quality::analysis_quality(data, u"windrose"_s);
    lbl_data_range->setText(
        windrose_period::speed_range_text(column_at(data, u"wind_speed", quality.valid), p.calm_threshold));
    windrose_chart::draw_monthly_grid(figure(), data, p, show_calm(), windrose_chart::GridVariant::Screen);
    // The pointer and anchor described the previous rose's legend. With null here, legend_released
    // returns at once and the remembered placement in legend_state_ survives for the next single
    // rose.
    legend_ = nullptr;
    legend_drawn_anchor_.reset();
    canvas->canvas->draw();
    set_readout(u" 12 个月风玫瑰（统一色标，可导出 PNG/PDF）"_s);
    // Without a kept rose hover() returns early, which leaves the grid's readout standing. The
    // reset precedes drawn() so that its receivers do not find the previous rose.
    last_.reset();
    Q_EMIT drawn();
}

// Ends in one of three ways: an empty plot with last_ cleared, a refusal that changes neither
// chart nor last_ and emits nothing, or a new rose that replaces both.
void WindroseTab::draw_rose(const std::shared_ptr<const EPWData>& data) {
    if (doy_.size() != std::size_t(data->n_rows)) doy_ = windrose_period::day_numbers(*data);
    const QualityMask quality = data_quality::analysis_quality(*data, u"windrose"_s);
    const QString title = preset->currentText();
    const BoolMask period = windrose_period::selection_mask(*data, doy_, current_preset(), ds->value(), de->value());
    // `period` stays separate because empty_reason and the provenance need to tell records outside
    // the period from records that failed the quality mask.
    const BoolMask selected = period && quality.valid;
    if (selected.count() == 0) {
        last_.reset();
        lbl_data_range->setText(u"数据实际范围: —"_s);
        empty_figure::draw(figure(), empty_reason(period, ds->value(), de->value()), windrose_chart::POLAR_POS);
        legend_ = nullptr;
        legend_drawn_anchor_.reset();
        canvas->canvas->draw();
        set_readout(u" 所选时间段无有效风向/风速数据"_s);
        Q_EMIT drawn();
        return;
    }
    const windrose_chart::RoseParameters p = current_parameters();
    const auto lo = windrose_period::parse_limit(spd_lo->text());
    const auto hi = windrose_period::parse_limit(spd_hi->text());
    // An empty outer optional is unreadable text; a blank box passes and hands an empty limit to
    // the computation. The message replaces the busy text, so hide_busy, which swaps out only that
    // text, leaves it visible.
    if (!lo || !hi) {
        set_readout(u" 风速范围必须输入数字，或留空使用自动范围"_s);
        return;
    }
    const Eigen::ArrayXd dirs = column_at(*data, u"wind_dir", selected);
    const Eigen::ArrayXd speeds = column_at(*data, u"wind_speed", selected);

    lbl_data_range->setText(windrose_period::speed_range_text(speeds, p.calm_threshold));

    // The engine lets a NaN step through its "≤ 0" test; refuse it here with the same words.
    if (!(std::isfinite(p.speed_step) && p.speed_step > 0.0)) {
        set_readout(u"扇区数和风速步长必须大于 0"_s);
        return;
    }
    WindroseResult rose;
    try {
        rose = windrose_chart::compute_windrose(dirs, speeds, p, *lo, *hi);
    } catch (const ValueError& e) {
        // Far limits or a tiny step ask for too many bins: keep chart and kept rose.
        set_readout(e.message());
        return;
    }

    // Clearing discards the old chart, so every check that may refuse the input has to come before
    // this point.
    plot::Figure& fig = figure();
    fig.clear();
    plot::PolarAxes* axes = fig.add_polar_axes(windrose_chart::POLAR_POS);
    legend_ = windrose::draw_windrose_polar(fig, *axes, rose.frequency, rose.edges, p.sector_count, p.bin_mode,
                                            {.cmap_name = p.cmap_name, .legend_key = p.legend_key, .legend_at = legend_state_});
    // Remembers where the legend was drawn, so that legend_released can tell a drag from a mere
    // click. Only a changed anchor is stored in legend_state_, which the next drawing passes back
    // as legend_at.
    legend_drawn_anchor_ = legend_ ? legend_->options().bbox_to_anchor : std::nullopt;
    if (legend_) canvas->canvas->set_draggable(legend_);
    windrose::add_rose_titles(*axes, title, show_calm() ? std::optional(rose.calm) : std::nullopt);
    canvas->canvas->draw();

    // `valid` is the mask for all records, not `selected`; build_provenance combines it with the
    // period itself to count the excluded hours.
    const windrose_stats::ProvenanceInputs inputs{.input_sha256 = result_cache::working_digest(data),
                                                  .parameters = p,
                                                  .period = period,
                                                  .valid = quality.valid,
                                                  .quality_method = quality.method_id,
                                                  .quality_version = quality.algorithm_version};
    // Must run before the rose is moved into last_, as it reads the edges, frequencies and calm
    // share.
    nlohmann::json provenance = windrose_stats::build_provenance(rose, inputs);
    last_ = KeptRose{.rose = std::move(rose),
                     .sector_count = p.sector_count,
                     .bin_mode = p.bin_mode,
                     .hours = std::int64_t(selected.count()),
                     .title = title,
                     .provenance = std::move(provenance)};
    // Emitted last, so that receivers calling kept_rose() get the rose now on the canvas.
    Q_EMIT drawn();
}

}  // namespace tavoline
