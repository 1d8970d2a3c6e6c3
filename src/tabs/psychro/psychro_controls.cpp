// PsychroTab: construction of the control column and the chart column, their wiring, the
// visibility rules and the theme.

#include "tabs/psychro/psychro_tab.h"

#include "charts/psychro_chart.h"
#include "tabs/psychro/elided_label.h"
#include "ui/figure_canvas.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"
#include "ui/nav_toolbar.h"
#include "ui/page_builder.h"

#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tavoline {
namespace {

namespace pb = page_builder;

// A view onto the shared colour text, not a copy; it fills the %1 of the small-print style sheets
// in _build_controls.
const QLatin1String MUTED{pb::colours::MUTED_TEXT};

// Word wrap lets long Chinese notes fold inside the narrow control column instead of forcing it
// wider. An empty style leaves the label unstyled until someone sets one, as happens with
// pressure_warning.
QLabel* note(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// Lays out captions and controls in a line on `row`, which the controls were made under.
QWidget* row_of(QWidget* row, const std::vector<std::pair<QString, QWidget*>>& parts,
                const std::vector<int>& stretches = {}) {
    // Constructing the layout on `row` installs it there, so `row` must not already have a layout.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // An empty caption adds no label, so the control starts at the left edge of the row.
        if (!parts[i].first.isEmpty()) layout->addWidget(new QLabel(parts[i].first, row));
        // Stretches are matched to controls by position and a missing entry counts as 0; captions
        // get no stretch. With {1, 1} for month and day the two boxes share the spare width
        // equally, and with {1} a single box takes what its caption leaves.
        layout->addWidget(parts[i].second, i < stretches.size() ? stretches[i] : 0);
    }
    return row;
}

constexpr char TRANSPARENT[] = "background: transparent; border: none;";

// The first month and day, then the last month and day, in the order _apply_date_preset takes
// them.
struct Preset {
    const char16_t* text;
    int m0, d0, m1, d1;
};
// The dates are set in the leap year 2000, which is what makes 29 February a valid end for the
// winter entry. That entry runs across the turn of the year, 12-01 to 02-29, so its start date
// lies after its end date; code that reads the range must not assume start <= end.
constexpr Preset PRESETS[] = {{u"全年", 1, 1, 12, 31},
                              {u"春季", 3, 1, 5, 31},
                              {u"夏季", 6, 1, 8, 31},
                              {u"秋季", 9, 1, 11, 30},
                              {u"冬季", 12, 1, 2, 29}};

}  // namespace

// Built on the first call and shared from then on, so the returned reference stays valid for
// callers. The order here is the order of the entries in scatter_color, and the first one is what
// that box shows at the start.
const std::vector<std::pair<QString, QString>>& PsychroTab::color_map() {
    static const std::vector<std::pair<QString, QString>> map{
        {QStringLiteral("Tavoline 深青绿"), QString::fromLatin1(psychro_chart::C_PTS)},
        {QStringLiteral("亮蓝"), QStringLiteral("#1f8ef1")},
        {QStringLiteral("深蓝"), QStringLiteral("#0d47a1")},
        {QStringLiteral("橙红"), QStringLiteral("#e64a19")},
        {QStringLiteral("翠绿"), QStringLiteral("#00897b")},
        {QStringLiteral("紫"), QStringLiteral("#6a1b9a")},
        {QStringLiteral("玫红"), QStringLiteral("#c2185b")},
        {QStringLiteral("黑"), QStringLiteral("#212121")},
    };
    return map;
}

// Pairs each box with the same text that _build_controls passes to pb::check as its name. The
// pointers are read at the time of the call, so it is only useful after _build_controls has run.
// chk_cons is not part of the list, so code that walks it leaves the constraint switch alone.
std::vector<std::pair<QString, QCheckBox*>> PsychroTab::section_checks() const {
    return {{QStringLiteral("chk_snap"), chk_snap},
            {QStringLiteral("chk_snap_only"), chk_snap_only},
            {QStringLiteral("chk_rh_lines"), chk_rh_lines},
            {QStringLiteral("chk_h_lines"), chk_h_lines},
            {QStringLiteral("chk_wb_lines"), chk_wb_lines},
            {QStringLiteral("chk_v_lines"), chk_v_lines},
            {QStringLiteral("chk_line_labels"), chk_line_labels},
            {QStringLiteral("chk_legend"), chk_legend},
            {QStringLiteral("chk_fit"), chk_fit},
            {QStringLiteral("chk_pmv"), chk_pmv},
            {QStringLiteral("chk_ashrae"), chk_ashrae},
            {QStringLiteral("chk_givoni"), chk_givoni}};
}

// The counterpart of section_checks for combo boxes, with the same need for _build_controls to
// have run. The month, day and hour boxes of the date group are left out, so a caller does not get
// the date selection from here.
std::vector<std::pair<QString, QComboBox*>> PsychroTab::section_combos() const {
    return {{QStringLiteral("map_var"), map_var},           {QStringLiteral("scatter_color"), scatter_color},
            {QStringLiteral("point_size"), point_size},     {QStringLiteral("freq_metric"), freq_metric},
            {QStringLiteral("freq_bins"), freq_bins},       {QStringLiteral("pressure_mode"), pressure_mode},
            {QStringLiteral("export_quality"), export_quality}};
}

// Creates the widgets, their start values and their order in the column. Apart from the preset
// buttons nothing is connected here: the start values are set while no slot listens, so building
// the column neither writes the basis nor schedules a draw. _wire_controls does the connecting
// afterwards.
void PsychroTab::_build_controls() {
    control_scroll = pb::control_scroll(QStringLiteral("control_scroll"), this, 336);
    QWidget* column = control_scroll->widget();
    // A fixed width makes the wrapped notes fold at a known place, and it is the space that the
    // rows of combo boxes below have to fit into.
    column->setFixedWidth(320);
    auto* controls = new QVBoxLayout(column);
    controls->setContentsMargins(4, 4, 4, 4);

    // --- 日期范围
    auto* date_group = pb::named<QGroupBox>(QStringLiteral("g_date"), QStringLiteral("日期范围"), column);
    g_date = date_group;
    auto* date_layout = new QVBoxLayout(date_group);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Exclusive means that choosing one mode unchecks the previous one, so a single change of mode
    // emits toggled twice, once with false and once with true. _on_date_mode_toggled relies on the
    // flag to tell them apart.
    rb_group = new QButtonGroup(this);
    rb_group->setExclusive(true);
    // Holds the addresses of the member pointers, so the loop below can create a button and store
    // it in its member in one go. mode_names is matched by position, so both arrays must be kept
    // in the same order.
    const std::pair<QRadioButton**, const char16_t*> modes[] = {{&rb_year, u"全年"},   {&rb_month, u"逐月"},
                                                                {&rb_day, u"逐日"},    {&rb_hour, u"逐时"},
                                                                {&rb_season, u"季节"}, {&rb_custom, u"自定义"}};
    const char* mode_names[] = {"rb_year", "rb_month", "rb_day", "rb_hour", "rb_season", "rb_custom"};
    for (int i = 0; i < 6; ++i) {
        auto* rb = pb::radio(QString::fromLatin1(mode_names[i]), QString::fromUtf16(modes[i].second), date_group);
        rb->setMinimumHeight(26);
        rb->setStyleSheet(QString::fromLatin1(TRANSPARENT));
        *modes[i].first = rb;
        rb_group->addButton(rb);
        // Three to a row: i = 4, rb_season, lands in row 4 / 3 = 1 and column 4 % 3 = 1.
        grid->addWidget(rb, i / 3, i % 3);
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    // _update_ui shows rows according to the checked mode, so one mode has to be on from the
    // start.
    rb_year->setChecked(true);
    date_layout->addLayout(grid);

    month_sel = pb::combo(QStringLiteral("month_sel"), pb::month_items(), date_group);
    date_layout->addWidget(month_sel);

    // A container of its own lets _update_ui hide the captions and both boxes with a single call.
    day_row = pb::named<QWidget>(QStringLiteral("day_row"), date_group);
    day_month = pb::combo(QStringLiteral("day_month"), pb::month_items(), day_row);
    // Each day item carries its day.
    const auto day_box = [](const QString& name, QWidget* parent) {
        auto* box = pb::control<QComboBox>(name, parent);
        // The list starts with 31 days, which fits the first month entry, taken as January. Later
        // changes of month go through _refresh_day_options or _refresh_hour_day_options, which
        // hand the new month to _set_day_combo.
        for (int d = 1; d <= 31; ++d) box->addItem(QStringLiteral("%1日").arg(d), d);
        return box;
    };
    day_sel = day_box(QStringLiteral("day_sel"), day_row);
    row_of(day_row, {{QStringLiteral("月:"), day_month}, {QStringLiteral("日:"), day_sel}}, {1, 1});
    date_layout->addWidget(day_row);

    // Padded to two digits, so hour 7 reads "07:00". Entries are added from 0 upward, so the index
    // of an entry equals its hour.
    QStringList hours;
    for (int h = 0; h < 24; ++h) hours << QStringLiteral("%1:00").arg(h, 2, 10, QChar(u'0'));
    // Three combo boxes side by side leave the hour too narrow for "00:00" in the column's
    // width: the hour gets a line of its own.
    hour_row = pb::named<QWidget>(QStringLiteral("hour_row"), date_group);
    auto* hour_lines = new QVBoxLayout(hour_row);
    hour_lines->setContentsMargins(0, 0, 0, 0);
    hour_lines->setSpacing(4);
    auto* hour_date_line = new QWidget(hour_row);
    hour_month = pb::combo(QStringLiteral("hour_month"), pb::month_items(), hour_date_line);
    hour_day = day_box(QStringLiteral("hour_day"), hour_date_line);
    hour_lines->addWidget(
        row_of(hour_date_line, {{QStringLiteral("月:"), hour_month}, {QStringLiteral("日:"), hour_day}}, {1, 1}));
    auto* hour_line = new QWidget(hour_row);
    hour_h = pb::combo(QStringLiteral("hour_h"), hours, hour_line);
    // The popup gets its own list view because eliding is a setting of the view; with ElideNone an
    // hour is not shortened to dots when the popup is narrow.
    auto* hour_view = new QListView(hour_h);
    hour_view->setTextElideMode(Qt::ElideNone);
    hour_h->setView(hour_view);
    hour_lines->addWidget(row_of(hour_line, {{QStringLiteral("时:"), hour_h}}, {1}));
    date_layout->addWidget(hour_row);

    season_row = new QWidget(date_group);
    season_row->setObjectName(QStringLiteral("season_row"));
    auto* season_layout = new QHBoxLayout(season_row);
    season_layout->setContentsMargins(0, 0, 0, 0);
    season_layout->setSpacing(4);
    // The loop below uses one index for two tables, the label from SEASON_MAP and the months from
    // pb::SEASONS. The assertion stops the build if one table grows without the other; it does not
    // check that their order agrees.
    static_assert(psychro_data::SEASON_MAP.size() == pb::SEASONS.size());
    for (std::size_t i = 0; i < psychro_data::SEASON_MAP.size(); ++i) {
        const QString label = QString::fromUtf16(psychro_data::SEASON_MAP[i].label);
        // These are independent toggle buttons and not members of an exclusive QButtonGroup,
        // because such a group would not let the user switch the active season off by clicking it
        // again. _on_season_click keeps at most one of them on.
        QPushButton* b = pb::toggle_button({}, label, season_row);
        b->setFixedHeight(30);
        b->setToolTip(QStringLiteral("%1季（%2）：点击选中，焓湿图自动更新；再次点击取消")
                          .arg(label, QString::fromUtf16(pb::SEASONS[i].months)));
        season_btns.emplace_back(label, b);
        season_layout->addWidget(b);
    }
    date_layout->addWidget(season_row);

    custom_row = pb::named<QWidget>(QStringLiteral("custom_row"), date_group);
    // Makes a date box that works on month and day only. The year is fixed at 2000 and hidden by
    // the display format; as a leap year it also offers 29 February.
    const auto date_edit = [&](const QString& name, QDate date, const char16_t* tip) {
        auto* edit = pb::control<QDateEdit>(name, date, custom_row);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("MM月dd日"));
        edit->setMinimumWidth(96);
        // Limits typing and the calendar to the one year, so the hidden year cannot drift to
        // another value.
        edit->setDateRange(QDate(2000, 1, 1), QDate(2000, 12, 31));
        edit->setToolTip(QString::fromUtf16(tip));
        auto* calendar = new QCalendarWidget(edit);
        calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setMinimumWidth(330);
        // Qt accepts a replacement calendar only while the calendar popup is enabled, so
        // setCalendarPopup(true) has to come before this. The editor does not take ownership by
        // this call; the calendar is freed because it was created as a child of `edit`.
        edit->setCalendarWidget(calendar);
        return edit;
    };
    date_start = date_edit(QStringLiteral("date_start"), QDate(2000, 1, 1), u"点击右侧日历图标，从日历中选取开始日期");
    date_end = date_edit(QStringLiteral("date_end"), QDate(2000, 12, 31), u"点击右侧日历图标，从日历中选取结束日期");
    row_of(custom_row, {{QStringLiteral("起:"), date_start}, {QStringLiteral("止:"), date_end}}, {1, 1});
    date_layout->addWidget(custom_row);
    custom_preset_row = new QWidget(date_group);
    custom_preset_row->setObjectName(QStringLiteral("custom_preset_row"));
    auto* preset_layout = new QHBoxLayout(custom_preset_row);
    preset_layout->setContentsMargins(0, 0, 0, 0);
    preset_layout->setSpacing(3);
    // The preset buttons only move the two date boxes. The redraw follows from the dateChanged
    // connections made in _wire_controls.
    for (const Preset& p : PRESETS) {
        QPushButton* b = pb::button({}, QString::fromUtf16(p.text), custom_preset_row);
        b->setFixedHeight(22);
        custom_preset_buttons.push_back(b);
        preset_layout->addWidget(b);
        // `p` is captured by value, so each button keeps its own four numbers after the loop has
        // ended.
        connect(b, &QPushButton::clicked, this,
                pb::guarded_slot(this, [this, p] { _apply_date_preset(p.m0, p.d0, p.m1, p.d1); }));
    }
    // The trailing stretch keeps the buttons together on the left instead of spreading them over
    // the row.
    preset_layout->addStretch(1);
    date_layout->addWidget(custom_preset_row);
    controls->addWidget(date_group);

    // --- 显示模式
    auto* disp = pb::named<QGroupBox>(QStringLiteral("g_disp"), QStringLiteral("显示模式"), column);
    g_disp = disp;
    auto* disp_layout = new QVBoxLayout(disp);
    rb_scatter = pb::radio(QStringLiteral("rb_scatter"), QStringLiteral("散点图"), disp);
    rb_density = pb::radio(QStringLiteral("rb_density"), QStringLiteral("状态频率热力图"), disp);
    // A QButtonGroup is exclusive by default, so exactly one of the two display modes is on once
    // rb_scatter has been checked below.
    disp_group = new QButtonGroup(this);
    for (QRadioButton* rb : {rb_scatter, rb_density}) {
        rb->setStyleSheet(QString::fromLatin1(TRANSPARENT));
        disp_group->addButton(rb);
        disp_layout->addWidget(rb);
    }
    rb_scatter->setChecked(true);
    disp_layout->addWidget(note(QStringLiteral("ⓘ 频率图：颜色越深，落在该状态区间的小时数越多"),
                                QStringLiteral("font-size: 9px; color: %1; margin-left: 18px;").arg(MUTED), disp));
    auto* map_row = new QWidget(disp);
    map_var = pb::control<QComboBox>(QStringLiteral("map_var"), map_row);
    keyed_combo::fill(*map_var, psychro_data::COLOUR_BY);
    disp_layout->addWidget(row_of(map_row, {{QStringLiteral("数据着色（可选）:"), map_var}}, {1}));
    auto* colour_row = new QWidget(disp);
    scatter_color = pb::control<QComboBox>(QStringLiteral("scatter_color"), colour_row);
    // The visible name is the text and the colour string is the item's data, so the wording can
    // change without affecting the colour that is read back.
    for (const auto& [name, colour] : color_map()) scatter_color->addItem(name, colour);
    scatter_color->setToolTip(QStringLiteral("散点图模式且未选数据着色时，逐时数据点的颜色"));
    disp_layout->addWidget(row_of(colour_row, {{QStringLiteral("散点颜色:"), scatter_color}}, {1}));
    auto* size_row = new QWidget(disp);
    point_size = pb::control<QComboBox>(QStringLiteral("point_size"), size_row);
    keyed_combo::fill(*point_size, psychro_data::POINT_SIZES);
    point_size->setToolTip(QStringLiteral("自动模式会按数据量调整：单点清晰、全年点云精细；也可强制指定尺寸。"));
    disp_layout->addWidget(row_of(size_row, {{QStringLiteral("点尺寸:"), point_size}}, {1}));
    chk_snap = pb::check(QStringLiteral("chk_snap"), QStringLiteral("悬停吸附实际 EPW 数据点"), true, disp);
    chk_snap->setToolTip(QStringLiteral("鼠标靠近散点时，优先显示其真实月日时和EPW记录号。"));
    chk_snap_only = pb::check(QStringLiteral("chk_snap_only"), QStringLiteral("仅显示实际数据点状态"), false, disp);
    chk_snap_only->setToolTip(QStringLiteral("勾选后，鼠标不靠近实际数据点时不计算自由焓湿坐标。"));
    disp_layout->addWidget(chk_snap);
    disp_layout->addWidget(chk_snap_only);
    // Groups the options that matter only to the frequency map, so that _update_ui can show or
    // hide them together with rb_density.
    freq_controls = new QWidget(disp);
    freq_controls->setObjectName(QStringLiteral("freq_controls"));
    auto* freq_layout = new QVBoxLayout(freq_controls);
    freq_layout->setContentsMargins(0, 0, 0, 0);
    auto* metric_row = new QWidget(freq_controls);
    freq_metric = pb::control<QComboBox>(QStringLiteral("freq_metric"), metric_row);
    keyed_combo::fill(*freq_metric, psychro_data::FREQUENCY_UNITS);
    auto* bins_row = new QWidget(freq_controls);
    freq_bins = pb::control<QComboBox>(QStringLiteral("freq_bins"), bins_row);
    keyed_combo::fill(*freq_bins, psychro_data::GRID_PRECISIONS);
    freq_layout->addWidget(row_of(metric_row, {{QStringLiteral("频率单位:"), freq_metric}}, {1}));
    freq_layout->addWidget(row_of(bins_row, {{QStringLiteral("网格精度:"), freq_bins}}, {1}));
    disp_layout->addWidget(freq_controls);
    auto* layers_label = new QLabel(QStringLiteral("工程图层:"), disp);
    layers_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    disp_layout->addWidget(layers_label);
    auto* layer_grid = new QGridLayout();
    // The same pattern as the date modes: the member to fill, its name and its caption. The loop
    // bound of 6 and the 3-column placement must be kept in step when a layer is added, and a new
    // box also needs an entry in section_checks and in the redraw list of _wire_controls.
    const std::pair<QCheckBox**, std::pair<const char*, const char16_t*>> layer_boxes[] = {
        {&chk_rh_lines, {"chk_rh_lines", u"RH线"}},   {&chk_h_lines, {"chk_h_lines", u"焓线"}},
        {&chk_wb_lines, {"chk_wb_lines", u"湿球线"}}, {&chk_v_lines, {"chk_v_lines", u"比容线"}},
        {&chk_line_labels, {"chk_line_labels", u"线标签"}}, {&chk_legend, {"chk_legend", u"图例"}}};
    for (int i = 0; i < 6; ++i) {
        auto* box = pb::check(QString::fromLatin1(layer_boxes[i].second.first),
                              QString::fromUtf16(layer_boxes[i].second.second), true, disp);
        *layer_boxes[i].first = box;
        layer_grid->addWidget(box, i / 3, i % 3);
    }
    disp_layout->addLayout(layer_grid);
    chk_fit = pb::check(QStringLiteral("chk_fit"), QStringLiteral("视野随数据范围自适应（推荐）"), true, disp);
    chk_fit->setStyleSheet(QString::fromLatin1(TRANSPARENT));
    chk_fit->setToolTip(QStringLiteral("勾选：图表窗口自动贴合当前数据范围，画面紧凑；\n取消：固定全图视野。\n"
                                       "无论是否勾选，Ctrl+滚轮/工具栏缩放平移后骨架线自动补全。"));
    disp_layout->addWidget(chk_fit);
    controls->addWidget(disp);

    // --- 舒适性与被动策略分析
    auto* comfort = pb::named<QGroupBox>(QStringLiteral("g_comfort"), QStringLiteral("舒适性与被动策略分析"), column);
    g_comfort = comfort;
    auto* comfort_layout = new QVBoxLayout(comfort);
    comfort_layout->addWidget(
        note(QStringLiteral("室内PMV工况、室外UTCI与被动设计策略联动分析。"), QStringLiteral("font-size: 10px;"), comfort));
    chk_pmv = pb::check(QStringLiteral("chk_pmv"), QStringLiteral("标出人工室内PMV工况点"), false, comfort);
    chk_pmv->setToolTip(QStringLiteral("在焓湿图上标出人体热环境页已应用的人工室内工况；EPW室外点不参与PMV。"));
    pmv_hint = note(QStringLiteral("人工室内工况与EPW室外气象点分开显示；非合规结论"),
                    QStringLiteral("font-size: 9px; color: %1; margin-left: 18px;").arg(MUTED), comfort);
    pmv_hint->setObjectName(QStringLiteral("pmv_hint"));
    chk_ashrae = pb::check(QStringLiteral("chk_ashrae"), QStringLiteral("显示室内舒适参考区（示意，非合规判定）"), false,
                           comfort);
    chk_givoni = pb::check(QStringLiteral("chk_givoni"), QStringLiteral("显示 Givoni-Milne 简化气候策略筛选区"), false,
                           comfort);
    chk_givoni->setToolTip(QStringLiteral("Givoni-Milne 被动策略区：在焓湿图上标注可利用被动式设计的气候区间。\n"
                                          "· 被动太阳能加热区：可利用太阳能采暖维持舒适的温湿度范围\n"
                                          "· 蒸发冷却区：可通过直接/间接蒸发冷却降温的气候范围"));
    // Removes the box background and border so that the group box shows through behind the three
    // options.
    for (QCheckBox* box : {chk_pmv, chk_ashrae, chk_givoni}) box->setStyleSheet(QString::fromLatin1(TRANSPARENT));
    btn_open_comfort = pb::button(QStringLiteral("btn_open_comfort"), QStringLiteral("进入人体热环境分析"), comfort);
    btn_open_comfort->setToolTip(QStringLiteral("配置室内PMV工况，并查看室外UTCI与被动策略完整时段。"));
    btn_clear_analysis_highlight =
        pb::button(QStringLiteral("btn_clear_analysis_highlight"), QStringLiteral("清除分析结果高亮"), comfort);
    // Starts hidden, and _update_ui does not touch it, so its visibility has to be changed by the
    // code that sets or clears a highlight.
    btn_clear_analysis_highlight->hide();
    comfort_layout->addWidget(chk_pmv);
    comfort_layout->addWidget(pmv_hint);
    comfort_layout->addWidget(chk_ashrae);
    comfort_layout->addWidget(chk_givoni);
    comfort_layout->addWidget(note(QStringLiteral("ⓘ PMV图层是室内状态参考背景，不把EPW室外点当成实际室内舒适结果。"),
                                   QStringLiteral("font-size: 10px; color: %1;").arg(MUTED), comfort));
    comfort_layout->addWidget(btn_open_comfort);
    comfort_layout->addWidget(btn_clear_analysis_highlight);
    controls->addWidget(comfort);

    // --- 焓湿计算基准
    auto* pressure = pb::named<QGroupBox>(QStringLiteral("g_pressure"), QStringLiteral("焓湿计算基准"), column);
    g_pressure = pressure;
    auto* pressure_layout = new QVBoxLayout(pressure);
    pressure_mode = pb::control<QComboBox>(QStringLiteral("pressure_mode"), pressure);
    keyed_combo::fill(*pressure_mode, psychro_data::PRESSURE_MODES);
    pressure_layout->addWidget(pressure_mode);
    pressure_warning = note(QString(), QString(), pressure);  // coloured by on_theme_changed
    pressure_warning->setObjectName(QStringLiteral("pressure_warning"));
    // Hidden while there is nothing to warn about, so the empty label takes no space in the
    // layout.
    pressure_warning->hide();
    pressure_layout->addWidget(pressure_warning);
    auto* pressure_row = new QWidget(pressure);
    // The input is held between 50 and 120 kPa. Three decimals are needed for the start value: a
    // QDoubleSpinBox rounds to its decimals, so with two of them 101.325 could not be kept
    // exactly.
    custom_pressure = pb::double_spin(
        QStringLiteral("custom_pressure"),
        {.minimum = 50.0, .maximum = 120.0, .value = 101.325, .step = 0.1, .decimals = 3, .suffix = QStringLiteral(" kPa")},
        pressure_row);
    pressure_layout->addWidget(row_of(pressure_row, {{QStringLiteral("自定义:"), custom_pressure}}, {1}));
    pressure_info = note(QStringLiteral("—"), QStringLiteral("font-size: 9px; color: %1;").arg(MUTED), pressure);
    pressure_info->setObjectName(QStringLiteral("pressure_info"));
    pressure_layout->addWidget(pressure_info);
    controls->addWidget(pressure);

    // --- 操作
    auto* ctrl = pb::named<QGroupBox>(QStringLiteral("g_ctrl"), QStringLiteral("操作"), column);
    g_ctrl = ctrl;
    auto* ctrl_layout = new QVBoxLayout(ctrl);
    const auto button = [&](const char* name, const QString& text) {
        return pb::button(QString::fromLatin1(name), text, ctrl);
    };
    btn_draw = button("btn_draw", QStringLiteral("绘制 / 刷新"));
    ctrl_layout->addWidget(btn_draw);
    auto* quality_row = new QWidget(ctrl);
    export_quality = pb::control<QComboBox>(QStringLiteral("export_quality"), quality_row);
    // Keyed by place, as export_dpi reads it.
    for (const char16_t* label : {u"屏幕 120 dpi", u"高清 200 dpi", u"印刷 300 dpi"})
        export_quality->addItem(QString::fromUtf16(label), export_quality->count());
    // Index 1 is the 200 dpi entry. As the items are keyed 0, 1, 2 by their place, inserting or
    // reordering labels changes what a stored choice refers to.
    export_quality->setCurrentIndex(1);
    ctrl_layout->addWidget(row_of(quality_row, {{QStringLiteral("导出质量:"), export_quality}}, {1}));
    btn_export = button("btn_export", QStringLiteral("导出图表（PNG / SVG / PDF）"));
    btn_table = button("btn_table", QStringLiteral("当前日期范围数据表"));
    btn_table->setToolTip(QStringLiteral("显示当前日期范围内的全部有效逐时数据；\n属性表为非模态窗口，打开后仍可继续操作焓湿图。"));
    btn_marked = button("btn_marked", QStringLiteral("已标记点属性参数表（请先点击选点）"));
    // There is nothing to show before a point has been picked on the chart, and the tooltip below
    // tells the user so.
    btn_marked->setEnabled(false);
    btn_marked->setToolTip(QStringLiteral("先在焓湿图中点击一个逐时数据点；标记成功后，可在此查看该点的完整属性参数。"));
    btn_send_air = button("btn_send_air", QStringLiteral("发送选中时刻 → 空气处理"));
    btn_send_air->setEnabled(false);
    btn_add_mark = button("btn_add_mark", QStringLiteral("加入标记列表"));
    btn_mark_list = button("btn_mark_list", QStringLiteral("标记点比较（0）"));
    btn_clear_marks = button("btn_clear_marks", QStringLiteral("清除全部持久标记"));
    // These three act on marks, and none exist when the column is built.
    for (QPushButton* b : {btn_add_mark, btn_mark_list, btn_clear_marks}) b->setEnabled(false);
    // Starts off and gates btn_apply through _update_ui, so applying a constraint to the whole
    // file takes a deliberate first step.
    chk_cons = pb::check(QStringLiteral("chk_cons"), QStringLiteral("启用焓湿约束编辑"), false, ctrl);
    btn_apply = button("btn_apply", QStringLiteral("应用焓湿约束（全文件）"));
    btn_reset = button("btn_reset", QStringLiteral("恢复焓湿图默认设置"));
    for (QWidget* w : std::initializer_list<QWidget*>{btn_export, btn_table, btn_marked, btn_send_air}) ctrl_layout->addWidget(w);
    auto* mark_row = new QHBoxLayout();
    mark_row->addWidget(btn_add_mark);
    mark_row->addWidget(btn_mark_list);
    ctrl_layout->addLayout(mark_row);
    // The element type is spelled out because the list mixes QPushButton and QCheckBox pointers,
    // from which no common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{btn_clear_marks, chk_cons, btn_apply, btn_reset}) {
        ctrl_layout->addWidget(w);
    }
    controls->addWidget(ctrl);
    // Takes up the spare height, so the groups stay at the top with their natural size.
    controls->addStretch(1);
}

// Stacks the readout bar over the canvas. _wire_controls connects to the canvas made here, so this
// has to run before it.
void PsychroTab::_build_chart_column(QWidget* right) {
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ro_bar = new QWidget(right);
    ro_bar->setObjectName(QStringLiteral("ro_bar"));
    ro_bar->setFixedHeight(30);
    // Has Qt paint the style sheet's gradient and bottom border for this plain container widget.
    ro_bar->setAttribute(Qt::WA_StyledBackground, true);
    // The #ro_bar selector must match the object name set above. It confines the gradient and the
    // border to the bar; without it the labels inside would inherit them as well.
    ro_bar->setStyleSheet(QStringLiteral(
        "QWidget#ro_bar{background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f9ff, stop:1 #dcebfb);"
        "border-bottom: 1px solid #b8cfe8;}"
        "QLabel{background: transparent;}"));
    auto* ro_layout = new QHBoxLayout(ro_bar);
    ro_layout->setContentsMargins(12, 0, 12, 0);
    // With no state to show, this yields the resting texts, which the labels carry until the
    // pointer gives them a reading.
    const auto resets = psychro_chart_interaction::readout_texts(nullptr);
    // Texts and keys are matched by position, so readout_texts and READOUT_KEYS must keep the same
    // order and hold at least seven entries.
    for (std::size_t i = 0; i < 7; ++i) {
        auto* label = new QLabel(resets[i], ro_bar);
        label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11px; color: #1f3864; background: transparent;"));
        const QString key = QString::fromLatin1(psychro_chart_interaction::READOUT_KEYS[i]);
        label->setObjectName(QStringLiteral("ro_") + key);
        // Filed by key, so a readout can be looked up and updated by name without depending on its
        // place in the bar.
        _ro[key] = label;
        ro_layout->addWidget(label);
    }
    ro_layout->addStretch(1);
    ro_hint = new QLabel(QStringLiteral("移动读数 · Ctrl+滚轮缩放 · 点击选点"), ro_bar);
    ro_hint->setObjectName(QStringLiteral("ro_hint"));
    ro_hint->setStyleSheet(QStringLiteral("font-size: 10px; color: #7a95b5; background: transparent;"));
    ro_hint->setToolTip(QStringLiteral("移动鼠标：顶部实时显示七参数；\nCtrl+滚轮：以鼠标为中心缩放（即刻刷新）；\n"
                                       "单击数据点：高亮并显示月、日、时及完整参数。"));
    ro_layout->addWidget(ro_hint);
    column->addWidget(ro_bar);

    canvas = new MplCanvas(right, 100.0, true);
    canvas->setObjectName(QStringLiteral("canvas"));
    // The stretch of 1 gives the canvas the height left over by the fixed 30-pixel bar.
    column->addWidget(canvas, 1);
    hover_lbl = new ElidedLabel(QString::fromUtf16(psychro_chart_interaction::STATUS_INITIAL));
    hover_lbl->setObjectName(QStringLiteral("hover_lbl"));
    // QLabel otherwise guesses the format from the content; plain text makes sure that a status
    // containing "<" is shown as written and not parsed as markup.
    hover_lbl->setTextFormat(Qt::PlainText);
    // Added to the canvas's own layout rather than to the column, so the status line belongs to
    // the canvas and moves and resizes with it.
    canvas->layout()->addWidget(new LabelSlot(hover_lbl, 26, canvas));
}

// The order of the connections matters here. Qt calls the slots of one signal in the order they
// were connected, so the blocks that write the basis must stay ahead of those that update the
// interface or schedule a draw. Both build methods must have run, because their widgets are used
// without a null check.
void PsychroTab::_wire_controls() {
    _debounce = pb::named<QTimer>(QStringLiteral("_debounce"), this);
    // Single shot with 200 ms: each start() begins the wait anew, so a burst of changes ends in
    // one draw. Changes at 0, 100 and 150 ms give a single draw at about 350 ms.
    _debounce->setSingleShot(true);
    _debounce->setInterval(200);
    connect(_debounce, &QTimer::timeout, this, pb::guarded_slot(this, [this] { draw(); }));

    // The basis follows each of its controls before anything else reacts to that control, so
    // whatever runs on a change reads the basis as the controls now stand.
    const auto write_basis = [this] { _write_basis(); };
    for (QRadioButton* rb : {rb_year, rb_month, rb_day, rb_hour, rb_season, rb_custom}) {
        connect(rb, &QRadioButton::toggled, this, write_basis);
    }
    // Uses toggled and not clicked, so the basis also follows the buttons that _on_season_click
    // switches off by code.
    for (const auto& [label, button] : season_btns) connect(button, &QPushButton::toggled, this, write_basis);
    for (QComboBox* c : {month_sel, day_month, day_sel, hour_month, hour_day, hour_h, pressure_mode}) {
        connect(c, &QComboBox::currentIndexChanged, this, write_basis);
    }
    for (QDateEdit* e : {date_start, date_end}) connect(e, &QDateEdit::dateChanged, this, write_basis);
    connect(custom_pressure, &QDoubleSpinBox::valueChanged, this, write_basis);
    // The start values were set before these connections existed and so triggered nothing. This
    // call gives _basis its first content, which _update_ui reads for the pressure mode.
    _write_basis();

    for (QRadioButton* rb : {rb_year, rb_month, rb_day, rb_hour, rb_season, rb_custom}) {
        connect(rb, &QRadioButton::toggled, this, pb::guarded_slot(this, [this](bool on) { _on_date_mode_toggled(on); }));
    }
    // Controls that change what is drawn. chk_snap and chk_snap_only are not here, so toggling
    // them schedules no redraw. Switching the display mode fires for both radio buttons, and the
    // timer merges the two requests into one draw.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             rb_scatter, rb_density, chk_pmv, chk_ashrae, chk_givoni, chk_fit, chk_rh_lines, chk_h_lines, chk_wb_lines,
             chk_v_lines, chk_line_labels, chk_legend}) {
        connect(b, &QAbstractButton::toggled, this, [this] { _schedule_draw(); });
    }
    // Only those toggles that decide whether other controls are available or visible need a
    // refresh of the interface.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{rb_scatter, rb_density, chk_pmv, chk_snap}) {
        connect(b, &QAbstractButton::toggled, this, [this] { _update_ui(); });
    }
    // QComboBox emits currentIndexChanged before currentTextChanged, so the basis has already been
    // rewritten when these slots run.
    for (QComboBox* c : {map_var, scatter_color, month_sel, day_month, day_sel, hour_month, hour_day, hour_h, point_size,
                         freq_metric, freq_bins, pressure_mode}) {
        connect(c, &QComboBox::currentTextChanged, this, [this] { _schedule_draw(); });
    }
    // The refill runs before the redraw the month change scheduled.
    connect(day_month, &QComboBox::currentIndexChanged, this, pb::guarded_slot(this, [this] { _refresh_day_options(); }));
    // The hour mode has its own month and day boxes, so its day list is refilled separately from
    // that of the day mode.
    connect(hour_month, &QComboBox::currentIndexChanged, this, pb::guarded_slot(this, [this] { _refresh_hour_day_options(); }));
    // map_var decides whether scatter_color is available, and pressure_mode whether
    // custom_pressure is. The latter is read from _basis, which currentIndexChanged has updated by
    // then.
    for (QComboBox* c : {map_var, pressure_mode}) {
        connect(c, &QComboBox::currentTextChanged, this, [this] { _update_ui(); });
    }
    // Whoever changes the mode (the user, a project, the defaults) makes it a choice.
    connect(pressure_mode, &QComboBox::currentIndexChanged, this, [this] { _pressure_started = false; });
    connect(custom_pressure, &QDoubleSpinBox::valueChanged, this, [this] { _schedule_draw(); });
    for (QDateEdit* e : {date_start, date_end}) connect(e, &QDateEdit::dateChanged, this, [this] { _schedule_draw(); });
    // clicked is emitted for the user's click but not for setChecked, so _on_season_click can
    // uncheck the other buttons without calling itself again.
    for (const auto& [label, b] : season_btns) {
        // An ordinary variable for the lambda to capture, because capturing a structured binding
        // directly is not allowed before C++20.
        QPushButton* button = b;
        connect(button, &QPushButton::clicked, this, [this, button] { _on_season_click(button); });
    }

    // Draws at once, without the 200 ms wait of _schedule_draw.
    connect(btn_draw, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { draw(); }));
    connect(btn_table, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _show_state_table(); }));
    connect(btn_marked, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _show_marked_state_table(); }));
    connect(btn_send_air, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _send_selected_to_air(); }));
    connect(btn_add_mark, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _add_current_mark(); }));
    connect(btn_mark_list, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _show_marked_compare(); }));
    connect(btn_clear_marks, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _clear_all_marks(); }));
    connect(btn_reset, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _restore_defaults(); }));
    connect(btn_export, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { export_chart(); }));
    connect(btn_apply, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { apply_constraint(); }));
    connect(chk_cons, &QCheckBox::toggled, this, [this] { _update_ui(); });
    connect(btn_open_comfort, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { _open_comfort_analysis(); }));
    connect(btn_clear_analysis_highlight, &QPushButton::clicked, this, pb::guarded_slot(this, [this] { clear_analysis_highlight(); }));

    FigureCanvas* figure_canvas = canvas->canvas;
    // Routes the events of the drawing surface through this tab's eventFilter before the surface
    // handles them itself.
    figure_canvas->installEventFilter(this);
    connect(figure_canvas, &FigureCanvas::button_pressed, this, [this](const ChartMouseEvent& e) { _on_click(e); });
    connect(figure_canvas, &FigureCanvas::motion, this, [this](const ChartMouseEvent& e) { _on_hover(e); });
    connect(figure_canvas, &FigureCanvas::scrolled, this, [this](const ChartMouseEvent& e) { _on_scroll(e); });
    // The canvas may have no toolbar, hence the check. The handler makes the home button run this
    // tab's _home.
    if (canvas->toolbar != nullptr) canvas->toolbar->set_home_handler(pb::guarded_slot(this, [this] { _home(); }));
}

// Qt still shows tooltips on disabled widgets, so the user can read the reason by hovering over
// the button. _update_ui sets btn_apply from chk_cons, so for that button this state would not
// last.
void PsychroTab::_set_not_yet_available(QPushButton* button, const QString& reason) {
    button->setEnabled(false);
    button->setToolTip(reason);
}

// Derives visibility and availability afresh from the current state of the controls and from
// _basis. It changes no selection and starts no draw, so it can be called repeatedly and from
// different slots.
void PsychroTab::_update_ui() {
    month_sel->setVisible(rb_month->isChecked());
    day_row->setVisible(rb_day->isChecked());
    hour_row->setVisible(rb_hour->isChecked());
    season_row->setVisible(rb_season->isChecked());
    custom_row->setVisible(rb_custom->isChecked());
    custom_preset_row->setVisible(rb_custom->isChecked());
    const bool scatter = rb_scatter->isChecked();
    // These have an effect only on the scatter plot. They are disabled, not cleared, so their
    // settings are still there when the user returns to it.
    for (QWidget* w : std::initializer_list<QWidget*>{chk_pmv, map_var, point_size}) w->setEnabled(scatter);
    // A fixed colour makes sense only when no variable colours the points. Index 0 stands for that
    // case, so the first entry of COLOUR_BY must remain the one without colouring.
    scatter_color->setEnabled(scatter && map_var->currentIndex() == 0);
    freq_controls->setVisible(rb_density->isChecked());
    chk_snap_only->setEnabled(chk_snap->isChecked());
    // Reads the mode from _basis rather than from the combo box, so _write_basis must have run
    // since the last change.
    custom_pressure->setEnabled(_basis.pressure_mode() == psychro_data::PressureMode::custom);
    btn_apply->setEnabled(chk_cons->isChecked());
}

// start() on a running timer restarts it, so the draw happens 200 ms after the last request, not
// after the first.
void PsychroTab::_schedule_draw() { _debounce->start(); }

// Each date that really changes emits dateChanged, which rewrites the basis and schedules a draw.
// Between the two calls the basis briefly holds the new start with the old end, but the timer lets
// only the final pair be drawn. Choosing a preset that is already set changes nothing and so
// causes no redraw.
void PsychroTab::_apply_date_preset(int first_month, int first_day, int last_month, int last_day) {
    date_start->setDate(QDate(2000, first_month, first_day));
    date_end->setDate(QDate(2000, last_month, last_day));
}

void PsychroTab::_on_date_mode_toggled(bool on) {
    _update_ui();
    // Of the two signals of a mode change only the one from the newly chosen button asks for a
    // draw, and only if main.epw is set; without it there are no data to plot.
    if (on && main.epw) _schedule_draw();
}

// By the time clicked arrives, Qt has already flipped the button itself, so only the others are
// handled. Clicking spring while summer is on leaves just spring on; clicking spring again leaves
// no season on.
void PsychroTab::_on_season_click(QPushButton* button) {
    for (const auto& [label, b] : season_btns) {
        if (b != button) b->setChecked(false);
    }
    _schedule_draw();
}

// The index counts from 0 and months from 1, so index 1 is passed on as month 2, February.
void PsychroTab::_refresh_day_options() { _set_day_combo(day_sel, day_month->currentIndex() + 1); }

void PsychroTab::_refresh_hour_day_options() { _set_day_combo(hour_day, hour_month->currentIndex() + 1); }

// Rebuilds the style sheets whose colours depend on the theme: season and preset buttons, the
// pressure warning and the status line. The widgets must exist, so it can run only after both
// build methods. The readout bar is not included and keeps the colours given to it when it was
// built.
void PsychroTab::on_theme_changed() {
    namespace c = pb::colours;
    const bool light = main.theme() == PageHost::Theme::light;
    const auto pick = [light](const char* light_colour, const char* dark_colour) {
        return QString::fromLatin1(light ? light_colour : dark_colour);
    };
    // Bound in either theme, but its values are used only where pick chooses the dark side.
    const c::FlatButton& dark = c::FLAT_BUTTON_DARK;
    const QString hover_bg = pick(c::HOVER_LIGHT, dark.hover_background);
    const QString hover_border = pick(c::HOVER_BORDER_LIGHT, dark.hover_border);
    // One arg call with several strings replaces the markers in a single pass, so inserted text is
    // not searched for markers again. %6 occurs twice and both places get the same colour, giving
    // a checked button a border that matches its fill in light and dark alike.
    const QString season = QStringLiteral(
        "QPushButton{font-weight: bold; font-size: 12px; color: %1; background: %2; border: 1px solid %3;"
        "border-radius: 5px; padding-top: 4px; padding-bottom: 4px;}"
        "QPushButton:hover{background: %4; border-color: %5;}"
        "QPushButton:checked{background: %6; color: white; border-color: %6;}")
                               .arg(pick("#334155", dark.text), pick("#f6f8fb", dark.background),
                                    pick("#b8c3d1", dark.border), hover_bg, hover_border,
                                    QLatin1String(c::CHECKED_BUTTON));
    for (const auto& [label, b] : season_btns) b->setStyleSheet(season);
    const QString preset = QStringLiteral(
        "QPushButton{font-size: 10px; color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
        "padding: 2px 4px;}QPushButton:hover{background: %4; border-color: %5;}")
                               .arg(pick("#465364", dark.text), pick("#f7f9fb", dark.background),
                                    pick("#c4ccd7", dark.border), hover_bg, hover_border);
    for (QPushButton* b : custom_preset_buttons) b->setStyleSheet(preset);
    // Gives the label its first style as well, since it was created with an empty one.
    pressure_warning->setStyleSheet(
        QStringLiteral("font-size: 11px; font-weight: bold; color: %1;").arg(pick(c::WARNING_TEXT_LIGHT, c::WARNING_TEXT_DARK)));
    // The dark theme takes its strip background and border from the shared colours, so the status
    // line matches other strips that use them.
    hover_lbl->setStyleSheet(QStringLiteral("QLabel{font-size: 11px; padding: 5px 10px; color: %1;"
                                            "background: %2; border-top: 1px solid %3;}")
                                 .arg(pick("#0b6777", "#6ec7d2"), pick("#eef3f7", c::STRIP_DARK),
                                      pick("#c5ced8", c::STRIP_BORDER_DARK)));
}

}  // namespace tavoline
