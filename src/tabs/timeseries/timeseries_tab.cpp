/*
 * Builds the controls of the time-series page, turns their signals into redraws, and saves and
 * restores the analysis period. Plain value changes go straight to draw(). The category and chart
 * combos first pass through apply_mode(), which decides the visible rows, and period changes pass
 * through _on_period_committed(), which also marks the project dirty. The period is not stored in
 * a member: _analysis_period() reads it from the day selector, the hour slider and the
 * cross-midnight box at each use, so those three must agree before a summary or drawing is made.
 */
#include "tabs/timeseries/timeseries_tab.h"

#include "core/errors.h"
#include "core/time_model.h"
#include "tabs/timeseries/timeseries_filters.h"
#include "tabs/timeseries/timeseries_shared.h"
#include "ui/analysis_period_widgets.h"
#include "ui/figure_canvas.h"
#include "ui/guard.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tavoline {
namespace {

namespace pb = page_builder;
namespace ts = timeseries_shared;
namespace tfil = timeseries_filters;
namespace tch = timeseries_charts;
using pb::named;
using tch::ChartMode;

// Each item shows its label and carries the field identifier as item data, which _var_name() and
// draw() read back. An unknown current_field makes findData() return -1, which leaves the box with
// no selection.
QComboBox* variable_combo(const QString& name, const char* current_field, QWidget* parent) {
    auto* box = pb::control<QComboBox>(name, parent);
    for (const auto& [field, label] : ts::VAR_LABELS) box->addItem(QString::fromUtf16(label), QString::fromLatin1(field));
    box->setCurrentIndex(box->findData(QString::fromLatin1(current_field)));
    return box;
}

// The threshold and range boxes: one decimal.
QDoubleSpinBox* number(const QString& name, double lo, double hi, double step, double value, QWidget* parent) {
    return pb::double_spin(name, {.minimum = lo, .maximum = hi, .value = value, .step = step, .decimals = 1}, parent);
}

// The modes of the category at `index` in the category list.
void list_modes(QComboBox& box, qsizetype index) {
    // The index must name an existing group; the -1 that a combo box reports without a current
    // item does not qualify.
    for (ChartMode m : ts::MODE_GROUPS().at(index).modes) keyed_combo::add(box, m, tch::mode_label(m));
}

// A hint over a form of parameters. The wrapped hint stays out of the form: a form layout
// with a wrapped row and rows shown and hidden later reports too small a height for its
// width, and a column laid out by it squeezes its groups to nothing.
QGroupBox* hinted_group(const QString& name, const QString& hint, QFormLayout* form, QWidget* parent) {
    // The form may still be empty here: callers add its rows afterwards, because the row widgets
    // take the returned group as their parent.
    auto* box = named<QGroupBox>(name, parent);
    auto* label = new QLabel(hint, box);
    label->setWordWrap(true);
    auto* rows = new QVBoxLayout(box);
    rows->addWidget(label);
    rows->addLayout(form);
    return box;
}

}  // namespace

// Creates the controls with their starting values and connects them afterwards, so that setting up
// a value cannot start a draw() while later members are still null. Nothing is drawn here; the
// last step only brings the visible rows in line with the starting mode.
TimeseriesTab::TimeseriesTab(PageHost& main) : TabPage(main) {
    // Sized to the viewport and grown by the scroll area whenever a mode shows more controls;
    // a column that kept its first height would squeeze the groups a later mode shows.
    QScrollArea* scroll = pb::control_scroll(QStringLiteral("ts_controls"), this, 304);
    QWidget* column = scroll->widget();
    column->setFixedWidth(288);
    auto* controls = new QVBoxLayout(column);
    controls->setContentsMargins(4, 4, 4, 4);

    auto* g_var = named<QGroupBox>(QStringLiteral("g_var"), QStringLiteral("变量"), column);
    var = variable_combo(QStringLiteral("var"), "drybulb", g_var);
    (new QVBoxLayout(g_var))->addWidget(var);
    controls->addWidget(g_var);

    auto* g_mode = named<QGroupBox>(QStringLiteral("g_mode"), QStringLiteral("图表类型"), column);
    // The two labelled choices in a form; the rows that modes show and hide in a plain column
    // (see hinted_group).
    auto* mode_rows = new QVBoxLayout(g_mode);
    auto* form = new QFormLayout();
    cat = pb::control<QComboBox>(QStringLiteral("cat"), g_mode);
    // count() is evaluated before the item goes in, so the first category gets 0 and the second 1:
    // the same number as the index that _on_cat() hands to list_modes().
    for (const auto& g : ts::MODE_GROUPS()) cat->addItem(g.category, cat->count());  // keyed by its place
    mode = pb::control<QComboBox>(QStringLiteral("mode"), g_mode);
    // Group 0 matches the category box, which selects its first item by itself when that item is
    // added.
    list_modes(*mode, 0);
    mode_hint = named<QLabel>(QStringLiteral("mode_hint"), QString(), g_mode);
    mode_hint->setWordWrap(true);
    // The label and the three boxes share one container, so apply_mode() can show or hide the row
    // with a single call.
    stat_row_w = named<QWidget>(QStringLiteral("stat_row_w"), g_mode);
    auto* stat_row = new QHBoxLayout(stat_row_w);
    stat_row->setContentsMargins(0, 0, 0, 0);
    stat_row->addWidget(new QLabel(QStringLiteral("显示:"), stat_row_w));
    chk_mean = pb::check(QStringLiteral("chk_mean"), QStringLiteral("平均"), true, stat_row_w);
    chk_max = pb::check(QStringLiteral("chk_max"), QStringLiteral("最大"), true, stat_row_w);
    chk_min = pb::check(QStringLiteral("chk_min"), QStringLiteral("最小"), true, stat_row_w);
    for (QCheckBox* box : {chk_mean, chk_max, chk_min}) stat_row->addWidget(box);

    // Creates g_time, which is added to the mode rows below, and chk_cross_midnight, which is
    // connected below, so it has to run before both.
    build_time_group(g_mode);

    auto* thr_form = new QFormLayout();
    thr_box = hinted_group(QStringLiteral("thr_box"), QStringLiteral("统计并高亮满足条件的时段与小时数"), thr_form, g_mode);
    thr_cond = pb::control<QComboBox>(QStringLiteral("thr_cond"), thr_box);
    keyed_combo::fill(*thr_cond, tch::THRESHOLD_CONDITIONS);
    thr_lo = number(QStringLiteral("thr_lo"), -999, 99999, 1, 25, thr_box);
    thr_hi = number(QStringLiteral("thr_hi"), -999, 99999, 1, 30, thr_box);
    thr_hi_lbl = named<QLabel>(QStringLiteral("thr_hi_lbl"), QStringLiteral("~"), thr_box);
    thr_form->addRow(thr_cond);
    thr_form->addRow(QStringLiteral("阈值:"), thr_lo);
    thr_form->addRow(thr_hi_lbl, thr_hi);
    chk_mark = pb::check(QStringLiteral("chk_mark"), QStringLiteral("标注最大/最小值"), true, g_mode);

    auto* rng_form = new QFormLayout();
    rng_box = hinted_group(QStringLiteral("rng_box"), QStringLiteral("按步长把数值分段，统计每段出现的小时数"), rng_form, g_mode);
    rng_lo = number(QStringLiteral("rng_lo"), -999, 99999, 1, -10, rng_box);
    rng_hi = number(QStringLiteral("rng_hi"), -999, 99999, 1, 40, rng_box);
    // The minimum of 0.1 is also the smallest non-zero number that one decimal can show, so the
    // box cannot yield a zero or negative step.
    rng_step = number(QStringLiteral("rng_step"), 0.1, 1000, 0.5, 1.0, rng_box);
    rng_form->addRow(QStringLiteral("下限:"), rng_lo);
    rng_form->addRow(QStringLiteral("上限:"), rng_hi);
    rng_form->addRow(QStringLiteral("步长:"), rng_step);

    pdf_box = named<QWidget>(QStringLiteral("pdf_box"), g_mode);
    auto* pdf_row = new QHBoxLayout(pdf_box);
    pdf_row->setContentsMargins(0, 0, 0, 0);
    pdf_row->addWidget(new QLabel(QStringLiteral("分组数:"), pdf_box));
    pdf_bins = pb::spin(QStringLiteral("pdf_bins"), {.minimum = 10, .maximum = 200, .value = 50, .step = 10}, pdf_box);
    pdf_bins->setToolTip(QStringLiteral("PDF 直方分组数：越大曲线越细，越小越平滑"));
    pdf_row->addWidget(pdf_bins, 1);

    var2_row = named<QWidget>(QStringLiteral("var2_row"), g_mode);
    auto* var2_layout = new QHBoxLayout(var2_row);
    var2_layout->setContentsMargins(0, 0, 0, 0);
    var2_layout->addWidget(new QLabel(QStringLiteral("Y 轴:"), var2_row));
    var2 = variable_combo(QStringLiteral("var2"), "glob_horiz_rad", var2_row);
    var2_layout->addWidget(var2, 1);

    form->addRow(QStringLiteral("类别:"), cat);
    form->addRow(QStringLiteral("图表:"), mode);
    mode_rows->addLayout(form);
    // The order of this list is the order on screen. The element type is spelled out because the
    // members have different pointer types, from which no common type would be deduced. Rows that
    // are hidden take no space in the column.
    for (QWidget* row : std::initializer_list<QWidget*>{mode_hint, stat_row_w, g_time, thr_box, chk_mark, rng_box, pdf_box, var2_row})
        mode_rows->addWidget(row);
    controls->addWidget(g_mode);

    btn_draw = pb::button(QStringLiteral("btn_draw"), QStringLiteral("绘制 / 刷新"), column);
    btn_export = pb::button(QStringLiteral("btn_export"), QStringLiteral("导出图片 (PNG/PDF)"), column);
    btn_stats = pb::button(QStringLiteral("btn_stats"), QStringLiteral("统计表格"), column);
    for (QPushButton* b : {btn_draw, btn_export, btn_stats}) controls->addWidget(b);
    // The stretch takes the spare height, so the groups stay at the top when a mode shows few
    // rows.
    controls->addStretch(1);

    canvas = new MplCanvas(this, 100.0, false);
    canvas->setObjectName(QStringLiteral("canvas"));
    auto* root = new QHBoxLayout(this);
    root->addWidget(scroll);
    root->addWidget(canvas, 1);

    // One slot serves all the plain inputs. It ignores the new value a signal carries, since
    // draw() reads every widget afresh.
    const auto redraw = guard::guarded_slot(this, [this] { draw(); });
    connect(var, &QComboBox::currentIndexChanged, this, redraw);
    connect(var2, &QComboBox::currentIndexChanged, this, redraw);
    connect(cat, &QComboBox::currentIndexChanged, this, guard::guarded_slot(this, [this] { _on_cat(); }));
    connect(mode, &QComboBox::currentIndexChanged, this, guard::guarded_slot(this, [this] { _on_mode(); }));
    connect(thr_cond, &QComboBox::currentIndexChanged, this, guard::guarded_slot(this, [this] {
                // Hiding the row removes the "~" label together with the box. It is done before
                // draw() so that the form already fits the condition being drawn.
                thr_rows_->setRowVisible(thr_hi, keyed_combo::current(*thr_cond, tch::ThresholdCondition::above) ==
                                                     tch::ThresholdCondition::between);
                draw();
            }));
    for (QCheckBox* box : {chk_mean, chk_max, chk_min, chk_mark}) connect(box, &QCheckBox::toggled, this, redraw);
    for (QDoubleSpinBox* box : {thr_lo, thr_hi, rng_lo, rng_hi, rng_step})
        connect(box, &QDoubleSpinBox::valueChanged, this, redraw);
    connect(pdf_bins, &QSpinBox::valueChanged, this, redraw);
    connect(btn_draw, &QPushButton::clicked, this, redraw);
    connect(btn_export, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { export_img(); }));
    connect(btn_stats, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { show_stats(); }));
    connect(chk_cross_midnight, &QCheckBox::toggled, this,
            guard::guarded_slot(this, [this](bool on) { _on_cross_midnight(on); }));
    connect(canvas->canvas, &FigureCanvas::motion, this,
            [this](const ChartMouseEvent& e) { guard::guarded(this, [&] { _on_hover(e); }); });

    thr_rows_ = thr_form;
    // The handler above runs only when the condition changes, so the row's starting state has to
    // be set by hand.
    thr_rows_->setRowVisible(thr_hi, false);
    apply_mode(_mode());
}

TimeseriesTab::~TimeseriesTab() = default;

// Builds the period group: the day selector, the hour slider with its cross-midnight switch, the
// reset button and the two texts. The switch is only created here; the constructor connects it.
void TimeseriesTab::build_time_group(QWidget* parent) {
    g_time = named<QGroupBox>(QStringLiteral("g_time"), QStringLiteral("分析时段"), parent);
    auto* box = new QVBoxLayout(g_time);
    // The group's own padding is margin enough: the month list and a week of day buttons need
    // the rest of the column's width.
    box->setContentsMargins(2, 4, 2, 4);
    auto* tip = new QLabel(QStringLiteral("点击选择 · 按住 Ctrl 可跨月份、跨日期追加或取消"), g_time);
    tip->setWordWrap(true);
    box->addWidget(tip);
    // The selector reports through this callback rather than through a signal, and ends in the
    // same handler as a committed hour range.
    ts_sel = new MonthDaySelector(guard::guarded_slot(this, [this] { _on_period_committed(); }), g_time);
    ts_sel->setObjectName(QStringLiteral("ts_sel"));
    box->addWidget(ts_sel);
    auto* line = new QFrame(g_time);
    line->setFrameShape(QFrame::HLine);
    box->addWidget(line);
    auto* head = new QHBoxLayout();
    head->addWidget(new QLabel(QStringLiteral("每日时段"), g_time));
    head->addStretch(1);
    chk_cross_midnight = pb::check(QStringLiteral("chk_cross_midnight"), QStringLiteral("跨午夜"), false, g_time);
    chk_cross_midnight->setToolTip(QStringLiteral("例如22:00至次日06:00"));
    head->addWidget(chk_cross_midnight);
    box->addLayout(head);
    hour_slider = new DailyHourRangeSlider(g_time);
    hour_slider->setObjectName(QStringLiteral("hour_slider"));
    box->addWidget(hour_slider);
    auto* row = new QHBoxLayout();
    btn_all_hours = pb::button(QStringLiteral("btn_all_hours"), QStringLiteral("恢复全天"), g_time);
    btn_all_hours->setFixedSize(88, 28);
    // _on_hour_preview() rewrites this text only when the range changes, so the label starts with
    // the wording for a full day.
    lbl_hour = named<QLabel>(QStringLiteral("lbl_hour"), QStringLiteral("全天 · 每天24小时"), g_time);
    // "22:00–06:00 · 跨午夜 · 每天8小时" is wider than the room beside the button.
    lbl_hour->setWordWrap(true);
    row->addWidget(btn_all_hours);
    row->addStretch(1);
    // The range with its notes takes the group's whole width.
    box->addWidget(lbl_hour);
    box->addLayout(row);
    lbl_period_summary = named<QLabel>(QStringLiteral("lbl_period_summary"), QStringLiteral("全年 · 全天"), g_time);
    lbl_period_summary->setWordWrap(true);
    box->addWidget(lbl_period_summary);

    // A changed range updates the texts alone, while a committed one also marks the project dirty
    // and redraws. Joining the two would run a full drawing for every preview.
    connect(hour_slider, &DailyHourRangeSlider::rangeChanged, this,
            guard::guarded_slot(this, [this](int s, int e) { _on_hour_preview(s, e); }));
    connect(hour_slider, &DailyHourRangeSlider::rangeCommitted, this,
            guard::guarded_slot(this, [this] { _on_period_committed(); }));
    connect(btn_all_hours, &QPushButton::clicked, this, guard::guarded_slot(this, [this] { _reset_hours(); }));
}

QString TimeseriesTab::_var_name() const { return var->currentData().toString(); }

// The slider gives its two handles as low and high, and crossing midnight swaps their roles.
// Handles at 6 and 22 mean 06:00 to 22:00, 16 hours, with the box off; with it on, the start is 22
// and the end 6, which makes 8 hours over midnight.
AnalysisPeriod TimeseriesTab::_analysis_period() const {
    const auto [low, high] = hour_slider->values();
    const bool cross = chk_cross_midnight->isChecked();
    return AnalysisPeriod(ts_sel->selection(), cross ? high : low, cross ? low : high, cross);
}

void TimeseriesTab::_update_period_summary() {
    try {
        // This also runs before a file is open, so the dataset pointer passed on may be null.
        lbl_period_summary->setText(
            tfil::period_summary(ts_sel->selection(), _analysis_period(), main.epw.get(), _var_name()));
    } catch (const ValueError&) {
        // A period the core refuses keeps the previous summary.
    }
}

// The mode list is rebuilt for the new category. Unblocked, clear() and the first added item would
// each change the current index and run _on_mode(), with a drawing each time. The blocker ends
// with the inner braces, and one apply_mode() and one draw() follow for the first mode of the new
// list.
void TimeseriesTab::_on_cat() {
    {
        const QSignalBlocker quiet(mode);
        mode->clear();
        list_modes(*mode, cat->currentIndex());
    }
    apply_mode(_mode());
    draw();
}

void TimeseriesTab::_on_mode() {
    apply_mode(_mode());
    draw();
}

ChartMode TimeseriesTab::_mode() const { return keyed_combo::current(*mode, ChartMode::hourly); }

// The time group is not touched, so it stays visible in every mode. The hint uses the day count of
// the last drawing, which starts at 365; draw() writes the hint again once it has counted the days
// of the new selection.
void TimeseriesTab::apply_mode(ChartMode m) {
    thr_box->setVisible(m == ChartMode::threshold_test);
    chk_mark->setVisible(m == ChartMode::hourly);
    rng_box->setVisible(m == ChartMode::range_test);
    pdf_box->setVisible(m == ChartMode::pdf_cdf);
    var2_row->setVisible(m == ChartMode::scatter);
    stat_row_w->setVisible(m == ChartMode::monthly || m == ChartMode::weekly || m == ChartMode::daily);
    mode_hint->setText(ts::mode_hint(m, _days_shown));
}

// Changes only the texts; the chart and the project's dirty mark wait for _on_period_committed().
void TimeseriesTab::_on_hour_preview(int start, int end) {
    lbl_hour->setText(tfil::hour_label(start, end, hour_slider->crossMidnight()));
    _update_period_summary();
}

void TimeseriesTab::_on_period_committed() {
    // draw() refreshes the summary too, but returns first when no data is loaded. This call keeps
    // the text current in that case.
    _update_period_summary();
    main.mark_project_dirty();
    draw();
}

void TimeseriesTab::_on_cross_midnight(bool on) {
    // With the handles at 0 and 24, the swapped range would run from 24 to 0 and hold no hours.
    // Moving them to 6 and 22 first gives 22:00 to 06:00. Other handle positions are kept, and
    // switching the box off leaves them where they are.
    if (on && hour_slider->values() == std::pair(0, 24)) hour_slider->setValues(6, 22);
    hour_slider->setCrossMidnight(on);
    _on_period_committed();
}

void TimeseriesTab::_reset_hours() {
    {
        // A toggled signal would run _on_cross_midnight(), which commits and draws while the
        // handles still hold the old range. With it blocked, the slider's own flag must be cleared
        // by hand, and a single commit follows at the end.
        const QSignalBlocker quiet(chk_cross_midnight);
        chk_cross_midnight->setChecked(false);
    }
    hour_slider->setCrossMidnight(false);
    hour_slider->setValues(0, 24);
    _on_period_committed();
}

void TimeseriesTab::on_data_changed() {
    if (postpone_data_refresh()) return;
    if (!main.epw) return;
    // The selector learns the dataset's year before the summary and the chart read the selection
    // from it.
    ts_sel->set_weekday_year(time_model::single_year(main.epw->time_columns()));
    _update_period_summary();
    draw();
}

// The third entry of "mode" ties it to "cat": the mode box lists only the modes of the current
// category, so a saved mode can be found only once its category is set. The days and hours are not
// listed, as project_state() carries them.
SimpleControls TimeseriesTab::simple_controls() const {
    return {{QStringLiteral("var"), var},
            {QStringLiteral("cat"), cat},
            {QStringLiteral("mode"), mode, QStringLiteral("cat")},
            {QStringLiteral("chk_mean"), chk_mean},
            {QStringLiteral("chk_max"), chk_max},
            {QStringLiteral("chk_min"), chk_min},
            {QStringLiteral("chk_cross_midnight"), chk_cross_midnight},
            {QStringLiteral("thr_cond"), thr_cond},
            {QStringLiteral("thr_lo"), thr_lo},
            {QStringLiteral("thr_hi"), thr_hi},
            {QStringLiteral("chk_mark"), chk_mark},
            {QStringLiteral("rng_lo"), rng_lo},
            {QStringLiteral("rng_hi"), rng_hi},
            {QStringLiteral("rng_step"), rng_step},
            {QStringLiteral("pdf_bins"), pdf_bins},
            {QStringLiteral("var2"), var2}};
}

nlohmann::ordered_json TimeseriesTab::project_state() const {
    return tfil::project_section(_analysis_period(), ts_sel->_cur_month);
}

// Works from the saved state to a period, and from the period to the widgets. Anything but an
// object is ignored and leaves the page as it was.
void TimeseriesTab::restore_project_state(const nlohmann::ordered_json& state) {
    if (!state.is_object()) return;
    const auto it = state.find("analysis_period");
    AnalysisPeriod period;
    try {
        // A missing entry is read as an empty object, with the current day selection passed as the
        // second argument.
        period = AnalysisPeriod::from_state(it == state.end() ? nlohmann::ordered_json::object() : *it, ts_sel->selection());
    } catch (const TavolineError& e) {
        // A damaged section must not stop the rest of the project from loading.
        period = AnalysisPeriod(ts_sel->selection());
        if (QStatusBar* bar = main.statusBar())
            bar->showMessage(QStringLiteral("时序统计时段无法恢复，已改为全天：%1").arg(e.message()), 8000);
    }
    int month = 1;
    // Whole and fractional numbers are both accepted and cut to a month: 4.7 gives 4, 0 gives 1
    // and 13 gives 12. Any other type keeps January.
    if (const auto cm = state.find("current_month"); cm != state.end() && cm->is_number())
        month = std::clamp(int(cm->get<double>()), 1, 12);
    ts_sel->set_selection(period.selected_days(), month, false);
    {
        // Without the blocker, the toggled handler could move the handles, mark the project dirty
        // and draw before the saved hours are in place.
        const QSignalBlocker quiet(chk_cross_midnight);
        chk_cross_midnight->setChecked(period.cross_midnight());
    }
    {
        const QSignalBlocker quiet(hour_slider);
        hour_slider->setCrossMidnight(period.cross_midnight());
        // The reverse of the swap in _analysis_period(): a period from 22 to 6 puts the handles at
        // 6 and 22, so reading the widgets back gives the same period.
        if (period.cross_midnight()) hour_slider->setValues(period.end_hour(), period.start_hour());
        else hour_slider->setValues(period.start_hour(), period.end_hour());
    }
    // The slider was silenced, so _on_hour_preview() is not relied on and the label is set here.
    lbl_hour->setText(tfil::hour_label(period.start_hour(), period.end_hour(), period.cross_midnight()));
    // _on_period_committed() is not used, since it would mark a project that was only loaded as
    // changed.
    _update_period_summary();
    if (main.epw) draw();
}

}  // namespace tavoline
