// The comfort page's result views: cards, lazily rendered tabs and the links back to the
// psychrometric chart.

#include "tabs/comfort/comfort_tab.h"

#include "tabs/comfort/comfort_figures.h"
#include "tabs/comfort/comfort_result_model.h"
#include "tabs/comfort/comfort_scenarios.h"
#include "tabs/comfort/comfort_views.h"

#include "charts/empty_figure.h"
#include "core/text_format.h"
#include "ui/mpl_canvas.h"
#include "ui/table_fill.h"

#include "ui/widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>
#include <array>

namespace tavoline {
namespace {

using text_format::qgrouped;

// Least widths by column, in the order of RESULT_HEADERS; a wider heading overrides its entry.
constexpr std::array<int, 19> HOURLY_WIDTHS{122, 72, 82, 74, 88, 108, 110, 115, 115, 120,
                                            112, 92, 95, 145, 105, 230, 105, 62, 62};

}  // namespace

// Brings the page into line with analysis_. Titles and notes are rewritten on each call, while the
// costly views are redone only when the result, the no-record state or the edited scenarios differ
// from what was last shown.
void ComfortTab::_show_analysis() {
    const ComfortNotes notes = analysis_->notes();
    range_label->setText(notes.range_label);
    range_detail->setText(notes.range_detail);
    section_utci->setTitle(notes.utci_title);
    utci_apply_note->setText(notes.utci_note);
    section_pmv->setTitle(notes.pmv_title);

    const std::shared_ptr<const ComfortResult>& result = analysis_->result();
    const bool no_record = analysis_->no_valid_record();
    // Results are compared by pointer, so a new object counts as new even with equal numbers.
    // shown_result_ shares ownership, which keeps the old address from being reused by a later
    // result and mistaken for it.
    if (result != shown_result_ || no_record != shown_no_record_) {
        shown_result_ = result;
        shown_no_record_ = no_record;
        // Between results the charts and cards keep what they showed; the hourly table and the
        // scenario hours never outlive their result.
        if (result) {
            _update_all_results();
        } else {
            result_model->set_result(nullptr);
            if (no_record) _show_no_result(notes.range_detail);
        }
        _update_scenarios();
    } else if (analysis_->edited_specs() != drawn_specs_) {
        // An edit in the table is on show already; other edits refill it.
        if (_updating_scenario_table) _draw_scenario_bars();
        else _update_scenarios();
    }
    scenario_note->setText(analysis_->scenarios_confirmed()
                               ? QStringLiteral("已应用工况并完成分析；重复进入本页将直接使用缓存。")
                               : comfort_scenarios::scenario_note(result.get()));
}

// Needs a result; the caller has checked for one. Fills the cards and the hourly table at once but
// draws just the open result tab, leaving the others to _render_result_tab. The hours on the cards
// are set against all analysed records, not just the valid ones.
void ComfortTab::_update_all_results() {
    const ComfortResult& r = *analysis_->result();
    const UtciSummary& summary = r.outdoor.summary;
    const std::int64_t total = r.count;
    cards.at(QStringLiteral("valid"))->setText(comfort_views::hours_percent(summary.valid_sun_hours, total));
    cards.at(QStringLiteral("heat"))->setText(comfort_views::hours_percent(summary.heat_stress_sun_hours, total));
    cards.at(QStringLiteral("delta"))->setText(comfort_views::delta_card(summary));
    cards.at(QStringLiteral("strategy"))->setText(comfort_views::hours_percent(r.strategy_union_hours, total));
    cards.at(QStringLiteral("pmv"))->setText(comfort_views::hours_percent(r.indoor.comfortable_hours, total));

    _strategy_rows.clear();
    _period_sources.clear();
    _utci_risk_profiles.clear();
    _utci_period_sources.clear();
    // Has to be emptied before the call below, which skips a tab already in the set and would
    // leave the previous result's charts on show.
    _rendered_result_tabs.clear();
    _render_result_tab(result_tabs->currentIndex());

    result_model->set_result(analysis_->result());
    detail_count->setText(comfort_views::row_count_text(total));
    // A column is never narrower than its head.
    const QHeaderView* head = result_table->horizontalHeader();
    for (int c = 0; c < int(HOURLY_WIDTHS.size()); ++c) {
        result_table->setColumnWidth(c, std::max(HOURLY_WIDTHS[std::size_t(c)], head->sectionSizeHint(c)));
    }
    result_table->horizontalHeader()->setStretchLastSection(true);
}

// Puts the reason on both canvases and empties what depended on the old result. The source lists
// go together with the tables, so a late row lookup fails its bounds check instead of jumping to a
// record of the old result.
void ComfortTab::_show_no_result(const QString& reason) {
    for (MplCanvas* canvas : {utci_canvas, strategy_canvas}) {
        empty_figure::draw(canvas->figure, reason);
        canvas->draw();
    }
    for (QTableWidget* table : {utci_table, utci_period_table, strategy_table, period_table}) table_fill::fill_texts(*table, {});
    for (const auto& [key, card] : cards) card->setText(QString::fromUtf16(text_format::NOT_AVAILABLE));
    utci_note->clear();
    _strategy_rows.clear();
    _period_sources.clear();
    _utci_risk_profiles.clear();
    _utci_period_sources.clear();
    _rendered_result_tabs.clear();
    detail_count->setText(comfort_views::row_count_text(0));
}

// Draws a tab the first time it is needed for the current result. Without a result the index is
// not recorded, so the tab is still drawn once one arrives.
void ComfortTab::_render_result_tab(int index) {
    if (!analysis_->result() || _rendered_result_tabs.contains(index)) return;
    // These are positions in result_tabs, so reordering the tabs means changing them here. Other
    // indexes have nothing to draw and are just recorded.
    if (index == 0) _update_utci();
    if (index == 1) _update_strategies();
    if (index == 2) _update_scenarios();
    _rendered_result_tabs.insert(index);
}

void ComfortTab::_update_utci() {
    const ComfortResult& r = *analysis_->result();
    // Kept as a member because the chart, the period table and the note below are all made from
    // the same profiles. The chart takes the first of them, and at(0) throws if there is none.
    _utci_risk_profiles = comfort_views::utci_risk_profiles(r);
    utci_canvas->clear_axes();
    comfort_figures::draw_utci(utci_canvas->figure, comfort_views::utci_aggregates(r), _utci_risk_profiles.at(0).profile);
    utci_canvas->draw();

    std::vector<QStringList> stress;
    for (std::size_t i = 0; i < outdoor_comfort::UTCI_CATEGORY_ORDER.size(); ++i) {
        // category_hours runs parallel to UTCI_CATEGORY_ORDER, so index i has to mean the same
        // category in both.
        const UtciCategoryHours& hours = r.outdoor.summary.category_hours[i];
        stress.push_back({QString::fromUtf16(outdoor_comfort::UTCI_CATEGORY_ORDER[i].label), qgrouped(hours.shade),
                          qgrouped(hours.sun)});
    }
    table_fill::fill_texts(*utci_table, stress);

    std::vector<QStringList> periods;
    for (const UtciPeriodRow& row : comfort_views::utci_period_rows(_utci_risk_profiles)) {
        periods.push_back({row.risk, row.period.start, row.period.end, qgrouped(row.period.hours)});
        // Entry n belongs to table row n, which _locate_utci_period relies on. The list is
        // appended to, so it has to be empty on entry; _update_all_results clears it ahead of the
        // render.
        _utci_period_sources.push_back(Eigen::Index(row.period.start_source));
    }
    table_fill::fill_texts(*utci_period_table, periods);
    utci_note->setText(comfort_views::utci_note(r, _utci_risk_profiles));
}

void ComfortTab::_update_strategies() {
    const ComfortResult& r = *analysis_->result();
    _strategy_rows = comfort_views::strategy_rows(r);
    std::vector<QStringList> rows;
    for (const StrategyRow& row : _strategy_rows) rows.push_back(comfort_views::strategy_cells(row, r.count));
    table_fill::fill_texts(*strategy_table, rows);
    strategy_table->selectRow(0);
    // Called directly so that the profile is drawn even when selectRow changes nothing, as Qt
    // reports no selection change for a row already selected.
    _show_strategy_profile(0);
}

// Draws one strategy's profile and refills period_table and _period_sources together, so that a
// row of the table and its entry in the list stay matched. A row outside the current strategies
// changes nothing.
void ComfortTab::_show_strategy_profile(int row) {
    if (row < 0 || row >= int(_strategy_rows.size())) return;
    const StrategyRow& strategy = _strategy_rows[std::size_t(row)];
    strategy_canvas->clear_axes();
    comfort_figures::draw_strategy_profile(strategy_canvas->figure, strategy);
    strategy_canvas->draw();
    std::vector<QStringList> periods;
    _period_sources.clear();
    for (const MaskPeriod& period : strategy.profile.periods) {
        // Records are shown from 1 but kept from 0: a start_source of 9 and an end_source of 11
        // read "10–12", while _period_sources stores 9.
        periods.push_back({period.start, period.end, qgrouped(period.hours),
                           QStringLiteral("%1–%2").arg(period.start_source + 1).arg(period.end_source + 1)});
        _period_sources.push_back(Eigen::Index(period.start_source));
    }
    table_fill::fill_texts(*period_table, periods);
}

// The mask counts positions in the result, whereas the chart is given EPW records: a mask of
// {false, true, true} with source_indices {5, 6, 9} highlights records 6 and 9.
void ComfortTab::_highlight_strategy_row(int row) {
    const std::shared_ptr<const ComfortResult>& result = analysis_->result();
    if (!result || row < 0 || row >= int(_strategy_rows.size())) return;
    const BoolMask& mask = _strategy_rows[std::size_t(row)].mask;
    std::vector<Eigen::Index> records;
    for (Eigen::Index p = 0; p < mask.size(); ++p)
        if (mask[p]) records.push_back(Eigen::Index(result->source_indices[p]));
    // The link may be null, in which case the highlight is skipped and _show_psychro still runs.
    if (auto* chart = main.link<ChartHighlights>()) chart->set_analysis_highlight(records, _strategy_rows[std::size_t(row)].name);
    _show_psychro();
}

// Shared last step of the period and hourly row lookups. It takes a 0-based EPW record, neither a
// table row nor a position in the result.
void ComfortTab::_locate_record(Eigen::Index record) {
    if (auto* chart = main.link<ChartHighlights>()) chart->_locate_mark_source(record);
    _show_psychro();
}

// Goes to the first record of the period. The bounds check also covers a list that has been
// cleared since the row was shown.
void ComfortTab::_locate_period(int row) {
    if (row >= 0 && row < int(_period_sources.size())) _locate_record(_period_sources[std::size_t(row)]);
}

void ComfortTab::_locate_utci_period(int row) {
    if (row >= 0 && row < int(_utci_period_sources.size())) _locate_record(_utci_period_sources[std::size_t(row)]);
}

// source_indices follows the displayed order, so a filtered or sorted row still finds its own
// record: if the table lists positions {2, 0} of a result with sources {5, 6, 9}, row 0 leads to
// record 9.
void ComfortTab::_locate_result_row(const QModelIndex& index) {
    if (!index.isValid() || !analysis_->result()) return;
    const int row = result_model->mapToSource(index).row();
    const std::vector<Eigen::Index>& sources = result_model->source_indices();
    if (row >= 0 && row < int(sources.size())) _locate_record(sources[std::size_t(row)]);
}

}  // namespace tavoline
