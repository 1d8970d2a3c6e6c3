/*
 * Shows the quality report of the loaded data and recomputes it, either at once on the calling
 * thread or as a cancellable background task. Both ways end in _apply_report, which swaps the
 * report and then refreshes the cards, the provenance line, the issue table and the change log. A
 * background run works on a snapshot and carries the digest of its input, so a result for data
 * that has since changed can be recognised. report_of_ remembers which dataset and digest the
 * shown report belongs to, which spares a recheck when nothing differs. Failure and cancellation
 * leave the shown report in place.
 */
#include "tabs/quality/quality_tab.h"

#include "core/file_io.h"
#include "core/result_cache.h"
#include "core/text_format.h"
#include "tabs/quality/quality_issue_model.h"
#include "tabs/quality/quality_view.h"
#include "ui/background_task.h"
#include "ui/page_builder.h"
#include "ui/prompts.h"
#include "ui/stat_card.h"
#include "ui/table_fill.h"
#include "ui/task_progress.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

namespace pb = page_builder;
using pb::guarded_slot;
using pb::named;

const QString TASK_NAME = u"数据质量重检"_s;

// The keys are looked up again with cards.at() in _apply_report and refresh_change_log; a key
// changed here must change there too.
constexpr std::array<StatCardEntry, 5> CARDS{{
    {"total", u"EPW记录", "#2d7ff9"},
    {"core_missing", u"核心字段缺失记录", "#e3a23b"},
    {"abnormal", u"含异常值的记录", "#e15b64"},
    {"excluded", u"被分析模块排除", "#8b6fd6"},
    {"changes", u"本项目变更", "#27a87d"},
}};

// on_theme_changed fills the placeholders in the order background, border, text colour.
const QString PROVENANCE_STYLE = u"background: %1; border: 1px solid %2; border-radius: 6px; padding: 7px; color: %3;"
                                 " font-family: Consolas, \"Microsoft YaHei\";"_s;

// What a recheck hands back: the report and the digest of the data it inspected.
struct QualityJobResult {
    std::shared_ptr<const QualityReport> report;
    // Travels with the report because the digest of the live data may differ by the time the
    // result is handled.
    QString input_sha256;
};

// Read-only, whole rows of one line each, every column fitted to its contents except the
// stretched ones. A wrapped cell would break a long record list at its first comma instead of
// eliding it.
void set_table_look(QTableView* table, QList<int> stretched) {
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // Resize modes are set per existing column, so the model and its columns must be in place
    // before this is called.
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        table->horizontalHeader()->setSectionResizeMode(
            c, stretched.contains(c) ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
}

// The record list may run to twenty numbers: fitted to its contents up to about four of
// them, the rest elided and in the cell's tooltip, so that the stretched texts keep the width.
void fit_record_column(QTableView* table) {
    const int cap = table->fontMetrics().horizontalAdvance(QStringLiteral("000000,000000,000000,000000…"));
    const int header = table->horizontalHeader()->sectionSizeHint(quality_view::RECORDS);
    // Public on the item view; the table's override measures the rows in view.
    const int cells = static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(quality_view::RECORDS);
    // The header's width is the lower limit and the cap the upper one for the cells. With header
    // 60 and cap 190, cells of 400 give 190 and cells of 40 give 60.
    table->setColumnWidth(quality_view::RECORDS, std::max(header, std::min(cells, cap)));
}

// A recheck's last word on the strip where no strip state of its own fits.
void show_outcome(TaskProgressPanel* strip, const QString& text) {
    strip->label->setText(text);
    // A definite range also ends the busy animation that Qt shows for a range of 0 to 0.
    strip->progress->setRange(0, 100);
    strip->progress->setValue(0);
    strip->cancel_button->setEnabled(false);
    strip->show();
}

}  // namespace

// report_ begins as an empty report, never null, and the inspection is replaceable through
// set_inspection.
QualityTab::QualityTab(PageHost& main)
    : TabPage(main),
      report_(std::make_shared<const QualityReport>()),
      _quality_controller(new BackgroundTaskController(this, u"data-quality"_s)),
      inspection_(&data_quality::inspect) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 10);
    root->setSpacing(7);

    auto* head = new QHBoxLayout();
    auto* head_text = new QVBoxLayout();
    head_text->addWidget(named<QLabel>(u"title"_s, u"数据质量中心"_s, this));
    auto* sub = named<QLabel>(u"sub"_s, u"统一查看 EPW 缺失规则、BSRN动态辐射检查、跨字段矛盾、分析排除记录与编辑变更。"_s, this);
    sub->setWordWrap(true);
    head_text->addWidget(sub);
    head->addLayout(head_text, 1);
    btn_refresh = pb::button(u"btn_refresh"_s, u"重新检测"_s, this);
    btn_export = pb::button(u"btn_export"_s, u"导出质量报告 CSV"_s, this);
    head->addWidget(btn_refresh);
    head->addWidget(btn_export);
    root->addLayout(head);

    // Keeps the strip's own object name: its style sheet addresses it by that name.
    task_progress = new TaskProgressPanel(this);
    root->addWidget(task_progress);

    provenance = named<QLabel>(u"provenance"_s, u"尚未载入数据。"_s, this);
    provenance->setWordWrap(true);
    provenance->setTextFormat(Qt::PlainText);  // paths come from files and projects
    provenance->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Gives the provenance label its first style, so it has to come after the label is created.
    on_theme_changed();
    root->addWidget(provenance);

    auto* card_grid = new QGridLayout();
    card_grid->setSpacing(7);
    StatCardLook look;
    look.frame_name = u"stat_card"_s;
    look.margins = {12, 8, 12, 8};
    look.title_style = u"color: %1; font-size: 11px;"_s.arg(QLatin1String(pb::colours::MUTED_TEXT));
    look.value_style = u"color: %1; font-size: 20px; font-weight: 700;"_s;
    cards = add_stat_card_row(*card_grid, this, CARDS, look);
    root->addLayout(card_grid);

    tabs = named<QTabWidget>(u"tabs"_s, this);
    QWidget* issues = pb::add_tab(tabs, u"数据问题"_s);
    auto* issues_layout = new QVBoxLayout(issues);
    issues_layout->setContentsMargins(0, 5, 0, 0);
    issue_note = named<QLabel>(u"muted"_s, u"尚未载入 EPW。"_s, issues);
    issue_note->setWordWrap(true);
    issue_table = named<QTableView>(u"issue_table"_s, issues);
    // Parented to the table, so the model is destroyed along with it.
    issue_model = new QualityIssueModel(issue_table);
    issue_table->setModel(issue_model);
    set_table_look(issue_table, {quality_view::REASON, quality_view::HANDLING});
    // Overrides the mode that set_table_look has just given this column. Under ResizeToContents
    // the header would set the width itself, and the one chosen by fit_record_column would not
    // hold.
    issue_table->horizontalHeader()->setSectionResizeMode(quality_view::RECORDS, QHeaderView::Interactive);
    issue_table->setAlternatingRowColors(true);
    // Rows keep one height, so a quarter of a million rows lay out at once.
    issue_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Header clicks sort; a third click on a column returns to report order.
    issue_table->horizontalHeader()->setSortIndicatorClearable(true);
    // setSortingEnabled(true) sorts at once by the current indicator, so the indicator is cleared
    // first to start in report order.
    issue_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    issue_table->setSortingEnabled(true);
    issues_layout->addWidget(issue_note);
    issues_layout->addWidget(issue_table, 1);

    QWidget* changes = pb::add_tab(tabs, u"变更记录"_s);
    auto* changes_layout = new QVBoxLayout(changes);
    changes_layout->setContentsMargins(0, 5, 0, 0);
    auto* note_row = new QHBoxLayout();
    auto* change_note =
        named<QLabel>(u"muted"_s, u"变更记录随 .tvl 项目保存；撤销不会删除历史，而会追加一条可追溯记录。"_s, changes);
    note_row->addWidget(change_note, 1);
    btn_editor = pb::button(u"btn_editor"_s, u"前往数据编辑"_s, changes);
    note_row->addWidget(btn_editor);
    const QStringList change_headers = quality_view::change_headers();
    change_table = named<QTableWidget>(u"change_table"_s, 0, int(change_headers.size()), changes);
    change_table->setHorizontalHeaderLabels(change_headers);
    set_table_look(change_table, {int(change_headers.size()) - 1});
    changes_layout->addLayout(note_row);
    changes_layout->addWidget(change_table, 1);
    root->addWidget(tabs, 1);

    connect(btn_refresh, &QPushButton::clicked, this, guarded_slot(this, [this] { request_refresh(); }));
    connect(btn_export, &QPushButton::clicked, this, guarded_slot(this, [this] { _export(); }));
    connect(btn_editor, &QPushButton::clicked, this,
            guarded_slot(this, [this] { tab_page::show_page(this->main, this->main.editor); }));
    connect(task_progress, &TaskProgressPanel::cancel_requested, this, guarded_slot(this, [this] { _cancel_quality(); }));
    // Comes after the widgets are built, since the handlers use the strip and both buttons.
    _wire_controller();
    main.register_background_controller(_quality_controller);
}

QualityTab::~QualityTab() {
    // An outcome that arrives after the page is gone must find nothing to call.
    _quality_controller->shutdown();
}

// The shown report stays as it is; only its mark is reset, to the value _apply_report writes when
// no data is loaded. The next check for a current report then asks for a new run.
void QualityTab::set_inspection(Inspection inspection) {
    inspection_ = std::move(inspection);
    report_of_ = {0, {}};  // another inspection makes another report
}

void QualityTab::_wire_controller() {
    BackgroundTaskController* c = _quality_controller;
    connect(c, &BackgroundTaskController::progressed, this,
            guarded_slot(this, [this](int percent, const QString& text) { task_progress->update_progress(percent, text); }));
    // Runs when the controller has nothing left to do. Rechecking is possible again in any case,
    // exporting only with data loaded.
    connect(c, &BackgroundTaskController::idle, this, guarded_slot(this, [this] {
                btn_refresh->setEnabled(true);
                btn_export->setEnabled(main.epw != nullptr);
            }));
    connect(c, &BackgroundTaskController::completed, this, guarded_slot(this, [this](const QString&, double seconds) {
                task_progress->finish(u"数据质量重检完成"_s, seconds);
            }));
    connect(c, &BackgroundTaskController::cancelled, this, guarded_slot(this, [this] {
                task_progress->cancelled(u"数据质量重检已取消；上一次完整报告仍保留。"_s);
            }));
    connect(c, &BackgroundTaskController::discarded, this, guarded_slot(this, [this] { _on_discarded(); }));
}

// With a visible window the recheck waits for the event loop and then runs in the background. With
// a hidden window the report is computed inside this call and is ready when it returns.
void QualityTab::on_data_changed() {
    _quality_controller->invalidate(true);
    if (window()->isVisible()) {
        // A load that inspected the data under its busy dialog has left nothing to recheck.
        QTimer::singleShot(0, this, guarded_slot(this, [this] {
            // Asked when the timer fires and not when it is set, so a report applied in between
            // still counts.
            if (!_report_is_current()) request_refresh();
        }));
    } else {
        refresh_report();
    }
}

// Blocks until the inspection is done. The inspection gets no task context, and a null dataset
// when nothing is loaded, so a replacement passed to set_inspection must accept both.
void QualityTab::refresh_report() {
    _quality_controller->invalidate(true);
    _apply_report(std::make_shared<const QualityReport>(inspection_(main.epw.get(), nullptr)),
                  main.epw ? result_cache::working_digest(main.epw) : QString());
}

// Both parts are needed: the instance id tells apart two loads with equal content, and the digest
// notices edits within one loaded dataset.
bool QualityTab::_report_is_current() const {
    return main.epw && report_of_.first == main.epw->instance_id() &&
           report_of_.second == result_cache::working_digest(main.epw);
}

// Returns true only if a background task was started. Without data the empty state is applied
// directly and the result is false; it is also false while a recheck is running, which then
// continues undisturbed.
bool QualityTab::request_refresh() {
    if (!main.epw) {
        refresh_report();
        return false;
    }
    if (_quality_controller->active()) {
        task_progress->duplicate(TASK_NAME);
        return false;
    }
    // The digest kept since the last noted edit: every committed edit notes itself.
    const QString digest = result_cache::working_digest(main.epw);
    // The worker reads this snapshot, so edits made during the run do not reach it. Digest and
    // snapshot are taken one after the other in this call and describe the same data.
    std::shared_ptr<const EPWData> snapshot = epw_io::immutable_snapshot(main.epw);
    task_progress->begin(u"正在后台重新检测数据质量；可取消并保留现有报告。"_s);
    // Disabled before the start, so that the idle handler, whenever it runs, has the last word on
    // both buttons.
    btn_refresh->setEnabled(false);
    btn_export->setEnabled(false);

    TaskCallbacks callbacks;
    callbacks.on_success = [this](const std::any& value) { _accept_quality_result(value); };
    callbacks.on_failure = [this](const QString& detail) { _show_quality_failure(detail); };
    // Compares the live digest with the one taken at the start: if the run began at A and an edit
    // led to B, the result is stale. Data that is no longer loaded counts as stale too.
    callbacks.stale_check = [this, digest] { return !main.epw || result_cache::working_digest(main.epw) != digest; };
    const bool started = _quality_controller->start(
        TASK_NAME,
        [inspection = inspection_, snapshot = std::move(snapshot), digest](TaskContext& context) {
            return QualityJobResult{std::make_shared<const QualityReport>(inspection(snapshot.get(), &context)), digest};
        },
        std::move(callbacks));
    // A refused start cannot be relied on to bring an idle signal, so the buttons are restored
    // here. Data is known to be loaded at this point, so exporting may be enabled as well.
    if (!started) {
        btn_refresh->setEnabled(true);
        btn_export->setEnabled(true);
    }
    return started;
}

void QualityTab::_accept_quality_result(const std::any& value) {
    // The type must match what the worker lambda returns; any other type makes any_cast throw.
    const auto& result = std::any_cast<const QualityJobResult&>(value);
    // Passes on the digest of the inspected data instead of asking for the current one, so
    // report_of_ states what was really checked.
    _apply_report(result.report, result.input_sha256);
}

// Touches neither report_ nor report_of_, which is what makes the promise in the text true.
void QualityTab::_show_quality_failure(const QString& detail) {
    // The prompts have no detail pane; the detail follows the text.
    prompts().message(this, QMessageBox::Critical, u"数据质量重检失败"_s,
                      u"后台重检未完成；上一次完整报告仍保留。\n\n"_s + detail);
    show_outcome(task_progress, u"数据质量重检失败；上一次完整报告仍保留。"_s);
}

void QualityTab::_cancel_quality() {
    // Without a running task the strip keeps its last outcome and is not overwritten by a
    // cancelling notice.
    if (!_quality_controller->active()) return;
    _quality_controller->cancel();
    // Only announces the request; the final text comes from the cancelled handler.
    task_progress->cancelling(u"已请求取消数据质量重检；上一次报告不会被覆盖。"_s);
}

// The replacement run is started from a zero timer, so this handler returns to the controller
// before request_refresh asks whether a task is active. A hidden window gets no automatic rerun.
void QualityTab::_on_discarded() {
    show_outcome(task_progress, u"数据或项目已变化，旧的重检结果已丢弃。"_s);
    if (main.epw && window()->isVisible())
        QTimer::singleShot(0, this, guarded_slot(this, [this] { request_refresh(); }));
}

// After construction this is the one place that replaces report_, always together with its mark in
// report_of_. The report must not be null, as it is dereferenced at once. Both members are set
// before the display steps, which read them.
void QualityTab::_apply_report(std::shared_ptr<const QualityReport> report, const QString& digest) {
    report_ = std::move(report);
    report_of_ = {main.epw ? main.epw->instance_id() : 0, digest};
    const QualityReport::Summary& s = report_->summary;
    // Four of the five cards come from the summary; "changes" depends on the change log and is
    // filled by refresh_change_log.
    for (const auto& [key, count] : {std::pair{"total", s.total}, std::pair{"core_missing", s.core_missing},
                                     std::pair{"abnormal", s.abnormal}, std::pair{"excluded", s.excluded}})
        cards.at(QString::fromLatin1(key))->setText(text_format::qgrouped(count));

    _show_provenance();
    issue_model->set_report(report_);
    // Measured after the model has the new rows, since the width follows their contents.
    fit_record_column(issue_table);
    issue_note->setText(quality_view::issue_note(*report_, main.epw != nullptr));
    refresh_change_log();
}

void QualityTab::_show_provenance() {
    // Stays empty when nothing is loaded, and provenance_text then gets no source to describe.
    std::optional<quality_view::Provenance> source;
    if (main.epw) {
        const DataOrigin& from = main.origin();
        source = quality_view::Provenance{from.project_path, from.file_path, quality_view::source_digest(main),
                                          result_cache::working_digest(main.epw)};
    }
    provenance->setText(quality_view::provenance_text(source));
}

// A new project path alters only the provenance line, so the report is not computed again.
void QualityTab::on_project_path_changed() {
    if (report_) _show_provenance();
}

void QualityTab::refresh_change_log() {
    // When this returns true, the table and the "changes" card keep their earlier contents until
    // the method runs again.
    if (postpone_until_shown(Postponed::change_log, [this] { refresh_change_log(); })) return;
    const auto& log = main.change_log;
    // Newest first.
    table_fill::fill(*change_table, int(log.size()), [&log](int row) {
        table_fill::Row items;
        // Counts back from the end of the log: with three entries, row 0 shows entry 2 and row 2
        // shows entry 0.
        for (const QString& cell : quality_view::change_cells(log[log.size() - 1 - std::size_t(row)])) {
            auto* item = new QTableWidgetItem(cell);
            item->setToolTip(quality_view::literal_tooltip(cell));
            items.push_back(item);
        }
        return items;
    });
    cards.at(u"changes"_s)->setText(text_format::qgrouped(std::int64_t(log.size())));
}

// Writes the report currently held, in report order and without a new inspection; the table's
// sorting has no effect on the file.
void QualityTab::_export() {
    if (!main.epw) {
        prompts().message(this, QMessageBox::Information, u"提示"_s, u"请先打开 EPW 或 .tvl 项目。"_s);
        return;
    }
    QString path = prompts().save_file_name(this, u"导出数据质量报告"_s, u"tavoline_data_quality.csv"_s, u"CSV (*.csv)"_s);
    // An empty path means the dialog was cancelled, so it must be tested before the suffix is
    // added.
    if (path.isEmpty()) return;
    path = quality_view::with_csv_suffix(path);
    try {
        file_io::write_file(path, quality_view::csv_report(*report_, main.origin().file_path, main.change_log));
    } catch (const TavolineError& error) {
        prompts().message(this, QMessageBox::Critical, u"导出失败"_s, error.message());
        return;
    }
    prompts().message(this, QMessageBox::Information, u"完成"_s, u"已导出："_s + path);
}

void QualityTab::on_theme_changed() {
    const bool light = main.theme() == PageHost::Theme::light;
    const QString border = light ? u"#d3dae6"_s : u"#3b4558"_s;
    const QString prov_bg = light ? u"#f4f8fc"_s : u"#151a24"_s;
    const QString prov_text = light ? u"#315a7d"_s : u"#8fbce8"_s;
    // The three-argument form of arg() replaces all placeholders in one pass, in the order
    // background, border, text.
    provenance->setStyleSheet(PROVENANCE_STYLE.arg(prov_bg, border, prov_text));
}

}  // namespace tavoline
