// Redraw scheduling, the busy indication, the preset handler, the hover readout and the
// legend memory of the wind-rose page.
#include "tabs/windrose/windrose_tab.h"

#include "tabs/windrose/windrose_stats.h"
#include "ui/figure_canvas.h"
#include "ui/guard.h"
#include "ui/mpl_canvas.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

const QString kHint = u" 鼠标移到扇区上查看该扇区的频率和小时数"_s;
const QString kBusyReadout = u" ◔ 正在处理数据，请稍候…"_s;

}  // namespace

void WindroseTab::set_readout(const QString& text) { hover_label->setText(text); }

void WindroseTab::schedule_draw() {
    show_busy();
    draw_timer_->start();
}

void WindroseTab::show_busy() {
    btn_draw->setEnabled(false);
    btn_draw->setText(u"◔ 正在计算…"_s);
    set_readout(kBusyReadout);
    if (QStatusBar* bar = main.statusBar()) busy_status_.show(*bar, u"风玫瑰图：正在计算 %1 …"_s.arg(preset->currentText()));
    if (!busy_cursor_active_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busy_cursor_active_ = true;
    }
}

void WindroseTab::hide_busy() {
    btn_draw->setEnabled(true);
    btn_draw->setText(u"生成 / 刷新 (自动)"_s);
    if (QStatusBar* bar = main.statusBar()) busy_status_.end(*bar);
    if (busy_cursor_active_) {
        QApplication::restoreOverrideCursor();
        busy_cursor_active_ = false;
    }
    if (hover_label->text() == kBusyReadout) set_readout(kHint);
}

void WindroseTab::draw_guarded() {
    draw_timer_->stop();  // this drawing covers a pending one
    show_busy();
    // Paint the busy state, but take no input: a load now would change the data mid-draw.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    guard::guarded(this, [this] { draw(); });
    hide_busy();
}

void WindroseTab::draw_pending() {
    if (draw_timer_->isActive()) draw_guarded();
}

void WindroseTab::preset_changed() {
    const windrose_chart::Preset chosen = current_preset();
    const bool custom = chosen.kind == windrose_chart::Preset::Kind::custom;
    ds->setEnabled(custom);
    de->setEnabled(custom);
    if (const auto range = windrose_chart::preset_range(chosen)) {
        ds->setValue(range->first);
        de->setValue(range->second);
    }
    schedule_draw();
}

void WindroseTab::hover(const ChartMouseEvent& event) {
    if (!last_) return;
    if (!event.inaxes || !event.data) {
        set_readout(kHint);
        return;
    }
    if (!event.inaxes->is_polar()) return;
    const double bearing = std::fmod(event.data->x() * 180.0 / std::numbers::pi + 360.0, 360.0);
    set_readout(windrose_stats::hover_text(bearing, last_->rose.frequency, last_->sector_count, last_->bin_mode,
                                           last_->rose.calm, double(last_->hours)));
}

void WindroseTab::legend_released() {
    // The canvas re-anchors a legend only when the press was on it, so clicks elsewhere on the
    // chart leave the combo in charge.
    if (!legend_ || !canvas->canvas->is_draggable(legend_)) return;
    const plot::LegendOptions& o = legend_->options();
    if (!o.bbox_to_anchor || o.bbox_to_anchor == legend_drawn_anchor_) return;
    legend_state_ = windrose::LegendPlacement{o.loc, *o.bbox_to_anchor};
    legend_drawn_anchor_ = o.bbox_to_anchor;
}

}  // namespace tavoline
