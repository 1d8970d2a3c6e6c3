/*
 * Builds the comfort page and connects it to its analysis model, its background controllers and
 * the psychrometric chart. Inputs sit in a scrolling column on the left, with stat cards and
 * result tabs on the right. UTCI edits go into the model as a draft and take effect through an
 * apply button; the model's changed signal then drives _show_analysis. The layer check boxes and
 * the chart's own switches mirror each other through ComfortOverlaySwitches, and the chart can ask
 * the page for the visible strategy, the scenario of a record and the applied points.
 */
#include "tabs/comfort/comfort_tab.h"

#include "tabs/comfort/comfort_export_ui.h"
#include "tabs/comfort/comfort_result_model.h"
#include "tabs/comfort/comfort_utci_form.h"

#include "core/errors.h"
#include "core/text_format.h"
#include "ui/background_task.h"
#include "ui/guard.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/stat_card.h"
#include "ui/task_progress.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <utility>

namespace tavoline {
namespace {

namespace pb = page_builder;
using pb::named;

// Each entry holds a key, the title and a colour. The size is spelled out, so adding a card means
// raising the 5 as well.
constexpr std::array<StatCardEntry, 5> CARD_SPECS{{
    {"valid", u"UTCI有效小时", "#2d7ff9"},
    {"heat", u"无遮挡热应激", "#d9634e"},
    {"delta", u"遮阳改善 ΔUTCI P95", "#2e91b7"},
    {"strategy", u"Givoni策略潜力", "#20a8b8"},
    {"pmv", u"室内工况舒适覆盖", "#27a87d"},
}};

}  // namespace

// The model and both controllers are children of the page, so Qt deletes them with it.
ComfortTab::ComfortTab(PageHost& main)
    : TabPage(main),
      analysis_(new ComfortAnalysisModel(this)),
      _analysis_controller(new BackgroundTaskController(this, QStringLiteral("comfort_analysis"))),
      _export_controller(new BackgroundTaskController(this, QStringLiteral("comfort_export"))) {
    // Named, so that what watches the page's runs finds them.
    _analysis_controller->setObjectName(QStringLiteral("comfort_analysis"));
    _export_controller->setObjectName(QStringLiteral("comfort_export"));
    // The order matters: _wire connects widgets that _build_layout creates, so the pointers must
    // be set first.
    _build_layout();
    _wire();
    ComfortExportUi::initialize(*this);
    // Only the export controller is registered with the host here; has_running_work and
    // cancel_work answer for analysis runs.
    main.register_background_controller(_export_controller);
    _load_settings();
    // Connected after _load_settings, so a change signalled while loading does not reach
    // _show_analysis through this connection. The call below draws the first state once.
    connect(analysis_, &ComfortAnalysisModel::changed, this, [this] { _show_analysis(); });
    _show_analysis();
}

ComfortTab::~ComfortTab() {
    // A late outcome must not reach a page that is going.
    _analysis_controller->shutdown();
}

// Only creates and arranges widgets; signals are connected afterwards in _wire. Object names are
// set along the way, and members keep the widgets that other methods use.
void ComfortTab::_build_layout() {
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

    // One panel serves two uses: _cancel_analysis writes its progress state here, and
    // on_data_changed uses it to report that an old export is being stopped.
    analysis_busy_frame = named<TaskProgressPanel>(QStringLiteral("analysis_busy_frame"), this);
    analysis_busy_frame->setFixedHeight(42);
    analysis_busy_frame->progress->setTextVisible(false);
    analysis_busy_frame->progress->setFixedWidth(220);
    analysis_busy_frame->cancel_button->setObjectName(QStringLiteral("btn_cancel_analysis"));
    analysis_busy_frame->cancel_button->setText(QStringLiteral("取消分析"));
    analysis_busy_frame->cancel_button->setToolTip(QStringLiteral("安全停止当前后台计算，并保留上一次完整结果。"));
    analysis_busy_frame->cancel_button->hide();
    // A hidden widget takes no space in the layout, so the body moves up until the panel is shown.
    analysis_busy_frame->hide();
    // A room of its own between the header and the body, so that it covers no control while
    // it runs.
    root->addWidget(analysis_busy_frame);

    auto* body = new QHBoxLayout();
    body->setSpacing(8);
    root->addLayout(body, 1);
    control_scroll = pb::control_scroll(QStringLiteral("control_scroll"), this, 365);
    body->addWidget(control_scroll);
    QWidget* column = control_scroll->widget();
    column->setMinimumWidth(0);
    // With the Ignored policy the column's width hint does not count, so a long label or button
    // text cannot demand a wider column.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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

    // The closing true or false of each section matches the fallback in comfort_settings::read:
    // true for utci and layers, false for pmv and export.
    section_utci = named<CollapsibleSection>(QStringLiteral("section_utci"), QStringLiteral("UTCI室外辐射情景 · 已应用"),
                                             column, true);
    utci_form = new UtciForm(section_utci->content);
    section_utci->content_layout->addWidget(utci_form);
    btn_apply_utci = pb::button(QStringLiteral("btn_apply_utci"), QStringLiteral("应用UTCI参数并分析"), section_utci);
    utci_apply_note = named<QLabel>(QStringLiteral("utci_apply_note"), QStringLiteral("参数已应用"), section_utci);
    utci_apply_note->setWordWrap(true);
    section_utci->content_layout->addWidget(utci_apply_note);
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
    // This entry must stay first and carries no data: visible_strategy_keys takes index 0 to mean
    // no restriction. The entries after it carry the zone key as their data.
    strategy_layer_choice->addItem(QStringLiteral("全部策略（概览）"));
    for (const ComfortZone& zone : comfort_analysis::passive_strategy_zones())
        strategy_layer_choice->addItem(zone.name, zone.key);
    auto* choice_row = new QHBoxLayout();
    choice_row->addWidget(new QLabel(QStringLiteral("显示策略:"), layers));
    choice_row->addWidget(strategy_layer_choice, 1);
    btn_chart = pb::button(QStringLiteral("btn_chart"), QStringLiteral("应用图层并进入焓湿图"), layers);
    QVBoxLayout* layers_layout = section_layers->content_layout;
    for (QCheckBox* box : {chk_pmv_layer, chk_reference_layer, chk_strategy_layer}) layers_layout->addWidget(box);
    layers_layout->addLayout(choice_row);
    layers_layout->addWidget(btn_chart);

    section_pmv = named<CollapsibleSection>(QStringLiteral("section_pmv"),
                                            QStringLiteral("室内PMV人工设定工况"),
                                            column, false);
    scenario_form = new ScenarioForm(section_pmv->content);
    btn_manage_pmv = pb::button(QStringLiteral("btn_manage_pmv"), QStringLiteral("打开室内工况表"), section_pmv->content);
    btn_apply = pb::button(QStringLiteral("btn_apply"), QStringLiteral("应用室内工况并分析"), section_pmv->content);
    section_pmv->content_layout->addWidget(scenario_form);
    section_pmv->content_layout->addWidget(btn_manage_pmv);
    section_pmv->content_layout->addWidget(btn_apply);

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

    for (CollapsibleSection* section : {section_utci, section_layers, section_pmv, section_export})
        left->addWidget(section);
    // Takes up the spare height, so the sections stay at the top when they are folded.
    left->addStretch(1);

    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(6);
    right->addWidget(_build_cards());
    result_tabs = named<QTabWidget>(QStringLiteral("result_tabs"), this);
    // Runs before _wire connects currentChanged, so the index change caused by adding the first
    // tab does not call _render_result_tab through that connection.
    _build_result_tabs();
    right->addWidget(result_tabs, 1);
    auto* disclaimer = named<QLabel>(
        QStringLiteral("muted"),
        QStringLiteral("PMV为人工室内工况；UTCI为EPW开阔场地无遮挡日照/遮挡直射情景；结果不替代建筑模拟、实测或合规审查。"),
        this);
    disclaimer->setWordWrap(true);
    right->addWidget(disclaimer);
    body->addLayout(right, 1);
}

// Returns the holder for the caller to place; the cards themselves stay reachable through the
// cards member.
QWidget* ComfortTab::_build_cards() {
    auto* holder = new QWidget(this);
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    StatCardLook look;
    look.frame_name = QStringLiteral("stat_card");
    look.margins = {9, 7, 9, 7};
    look.title_name = QStringLiteral("muted");
    // %1 is the place for the card's colour, so the style must keep it when it is edited.
    look.value_style = QStringLiteral("font-size: 17px; font-weight: bold; color: %1; background: transparent; border: none;");
    cards = add_stat_card_row(*grid, holder, CARD_SPECS, look);
    return holder;
}

// Each handler is wrapped by guarded_slot with the page as its owner. Signals that also fire on
// changes made by code need care in their handlers: toggled and currentIndexChanged do, clicked
// does not.
void ComfortTab::_wire() {
    const auto slot = [this](auto handler) { return pb::guarded_slot(this, std::move(handler)); };
    connect(btn_chart_top, &QPushButton::clicked, this, slot([this] { _show_psychro(); }));
    connect(btn_sync, &QPushButton::clicked, this, slot([this] { request_analysis(true, true); }));
    for (QCheckBox* box : {chk_pmv_layer, chk_reference_layer, chk_strategy_layer})
        connect(box, &QCheckBox::toggled, this, slot([this] { _push_overlays_to_psychro(); }));
    connect(strategy_layer_choice, &QComboBox::currentIndexChanged, this, slot([this] { _strategy_layer_changed(); }));
    // Pushes the switches before changing page, so the chart already has the current layers when
    // it appears, even if no box was touched.
    connect(btn_chart, &QPushButton::clicked, this, slot([this] {
                _push_overlays_to_psychro();
                _show_psychro();
            }));
    connect(analysis_busy_frame, &TaskProgressPanel::cancel_requested, this, slot([this] { _cancel_analysis(); }));
    connect(_analysis_controller, &BackgroundTaskController::progressed, this,
            slot([this](int percent, const QString& text) { _background_analysis_progress(percent, text); }));
    // Hands over the whole form on each edit, but only as a draft; the applied settings change
    // through btn_apply_utci.
    connect(utci_form, &UtciForm::edited, this, slot([this] { analysis_->set_draft_utci(utci_form->settings()); }));
    connect(btn_apply_utci, &QPushButton::clicked, this, slot([this] { _apply_utci_settings(); }));
    connect(btn_apply, &QPushButton::clicked, this, slot([this] { _apply_scenarios(); }));
    _wire_scenarios();
    connect(btn_reset, &QPushButton::clicked, this, slot([this] { _restore_defaults(); }));
    const auto sections = _named_sections();
    for (const auto& [section, name] : sections) {
        // clicked is used instead of toggled because setChecked does not emit it, so restoring a
        // section's state from code does not write it back. The key is captured as its own
        // QString, since the loop variables do not outlast the loop.
        connect(section->toggle, &QToolButton::clicked, this,
                slot([this, key = QString::fromLatin1(name)](bool expanded) { _save_section_state(key, expanded); }));
    }
    connect(result_tabs, &QTabWidget::currentChanged, this, slot([this](int index) { _render_result_tab(index); }));
}

// Deals with an export of the old data first, then informs the model, and only then asks for a new
// analysis, so the request meets a model that already knows about the change.
void ComfortTab::on_data_changed() {
    // The message appears only when invalidate reports true; otherwise the panel is left as it is.
    if (_export_controller->invalidate(true)) {
        analysis_busy_frame->cancelling(QStringLiteral("输入数据已变化，正在停止旧导出；旧任务不会覆盖目标文件。"));
        analysis_busy_frame->show();
    }
    analysis_->data_changed(main.epw != nullptr);
    // Only the page in front starts an analysis at once. A page in the background is merely marked
    // through the model, which avoids a run for results nobody is looking at.
    if (main.tabs && main.tabs->currentWidget() == this) request_analysis();
}

// The button list is kept by hand: a button outside it, such as btn_sync or btn_chart, is not
// reported here. Ordinary inputs are collected by tracked_inputs.
DirtyTrackedWidgets ComfortTab::dirty_tracked_widgets() const {
    return {tab_page::tracked_inputs(*this),
            {btn_apply, btn_apply_utci, btn_reset, btn_add_scenario, btn_copy_scenario, btn_delete_scenario,
             btn_default_scenarios, btn_point_save, btn_point_mark},
            {}};
}

void ComfortTab::_show_psychro() { tab_page::show_page(main, main.psychro); }

// Copies the chart's switches into the boxes, the reverse of _push_overlays_to_psychro. Without a
// linked chart the boxes keep their state.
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
        // Without the blocker, setChecked would emit toggled and push half-updated boxes back:
        // with all three layers on in the chart and all boxes off, the first change would send
        // true, false, false.
        const QSignalBlocker blocker(own);
        own->setChecked(on);
    }
}

// Sends all three states together, whichever box changed, so the chart receives a complete set.
void ComfortTab::_push_overlays_to_psychro() {
    if (auto* chart = main.link<ComfortOverlaySwitches>()) {
        chart->set_comfort_overlays(
            {chk_pmv_layer->isChecked(), chk_reference_layer->isChecked(), chk_strategy_layer->isChecked()});
    }
}

void ComfortTab::_strategy_layer_changed() {
    // The chart reads the choice through visible_strategy_keys when it draws.
    if (!_restoring) _save_settings();
    auto* chart = main.link<ComfortOverlaySwitches>();
    // A redraw is needed only when data is loaded and the strategy layer is on; otherwise the
    // choice is picked up at a later draw.
    if (chart && main.epw && chart->comfort_overlays().strategy) chart->redraw_comfort_overlays();
}

// None means all strategies. Index 0 is the overview entry and -1 an empty selection, and both
// give none; a later entry gives a list with its single key.
std::optional<QStringList> ComfortTab::visible_strategy_keys() const {
    if (strategy_layer_choice->currentIndex() <= 0) return std::nullopt;
    return QStringList{strategy_layer_choice->currentData().toString()};
}

// Finds the position of an EPW record in the result, since the result's columns are indexed by
// position and not by record. With source indices 10, 11, 15, record 15 is position 2 and reads
// pmv[2]. No result, or a record outside the analysed range, gives none.
std::optional<SourceScenario> ComfortTab::scenario_for_source(Eigen::Index record) const {
    const std::shared_ptr<const ComfortResult>& result = analysis_->result();
    if (!result) return std::nullopt;
    const IntColumn& sources = result->source_indices;
    for (Eigen::Index p = 0; p < sources.size(); ++p) {
        if (sources[p] != record) continue;
        const double pmv = result->indoor.pmv[p];
        const QString name = result->indoor.scenario_name.value(qsizetype(p));
        // The record was analysed but has no PMV: the name is still returned, and PPD is set to
        // NaN too, so the caller can tell this from a record that was not found.
        if (!std::isfinite(pmv)) return SourceScenario{name, std::nan(""), std::nan("")};
        return SourceScenario{name, pmv, result->indoor.ppd[p]};
    }
    return std::nullopt;
}

// Uses the applied definitions, so unsaved edits of the draft do not appear on the chart. Disabled
// scenarios are left out, and the independent point comes last.
std::vector<ScenarioPoint> ComfortTab::applied_scenario_points() const {
    std::vector<ScenarioPoint> points;
    for (const auto& [key, def] : analysis_->applied_specs()) {
        if (!def.enabled) continue;
        // A stored scenario that does not convert is left off the chart instead of failing its draw.
        try {
            (void)comfort_inputs::scenario_from_spec(def);
        } catch (const TavolineError&) {
            continue;
        }
        // Reached only by a definition that converts; the conversion above is done for its check
        // and its result is dropped.
        const SpecMetrics metrics = comfort_inputs::spec_metrics(def);
        points.push_back({def.name, def.tdb, def.rh, metrics.pmv, metrics.ppd, metrics.comfortable});
    }
    // Needs both the mark and a calculated result. Only this point carries the extra named values,
    // because the scenario points pass just temperature, humidity and their metrics.
    if (_independent_marked && _independent_result) {
        const IndependentPointResult& p = *_independent_result;
        points.push_back({QStringLiteral("独立PMV点"), p.tdb, p.rh, p.pmv, p.ppd, p.comfortable,
                          {{"tr", p.tr},
                           {"air_speed", p.air_speed},
                           {"met", p.met},
                           {"clo", p.clo},
                           {"operative", p.operative},
                           {"state", p.state.toStdString()}}});
    }
    return points;
}

// Counts the analysis alone; a running export does not make this true.
bool ComfortTab::has_running_work() const { return _analysis_controller->active(); }

void ComfortTab::cancel_work() {
    // The model gives up its run before the controller is invalidated, so it no longer expects an
    // outcome when the task stops.
    analysis_->abandon_run();
    _analysis_controller->invalidate(true);
}

bool ComfortTab::_cancel_analysis() {
    // The model is told even when there turns out to be nothing to cancel; in that case the result
    // is false and the panel stays unchanged.
    analysis_->cancel_requested();
    if (!_analysis_controller->cancel()) return false;
    analysis_busy_frame->label->setText(QStringLiteral("正在安全停止分析，请稍后…"));
    // An empty range turns the bar into a busy indicator, as the time until the task stops is
    // unknown. The button is disabled so that the request is not repeated meanwhile.
    analysis_busy_frame->progress->setRange(0, 0);
    analysis_busy_frame->cancel_button->setEnabled(false);
    return true;
}

}  // namespace tavoline
