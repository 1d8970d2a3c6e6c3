#include "tabs/timeseries/timeseries_tab.h"

#include "ui/page_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace tavoline {
namespace {

namespace pb = page_builder;
using pb::named;

constexpr std::array<std::pair<const char*, const char16_t*>, 12> VAR_LABELS{{
    {"drybulb", u"干球温度 (°C)"},
    {"dewpoint", u"露点温度 (°C)"},
    {"rh", u"相对湿度 (%)"},
    {"pressure", u"本站气压 (Pa)"},
    {"wind_dir", u"风向 (deg)"},
    {"wind_speed", u"风速 (m/s)"},
    {"horiz_ir", u"天空红外辐射 (Wh/m²)"},
    {"glob_horiz_rad", u"全球水平辐射 (Wh/m²)"},
    {"diff_horiz_rad", u"散射水平辐射 (Wh/m²)"},
    {"tot_sky_cover", u"总云量 (tenths)"},
    {"visibility", u"能见度 (km)"},
    {"precip_water", u"可降水量 (mm)"},
}};

QComboBox* variable_combo(const QString& name, const QString& current, QWidget* parent) {
    auto* box = pb::control<QComboBox>(name, parent);
    for (const auto& [field, label] : VAR_LABELS) box->addItem(QString::fromUtf16(label), QString::fromLatin1(field));
    box->setCurrentText(current);
    return box;
}

// The threshold and range boxes: one decimal.
QDoubleSpinBox* number(const QString& name, double lo, double hi, double step, double value, QWidget* parent) {
    return pb::double_spin(name, {.minimum = lo, .maximum = hi, .value = value, .step = step, .decimals = 1}, parent);
}

}  // namespace

TimeseriesTab::TimeseriesTab(PageHost& main) : TabPage(main) {
    auto* column = new QWidget();
    column->setFixedWidth(288);
    auto* controls = new QVBoxLayout(column);
    controls->setContentsMargins(4, 4, 4, 4);

    auto* g_var = named<QGroupBox>(QStringLiteral("g_var"), QStringLiteral("变量"), column);
    var = variable_combo(QStringLiteral("var"), QStringLiteral("干球温度 (°C)"), g_var);
    (new QVBoxLayout(g_var))->addWidget(var);
    controls->addWidget(g_var);

    auto* g_mode = named<QGroupBox>(QStringLiteral("g_mode"), QStringLiteral("图表类型"), column);
    auto* form = new QFormLayout(g_mode);
    cat = pb::combo(QStringLiteral("cat"),
                    {QStringLiteral("时序曲线"), QStringLiteral("时空分布"), QStringLiteral("统计分析"),
                     QStringLiteral("范围与阈值")},
                    g_mode);
    mode = pb::combo(QStringLiteral("mode"),
                     {QStringLiteral("逐时曲线"), QStringLiteral("逐时剖面(24h)"), QStringLiteral("逐月"),
                      QStringLiteral("逐周"), QStringLiteral("逐日")},
                     g_mode);
    mode_hint = named<QLabel>(QStringLiteral("mode_hint"),
                              QStringLiteral("逐时数据直接连线；默认全年，可在下方按 月份+日期 多选任意时段；仅选单月时横轴自动变为日期"),
                              g_mode);
    mode_hint->setWordWrap(true);
    chk_mean = pb::check(QStringLiteral("chk_mean"), QStringLiteral("平均"), true, g_mode);
    chk_max = pb::check(QStringLiteral("chk_max"), QStringLiteral("最大"), true, g_mode);
    chk_min = pb::check(QStringLiteral("chk_min"), QStringLiteral("最小"), true, g_mode);
    auto* stat_row = new QHBoxLayout();
    for (QCheckBox* box : {chk_mean, chk_max, chk_min}) stat_row->addWidget(box);
    chk_cross_midnight = pb::check(QStringLiteral("chk_cross_midnight"), QStringLiteral("跨午夜"), false, g_mode);
    chk_cross_midnight->setToolTip(QStringLiteral("例如22:00至次日06:00"));
    thr_cond = pb::combo(QStringLiteral("thr_cond"), {QStringLiteral("大于"), QStringLiteral("小于"), QStringLiteral("介于")},
                         g_mode);
    thr_lo = number(QStringLiteral("thr_lo"), -999, 99999, 1, 25, g_mode);
    thr_hi = number(QStringLiteral("thr_hi"), -999, 99999, 1, 30, g_mode);
    chk_mark = pb::check(QStringLiteral("chk_mark"), QStringLiteral("标注最大/最小值"), true, g_mode);
    rng_lo = number(QStringLiteral("rng_lo"), -999, 99999, 1, -10, g_mode);
    rng_hi = number(QStringLiteral("rng_hi"), -999, 99999, 1, 40, g_mode);
    rng_step = number(QStringLiteral("rng_step"), 0.1, 1000, 0.5, 1.0, g_mode);
    pdf_bins = pb::spin(QStringLiteral("pdf_bins"), {.minimum = 10, .maximum = 200, .value = 50, .step = 10}, g_mode);
    pdf_bins->setToolTip(QStringLiteral("PDF 直方分组数：越大曲线越细，越小越平滑"));
    var2 = variable_combo(QStringLiteral("var2"), QStringLiteral("全球水平辐射 (Wh/m²)"), g_mode);

    form->addRow(QStringLiteral("类别:"), cat);
    form->addRow(QStringLiteral("图表:"), mode);
    form->addRow(mode_hint);
    form->addRow(QStringLiteral("显示:"), stat_row);
    form->addRow(chk_cross_midnight);
    form->addRow(thr_cond);
    form->addRow(QStringLiteral("阈值:"), thr_lo);
    form->addRow(QStringLiteral("~"), thr_hi);
    form->addRow(chk_mark);
    form->addRow(QStringLiteral("下限:"), rng_lo);
    form->addRow(QStringLiteral("上限:"), rng_hi);
    form->addRow(QStringLiteral("步长:"), rng_step);
    form->addRow(QStringLiteral("分组数:"), pdf_bins);
    form->addRow(QStringLiteral("Y 轴:"), var2);
    controls->addWidget(g_mode);

    btn_draw = pb::button(QStringLiteral("btn_draw"), QStringLiteral("绘制 / 刷新"), column);
    btn_export = pb::button(QStringLiteral("btn_export"), QStringLiteral("导出图片 (PNG/PDF)"), column);
    btn_stats = pb::button(QStringLiteral("btn_stats"), QStringLiteral("统计表格"), column);
    for (QPushButton* b : {btn_draw, btn_export, btn_stats}) controls->addWidget(b);
    controls->addStretch(1);

    QScrollArea* scroll = pb::control_scroll({}, column, 304, false);
    auto* root = new QHBoxLayout(this);
    root->addWidget(scroll);
    root->addStretch(1);  // the chart canvas takes this place
}

void TimeseriesTab::on_data_changed() {}

SimpleControls TimeseriesTab::simple_controls() const {
    return {{QStringLiteral("var"), var},
            {QStringLiteral("cat"), cat},
            {QStringLiteral("mode"), mode},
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

nlohmann::json TimeseriesTab::project_state() const { return nlohmann::json::object(); }

void TimeseriesTab::restore_project_state(const nlohmann::json& /*state*/) {}

}  // namespace tavoline
