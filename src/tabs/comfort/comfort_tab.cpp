#include "tabs/comfort/comfort_tab.h"

#include "ui/page_builder.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace tavoline {
namespace {

namespace pb = page_builder;
using pb::named;

// The strategy zones in the order of the screening engine, with their keys.
constexpr std::array<std::pair<const char16_t*, const char*>, 7> STRATEGY_ITEMS{{
    {u"被动太阳能采暖", "passive_solar"},
    {u"加湿", "humidification"},
    {u"自然通风", "natural_ventilation"},
    {u"高热容量", "thermal_mass"},
    {u"夜间通风蓄冷", "night_ventilation"},
    {u"蒸发冷却", "evaporative_cooling"},
    {u"除湿", "dehumidification"},
}};

}  // namespace

ComfortTab::ComfortTab(PageHost& main) : TabPage(main) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 6, 8, 8);
    root->setSpacing(6);

    auto* header = new QHBoxLayout();
    auto* text_block = new QVBoxLayout();
    auto* title = named<QLabel>(QStringLiteral("title"), QStringLiteral("人体热环境与气候策略分析"), this);
    auto* subtitle = named<QLabel>(
        QStringLiteral("sub"),
        QStringLiteral("室外UTCI与Givoni策略采用焓湿图当前范围内的EPW数据；室内PMV仅采用人工设定工况。"), this);
    subtitle->setWordWrap(true);
    text_block->addWidget(title);
    text_block->addWidget(subtitle);
    header->addLayout(text_block, 1);
    btn_chart_top = pb::button(QStringLiteral("btn_chart_top"), QStringLiteral("返回焓湿图查看"), this);
    header->addWidget(btn_chart_top);
    root->addLayout(header);

    auto* column = new QWidget();
    auto* left = new QVBoxLayout(column);
    left->setContentsMargins(3, 3, 3, 3);
    left->setSpacing(6);

    auto* range_group = new QGroupBox(QStringLiteral("分析范围（与焓湿图联动）"), column);
    auto* range_layout = new QVBoxLayout(range_group);
    range_label = named<QLabel>(QStringLiteral("range_label"), QStringLiteral("尚未载入 EPW"), range_group);
    range_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    range_detail = named<QLabel>(QStringLiteral("muted"), QStringLiteral("请先打开气象文件。"), range_group);
    for (QLabel* label : {range_label, range_detail}) label->setWordWrap(true);
    btn_sync = pb::button(QStringLiteral("btn_sync"), QStringLiteral("强制同步并重新分析"), range_group);
    range_layout->addWidget(range_label);
    range_layout->addWidget(range_detail);
    range_layout->addWidget(btn_sync);
    left->addWidget(range_group);

    section_utci = named<CollapsibleSection>(QStringLiteral("section_utci"), QStringLiteral("UTCI室外辐射情景 · 已应用"),
                                             column, true);
    btn_apply_utci = pb::button(QStringLiteral("btn_apply_utci"), QStringLiteral("应用UTCI参数并分析"), section_utci);
    section_utci->content_layout->addWidget(btn_apply_utci);
    left->addWidget(section_utci);

    section_layers =
        named<CollapsibleSection>(QStringLiteral("section_layers"), QStringLiteral("焓湿图联动图层"), column, true);
    QWidget* layers = section_layers->content;
    chk_pmv_layer = pb::check(QStringLiteral("chk_pmv_layer"), QStringLiteral("标出人工室内PMV工况点"), false, layers);
    chk_pmv_layer->setToolTip(QStringLiteral("只显示人工室内工况点，不对EPW室外点进行PMV评价。"));
    chk_reference_layer =
        pb::check(QStringLiteral("chk_reference_layer"), QStringLiteral("显示室内舒适参考区（示意）"), false, layers);
    chk_reference_layer->setToolTip(QStringLiteral("参考区仅用于工程示意，不构成ASHRAE 55合规判定。"));
    chk_strategy_layer =
        pb::check(QStringLiteral("chk_strategy_layer"), QStringLiteral("显示Givoni-Milne策略筛选区"), false, layers);
    strategy_layer_choice = pb::control<QComboBox>(QStringLiteral("strategy_layer_choice"), layers);
    strategy_layer_choice->addItem(QStringLiteral("全部策略（概览）"));
    for (const auto& [label, key] : STRATEGY_ITEMS) {
        strategy_layer_choice->addItem(QString::fromUtf16(label), QString::fromLatin1(key));
    }
    auto* choice_row = new QHBoxLayout();
    choice_row->addWidget(new QLabel(QStringLiteral("显示策略:"), layers));
    choice_row->addWidget(strategy_layer_choice, 1);
    btn_chart = pb::button(QStringLiteral("btn_chart"), QStringLiteral("应用图层并进入焓湿图"), layers);
    QVBoxLayout* layers_layout = section_layers->content_layout;
    for (QCheckBox* box : {chk_pmv_layer, chk_reference_layer, chk_strategy_layer}) layers_layout->addWidget(box);
    layers_layout->addLayout(choice_row);
    layers_layout->addWidget(btn_chart);
    left->addWidget(section_layers);

    section_pmv = named<CollapsibleSection>(QStringLiteral("section_pmv"), QStringLiteral("室内PMV人工设定工况 · 3套"),
                                            column, false);
    QWidget* pmv_box = section_pmv->content;
    auto* pmv_layout = new QGridLayout();
    btn_add_scenario = pb::button(QStringLiteral("btn_add_scenario"), QStringLiteral("＋ 新增工况"), pmv_box);
    btn_copy_scenario = pb::button(QStringLiteral("btn_copy_scenario"), QStringLiteral("复制选中"), pmv_box);
    btn_delete_scenario = pb::button(QStringLiteral("btn_delete_scenario"), QStringLiteral("删除选中"), pmv_box);
    btn_default_scenarios = pb::button(QStringLiteral("btn_default_scenarios"), QStringLiteral("恢复三套默认"), pmv_box);
    btn_apply = pb::button(QStringLiteral("btn_apply"), QStringLiteral("应用室内工况并分析"), pmv_box);
    btn_point_save = pb::button(QStringLiteral("btn_point_save"), QStringLiteral("保存为室内工况"), pmv_box);
    btn_point_mark = pb::button(QStringLiteral("btn_point_mark"), QStringLiteral("标注到焓湿图"), pmv_box);
    pmv_layout->addWidget(btn_add_scenario, 0, 0);
    pmv_layout->addWidget(btn_copy_scenario, 0, 1);
    pmv_layout->addWidget(btn_delete_scenario, 1, 0);
    pmv_layout->addWidget(btn_default_scenarios, 1, 1);
    pmv_layout->addWidget(btn_apply, 2, 0, 1, 2);
    pmv_layout->addWidget(btn_point_save, 3, 0);
    pmv_layout->addWidget(btn_point_mark, 3, 1);
    section_pmv->content_layout->addLayout(pmv_layout);
    left->addWidget(section_pmv);

    section_export =
        named<CollapsibleSection>(QStringLiteral("section_export"), QStringLiteral("导出与报告"), column, false);
    QWidget* export_box = section_export->content;
    auto* export_layout = new QGridLayout();
    btn_csv = pb::button(QStringLiteral("btn_csv"), QStringLiteral("CSV"), export_box);
    btn_xlsx = pb::button(QStringLiteral("btn_xlsx"), QStringLiteral("Excel"), export_box);
    btn_html = pb::button(QStringLiteral("btn_html"), QStringLiteral("HTML报告"), export_box);
    btn_pdf = pb::button(QStringLiteral("btn_pdf"), QStringLiteral("PDF报告"), export_box);
    btn_reset = pb::button(QStringLiteral("btn_reset"), QStringLiteral("恢复默认工况与UTCI假设"), export_box);
    export_layout->addWidget(btn_csv, 0, 0);
    export_layout->addWidget(btn_xlsx, 0, 1);
    export_layout->addWidget(btn_html, 1, 0);
    export_layout->addWidget(btn_pdf, 1, 1);
    export_layout->addWidget(btn_reset, 2, 0, 1, 2);
    section_export->content_layout->addLayout(export_layout);
    left->addWidget(section_export);
    left->addStretch(1);

    QScrollArea* scroll = pb::control_scroll(QStringLiteral("control_scroll"), column, 365);
    auto* body = new QHBoxLayout();
    body->setSpacing(8);
    body->addWidget(scroll);
    body->addStretch(1);  // the result area takes this place
    root->addLayout(body, 1);

    for (QCheckBox* box : {chk_pmv_layer, chk_reference_layer, chk_strategy_layer}) {
        connect(box, &QCheckBox::toggled, this, pb::guarded_slot(this, [this] { _push_overlays_to_psychro(); }));
    }
    connect(btn_chart_top, &QPushButton::clicked, this, [this] { tab_page::show_page(this->main, this->main.psychro); });
    sync_overlays_from_psychro();
}

void ComfortTab::on_data_changed() {
    result.reset();
    if (main.tabs && main.tabs->currentWidget() == this) {
        request_analysis();
        return;
    }
    range_label->setText(QStringLiteral("已载入数据 · 进入本页后同步焓湿图范围"));
    range_detail->setText(QStringLiteral("分析结果尚未计算。"));
}

nlohmann::json ComfortTab::project_state() const { return nlohmann::json::object(); }

void ComfortTab::restore_project_state(const nlohmann::json& /*state*/) {}

void ComfortTab::on_theme_changed() {}

DirtyTrackedWidgets ComfortTab::dirty_tracked_widgets() const {
    return {tab_page::tracked_inputs(*this),
            {btn_apply, btn_apply_utci, btn_reset, btn_add_scenario, btn_copy_scenario, btn_delete_scenario,
             btn_default_scenarios, btn_point_save, btn_point_mark},
            {}};
}

void ComfortTab::sync_overlays_from_psychro() {
    const auto* chart = main.link<ComfortOverlaySwitches>();
    if (!chart) return;
    const ComfortOverlays overlays = chart->comfort_overlays();
    const std::array<std::pair<QCheckBox*, bool>, 3> pairs{{
        {chk_pmv_layer, overlays.pmv},
        {chk_reference_layer, overlays.reference},
        {chk_strategy_layer, overlays.strategy},
    }};
    for (const auto& [own, on] : pairs) {
        const QSignalBlocker blocker(own);
        own->setChecked(on);
    }
}

void ComfortTab::_push_overlays_to_psychro() {
    if (auto* chart = main.link<ComfortOverlaySwitches>()) {
        chart->set_comfort_overlays(
            {chk_pmv_layer->isChecked(), chk_reference_layer->isChecked(), chk_strategy_layer->isChecked()});
    }
}

void ComfortTab::request_analysis(bool show_message, bool force) {
    // With the window hidden the analysis runs at once on this thread. The background
    // analysis joins this page with the comfort workspace's engine.
    if (!window()->isVisible()) refresh_analysis(show_message, force);
}

void ComfortTab::refresh_analysis(bool /*show_message*/, bool /*force*/) {
    if (!main.epw || !main.link<AnalysisPeriodSource>()) {
        result.reset();
        _show_no_data();
    }
}

void ComfortTab::_show_no_data() {
    range_label->setText(QStringLiteral("尚未载入 EPW"));
    range_detail->setText(QStringLiteral("请先打开气象文件。"));
}

nlohmann::json ComfortTab::result_snapshot() const {
    // Without a result, and while an analysis runs, the snapshot is the empty record; the
    // comfort workspace builds it from its result.
    return nlohmann::json::object();
}

bool ComfortTab::_cancel_analysis() { return false; }

std::optional<QStringList> ComfortTab::visible_strategy_keys() const {
    if (strategy_layer_choice->currentIndex() <= 0) return std::nullopt;
    return QStringList{strategy_layer_choice->currentData().toString()};
}

std::optional<SourceScenario> ComfortTab::scenario_for_source(Eigen::Index /*record*/) const {
    return std::nullopt;  // no result holds any record yet
}

std::vector<ScenarioPoint> ComfortTab::applied_scenario_points() const { return {}; }

}  // namespace tavoline
