/*
 * Builds the page's fixed-width control column and keeps the set of highlighted records that other
 * pages read. The constructor creates the widgets and the redraw timer before it connects them,
 * and clicks and timer ticks run through guard::guarded. Highlight state changes only in
 * set_analysis_highlight, which also decides whether the clear button shows. The route to the
 * comfort page runs the other way: it hands over to main.comfort and then switches the window's
 * tab.
 */
#include "tabs/psychro_tab.h"

#include "tabs/comfort_tab.h"
#include "ui/guard.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavoline {
namespace {

using tab_page::named;

// Wrapping is needed because the column has a fixed width: a long text grows downwards and does
// not get cut off at the right.
QLabel* note(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

PsychroTab::PsychroTab(PageHost& main) : TabPage(main) {
    // The column has no parent at first; the scroll area takes ownership of it in setWidget below.
    auto* column = new QWidget();
    column->setFixedWidth(320);
    auto* controls = new QVBoxLayout(column);
    controls->setContentsMargins(4, 4, 4, 4);

    auto* g_comfort = named<QGroupBox>(QStringLiteral("g_comfort"), QStringLiteral("舒适性与被动策略分析"), column);
    auto* comfort_layout = new QVBoxLayout(g_comfort);
    comfort_layout->addWidget(note(QStringLiteral("室内PMV工况、室外UTCI与被动设计策略联动分析。"),
                                   QStringLiteral("font-size: 10px;"), g_comfort));
    chk_pmv = named<QCheckBox>(QStringLiteral("chk_pmv"), QStringLiteral("标出人工室内PMV工况点"), g_comfort);
    chk_pmv->setToolTip(QStringLiteral("在焓湿图上标出人体热环境页已应用的人工室内工况；EPW室外点不参与PMV。"));
    pmv_hint = note(QStringLiteral("人工室内工况与EPW室外气象点分开显示；非合规结论"),
                    QStringLiteral("font-size: 9px; color: #8b94a3; margin-left: 18px;"), g_comfort);
    // note() sets no object name, unlike named(), so this label gets its name here.
    pmv_hint->setObjectName(QStringLiteral("pmv_hint"));
    chk_ashrae = named<QCheckBox>(QStringLiteral("chk_ashrae"), QStringLiteral("显示室内舒适参考区（示意，非合规判定）"),
                                  g_comfort);
    chk_givoni = named<QCheckBox>(QStringLiteral("chk_givoni"), QStringLiteral("显示 Givoni-Milne 简化气候策略筛选区"),
                                  g_comfort);
    chk_givoni->setToolTip(QStringLiteral("Givoni-Milne 被动策略区：在焓湿图上标注可利用被动式设计的气候区间。\n"
                                          "· 被动太阳能加热区：可利用太阳能采暖维持舒适的温湿度范围\n"
                                          "· 蒸发冷却区：可通过直接/间接蒸发冷却降温的气候范围"));
    btn_open_comfort = named<QPushButton>(QStringLiteral("btn_open_comfort"), QStringLiteral("进入人体热环境分析"),
                                          g_comfort);
    btn_open_comfort->setToolTip(QStringLiteral("配置室内PMV工况，并查看室外UTCI与被动策略完整时段。"));
    btn_clear_analysis_highlight = named<QPushButton>(QStringLiteral("btn_clear_analysis_highlight"),
                                                      QStringLiteral("清除分析结果高亮"), g_comfort);
    // Hidden until set_analysis_highlight receives at least one index.
    btn_clear_analysis_highlight->hide();
    comfort_layout->addWidget(chk_pmv);
    comfort_layout->addWidget(pmv_hint);
    comfort_layout->addWidget(chk_ashrae);
    comfort_layout->addWidget(chk_givoni);
    comfort_layout->addWidget(note(QStringLiteral("ⓘ PMV图层是室内状态参考背景，不把EPW室外点当成实际室内舒适结果。"),
                                   QStringLiteral("font-size: 10px; color: #8b94a3;"), g_comfort));
    comfort_layout->addWidget(btn_open_comfort);
    comfort_layout->addWidget(btn_clear_analysis_highlight);
    controls->addWidget(g_comfort);

    auto* g_ctrl = named<QGroupBox>(QStringLiteral("g_ctrl"), QStringLiteral("操作"), column);
    auto* ctrl_layout = new QVBoxLayout(g_ctrl);
    btn_send_air = named<QPushButton>(QStringLiteral("btn_send_air"), QStringLiteral("发送选中时刻 → 空气处理"), g_ctrl);
    btn_send_air->setToolTip(QStringLiteral("将当前选中的真实 EPW 时刻及来源记录发送为空气处理状态点"));
    btn_send_air->setEnabled(false);  // enabled while a data point is selected
    ctrl_layout->addWidget(btn_send_air);
    controls->addWidget(g_ctrl);
    controls->addStretch(1);

    auto* scroll = named<QScrollArea>(QStringLiteral("control_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The column is 320 wide, so 336 leaves 16 pixels for the vertical scroll bar. With the
    // horizontal bar switched off, a narrower area would hide the column's right edge with no way
    // to reach it.
    scroll->setFixedWidth(336);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(column);
    auto* root = new QHBoxLayout(this);
    root->addWidget(scroll);
    root->addStretch(1);  // the chart column takes this place

    draw_timer_ = new QTimer(this);
    // Single shot with a restart on each request merges a burst into one redraw: requests at 0,
    // 100 and 150 ms give one draw at about 350 ms.
    draw_timer_->setSingleShot(true);
    draw_timer_->setInterval(200);
    connect(draw_timer_, &QTimer::timeout, this, [this] { guard::guarded(this, [this] { draw(); }); });
    connect(btn_open_comfort, &QPushButton::clicked, this,
            [this] { guard::guarded(this, [this] { _open_comfort_analysis(); }); });
    connect(btn_clear_analysis_highlight, &QPushButton::clicked, this,
            [this] { guard::guarded(this, [this] { clear_analysis_highlight(); }); });
}

void PsychroTab::on_data_changed() { _update_ui(); }

nlohmann::json PsychroTab::project_state() const { return nlohmann::json::object(); }

void PsychroTab::restore_project_state(const nlohmann::json& /*state*/) {}

void PsychroTab::on_theme_changed() {}

// The length comes from the argument and not from main.epw, so the mask fits whichever dataset the
// caller passes.
BoolMask PsychroTab::_get_mask(const EPWData& dataset) const {
    return BoolMask::Constant(dataset.n_rows, true);  // the whole year until the period controls exist
}

// Must name the same period that _get_mask selects; change the two together.
QString PsychroTab::_period_text() const { return QStringLiteral("全年"); }

void PsychroTab::_update_ui() {}

void PsychroTab::draw() {}

// Starting a running QTimer begins its interval again, so the wait counts from the last request.
void PsychroTab::_schedule_draw() { draw_timer_->start(); }

// Replaces the earlier highlight and keeps the order of first occurrence: {5, 3, 5} becomes {5,
// 3}. The indices are not checked against the number of records. Do not pass the vector that
// analysis_highlight() returns, since clearing the member would empty the input before the loop
// reads it.
void PsychroTab::set_analysis_highlight(const std::vector<Eigen::Index>& indices, const QString& label) {
    highlight_indices_.clear();
    for (Eigen::Index i : indices) {
        if (std::find(highlight_indices_.begin(), highlight_indices_.end(), i) == highlight_indices_.end()) {
            highlight_indices_.push_back(i);
        }
    }
    highlight_label_ = label;
    // Tests the stored list, so an empty input hides the button again even when a label is given.
    btn_clear_analysis_highlight->setVisible(!highlight_indices_.empty());
    if (main.epw) draw();
}

// Goes through the setter so that the indices, the label, the button and the chart change
// together.
void PsychroTab::clear_analysis_highlight() { set_analysis_highlight({}, {}); }

void PsychroTab::_locate_mark_source(Eigen::Index /*index*/) {
    if (!main.epw) return;
    draw();
}

// Does nothing while there is no comfort page. The overlay states are carried over before the
// refresh, and the tab is switched last, after both calls have returned.
void PsychroTab::_open_comfort_analysis() {
    if (!main.comfort) return;
    main.comfort->sync_overlays_from_psychro();
    main.comfort->refresh_analysis(false, false);
    main.tabs->setCurrentWidget(main.comfort);
}

}  // namespace tavoline
