/*
 * Builds the wind-rose page's widgets and ties their signals to drawing and export. build_controls
 * makes a narrow scrolling column of inputs beside the chart and stores the widgets in the page's
 * members; simple_controls and connect_controls read those members, so it has to run first. After
 * that a changed input does not draw by itself: it goes through schedule_draw, or through
 * preset_changed for the period box, while the statistics, image and twelve-month buttons hand the
 * whole page to the export functions.
 */
#include "tabs/windrose/windrose_tab.h"

#include "tabs/windrose/windrose_export.h"
#include "ui/figure_canvas.h"
#include "ui/guard.h"
#include "ui/keyed_combo.h"
#include "ui/mpl_canvas.h"
#include "ui/page_builder.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

namespace tavoline {
namespace {

namespace pb = page_builder;

// Each item carries its place in PRESETS.
void list_presets(QComboBox& box) {
    // The count is taken before the item goes in, so in an empty box the first item carries 0, the
    // second 1 and so on. A box that already held items would shift these numbers away from the
    // places in PRESETS.
    for (const windrose_chart::PresetItem& item : windrose_chart::PRESETS()) box.addItem(item.label, box.count());
}

}  // namespace

// Starting values are set here before any signal is connected; with connect_controls run
// afterwards they start no drawing.
void WindroseTab::build_controls() {
    // Both sides go into the splitter while empty: it measures each widget it is given.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    QScrollArea* scroll = pb::control_scroll({}, splitter, 352);
    auto* chart_column = new QWidget(splitter);
    QWidget* column = scroll->widget();
    // The column is 16 pixels narrower than the 352 passed for the scroll area, which is also the
    // splitter's starting width for this side. Change the three numbers together.
    column->setFixedWidth(336);
    auto* controls = new QVBoxLayout(column);

    lbl_site = pb::named<QLabel>(QStringLiteral("lbl_site"), QStringLiteral("请打开 EPW 文件"), column);
    lbl_site->setWordWrap(true);
    // Plain text stops Qt from guessing at rich text, so a "<" or "&" in the label is shown as it
    // is.
    lbl_site->setTextFormat(Qt::PlainText);
    lbl_site->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px; color: #7fb0ff;"));
    controls->addWidget(lbl_site);

    auto* period = new QGroupBox(QStringLiteral("时间段"), column);
    auto* period_layout = new QVBoxLayout(period);
    preset = pb::control<QComboBox>(QStringLiteral("preset"), period);
    list_presets(*preset);
    // Both boxes go up to 366 so that the last day of a leap year can be entered; the starting
    // range 1 to 365 is a whole common year.
    ds = pb::spin(QStringLiteral("ds"), {.minimum = 1, .maximum = 366, .value = 1}, period);
    de = pb::spin(QStringLiteral("de"), {.minimum = 1, .maximum = 366, .value = 365}, period);
    auto* day_row = new QHBoxLayout();
    day_row->addWidget(new QLabel(QStringLiteral("起:"), period));
    day_row->addWidget(ds, 1);
    day_row->addWidget(new QLabel(QStringLiteral("止:"), period));
    day_row->addWidget(de, 1);
    period_layout->addWidget(preset);
    period_layout->addLayout(day_row);
    controls->addWidget(period);

    // The day boxes take input only for a custom range.
    ds->setEnabled(false);
    de->setEnabled(false);

    auto* params = new QGroupBox(QStringLiteral("图形参数"), column);
    auto* form = new QFormLayout(params);
    n_sec = pb::control<QComboBox>(QStringLiteral("n_sec"), params);
    // The number is stored as item data beside its text, and findData looks it up there: 16 is
    // found at index 2. A default missing from the list would give -1 and leave the box with no
    // selection.
    for (const int n : {8, 12, 16, 36}) n_sec->addItem(QString::number(n), n);
    n_sec->setCurrentIndex(n_sec->findData(16));
    step = pb::control<QComboBox>(QStringLiteral("step"), params);
    for (const double s : {1.0, 2.0, 3.0}) step->addItem(QString::number(s), s);
    step->setCurrentIndex(step->findData(2.0));
    // A typed step need not match any item, so the text tells the step and not the index. That is
    // why connect_controls listens to currentTextChanged for this box and to currentIndexChanged
    // for the other combo boxes.
    step->setEditable(true);
    calm = pb::double_spin(QStringLiteral("calm"), {.minimum = 0.0, .maximum = 3.0, .value = 0.5, .step = 0.1, .decimals = 2},
                           params);
    cmap = pb::control<CmapPicker>(QStringLiteral("cmap"), params);
    bm = pb::control<QComboBox>(QStringLiteral("bm"), params);
    keyed_combo::fill(*bm, windrose_chart::BIN_MODES);
    // The speed limits are line edits because they may stay empty; the placeholder then shows that
    // the limit is automatic.
    spd_lo = pb::control<QLineEdit>(QStringLiteral("spd_lo"), params);
    spd_lo->setPlaceholderText(QStringLiteral("自动下限"));
    spd_lo->setMaximumWidth(84);
    spd_hi = pb::control<QLineEdit>(QStringLiteral("spd_hi"), params);
    spd_hi->setPlaceholderText(QStringLiteral("自动上限"));
    spd_hi->setMaximumWidth(84);
    auto* speed_row = new QHBoxLayout();
    speed_row->addWidget(spd_lo);
    speed_row->addWidget(new QLabel(QStringLiteral("–"), params));
    speed_row->addWidget(spd_hi);
    speed_row->addStretch(1);
    lbl_data_range = pb::named<QLabel>(QStringLiteral("lbl_data_range"), params);
    lbl_data_range->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(QLatin1String(pb::colours::LINK_TEXT)));
    leg = pb::control<QComboBox>(QStringLiteral("leg"), params);
    keyed_combo::fill(*leg, windrose_chart::LEGEND_PLACES);
    chk_calm = pb::check(QStringLiteral("chk_calm"), QStringLiteral("在图题下方显示静风比例 (calm %)"), false, params);
    chk_calm->setToolTip(QStringLiteral("勾选后，在玫瑰图标题下方显示该时段静风（低于阈值）所占百分比"));
    rb_both = pb::radio(QStringLiteral("rb_both"), QStringLiteral("小时+频率"), params);
    rb_freq = pb::radio(QStringLiteral("rb_freq"), QStringLiteral("仅频率"), params);
    rb_hours = pb::radio(QStringLiteral("rb_hours"), QStringLiteral("仅小时"), params);
    disp_group = new QButtonGroup(this);
    disp_group->setObjectName(QStringLiteral("disp_group"));
    disp_group->setExclusive(true);
    for (QRadioButton* rb : {rb_both, rb_freq, rb_hours}) disp_group->addButton(rb);
    rb_both->setChecked(true);
    auto* display_row = new QHBoxLayout();
    for (QRadioButton* rb : {rb_both, rb_freq, rb_hours}) display_row->addWidget(rb);

    form->addRow(QStringLiteral("扇区数:"), n_sec);
    form->addRow(QStringLiteral("步长 (m/s):"), step);
    form->addRow(QStringLiteral("静风阈值 (m/s):"), calm);
    form->addRow(QStringLiteral("渐变色:"), cmap);
    form->addRow(QStringLiteral("扇区对齐:"), bm);
    form->addRow(QStringLiteral("风速范围 (m/s):"), speed_row);
    form->addRow(lbl_data_range);
    form->addRow(QStringLiteral("图例位置:"), leg);
    form->addRow(chk_calm);
    form->addRow(new QLabel(QStringLiteral("统计显示:"), params));
    form->addRow(display_row);
    controls->addWidget(params);

    btn_draw = pb::button(QStringLiteral("btn_draw"), QStringLiteral("生成 / 刷新 (自动)"), column);
    btn_stats = pb::button(QStringLiteral("btn_stats"), QStringLiteral("统计表格 (CSV)"), column);
    btn_save = pb::button(QStringLiteral("btn_save"), QStringLiteral("保存图片 (PNG)"), column);
    btn_export = pb::button(QStringLiteral("btn_export"), QStringLiteral("批量导出 12 个月"), column);
    for (QPushButton* b : {btn_draw, btn_stats, btn_save, btn_export}) controls->addWidget(b);
    // The stretch takes the spare height, so the groups and buttons stay together at the top of a
    // tall window.
    controls->addStretch(1);

    auto* chart_layout = new QVBoxLayout(chart_column);
    chart_layout->setContentsMargins(0, 0, 0, 0);
    canvas = new MplCanvas(chart_column, 100.0, false);
    canvas->setObjectName(QStringLiteral("canvas"));
    chart_layout->addWidget(canvas, 1);
    hover_label = pb::named<QLabel>(QStringLiteral("hover_label"),
                                QStringLiteral(" 鼠标移到扇区上查看该扇区的频率和小时数"), chart_column);
    // With a fixed height the strip cannot grow with its text, so hovering never changes the size
    // of the canvas above it.
    hover_label->setFixedHeight(28);
    hover_label->setStyleSheet(QStringLiteral("background: %1; color: %2; font-size: 11px; border-top: 1px solid %3;")
                                   .arg(QLatin1String(pb::colours::STRIP_DARK), QLatin1String(pb::colours::LINK_TEXT),
                                        QLatin1String(pb::colours::STRIP_BORDER_DARK)));
    chart_layout->addWidget(hover_label);

    // Factors 0 and 1 give the width gained by enlarging the window to the chart, while the
    // control column keeps its own.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({352, 880});
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->addWidget(splitter);
}

// Each key is the object name the widget got in build_controls, so renaming one means renaming
// both. The preset stands before the day boxes: choosing a preset can write a day range into them,
// so values applied in this order leave the days as given.
SimpleControls WindroseTab::simple_controls() const {
    return {{QStringLiteral("preset"), preset},
            {QStringLiteral("ds"), ds, QStringLiteral("preset")},
            {QStringLiteral("de"), de, QStringLiteral("preset")},
            {QStringLiteral("n_sec"), n_sec},
            {QStringLiteral("step"), step},     {QStringLiteral("calm"), calm},
            {QStringLiteral("cmap"), cmap},     {QStringLiteral("bm"), bm},
            {QStringLiteral("spd_lo"), spd_lo}, {QStringLiteral("spd_hi"), spd_hi},
            {QStringLiteral("leg"), leg},       {QStringLiteral("chk_calm"), chk_calm},
            {QStringLiteral("rb_both"), rb_both}, {QStringLiteral("rb_freq"), rb_freq},
            {QStringLiteral("rb_hours"), rb_hours}};
}

}  // namespace tavoline

namespace tavoline {

// To be called once: the connections are not unique, and a second call would run each handler
// twice per signal.
void WindroseTab::connect_controls() {
    // One slot serves all the plain inputs. It leaves a drawing pending, which is why
    // show_statistics and save_image call draw_pending before they use the result.
    const auto redraw = guard::guarded_slot(this, [this] { schedule_draw(); });
    connect(preset, &QComboBox::currentIndexChanged, this, guard::guarded_slot(this, [this] { preset_changed(); }));
    connect(ds, &QSpinBox::valueChanged, this, redraw);
    connect(de, &QSpinBox::valueChanged, this, redraw);
    connect(n_sec, &QComboBox::currentIndexChanged, this, redraw);
    connect(step, &QComboBox::currentTextChanged, this, redraw);
    connect(calm, &QDoubleSpinBox::valueChanged, this, redraw);
    connect(cmap, &QComboBox::currentIndexChanged, this, redraw);
    connect(bm, &QComboBox::currentIndexChanged, this, redraw);
    // editingFinished comes with Enter or when the focus leaves, so typing 12 does not set off a
    // drawing for the 1 on the way.
    connect(spd_lo, &QLineEdit::editingFinished, this, redraw);
    connect(spd_hi, &QLineEdit::editingFinished, this, redraw);
    connect(leg, &QComboBox::currentIndexChanged, this, redraw);
    connect(chk_calm, &QCheckBox::toggled, this, redraw);
    connect(rb_both, &QRadioButton::toggled, this, redraw);
    // The button skips schedule_draw and draws at once.
    connect(btn_draw, &QPushButton::clicked, this, [this] { draw_guarded(); });
    connect(btn_stats, &QPushButton::clicked, this,
            guard::guarded_slot(this, [this] { windrose_export::show_statistics(*this); }));
    connect(btn_save, &QPushButton::clicked, this,
            guard::guarded_slot(this, [this] { windrose_export::save_image(*this); }));
    connect(btn_export, &QPushButton::clicked, this,
            guard::guarded_slot(this, [this] { windrose_export::export_months(*this); }));
    // The mouse signals come from the FigureCanvas inside the MplCanvas, so the connection is made
    // to that inner widget.
    connect(canvas->canvas, &FigureCanvas::motion, this,
            guard::guarded_slot(this, [this](const ChartMouseEvent& event) { hover(event); }));
    connect(canvas->canvas, &FigureCanvas::button_released, this,
            guard::guarded_slot(this, [this] { legend_released(); }));
}

}  // namespace tavoline
