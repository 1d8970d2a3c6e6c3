/*
 * Keeps the revision, log, unsaved-changes flag and undo stack in step with each write to the
 * working dataset. An edit opens with begin_edit, which snapshots its cells, writes through
 * Edit::data() and ends in commit or cancel; until then `editing_` blocks a load, an undo and a
 * second edit. Commit and undo both finish in publish_and_log, so the listener hears of the data
 * first and of the log entry second. Listener calls run synchronously, after the state they report
 * has been stored. An Edit holds a plain pointer to its document, so the document must stay in
 * place for as long as the edit is open.
 */
#include "core/weather_document.h"

#include "core/errors.h"
#include "core/epw_fields.h"
#include "core/result_cache.h"

#include <exception>
#include <iterator>
#include <utility>

namespace tavoline {

namespace {

// What a user reads when a road of the program reaches the document at the wrong moment.
constexpr const char* BUSY_EDIT_LOAD = "数据仍在修改中，暂不能打开其他数据：请完成或取消当前修改后再打开。";
constexpr const char* BUSY_EDIT_EDIT = "上一项修改尚未完成：请完成或取消它，再进行新的修改。";
constexpr const char* BUSY_EDIT_UNDO = "上一项修改尚未完成，暂不能撤销：请完成或取消它后再撤销。";
constexpr const char* NO_DATA = "尚未加载数据，无法修改：请先打开 EPW 文件或 .tvl 项目。";
constexpr const char* CLOSED_EDIT = "这项修改已经结束，未再写入数据：请重新进行修改。";

QStringList field_names(const std::vector<int>& fields) {
    QStringList names;
    for (const int field : fields) names << epw_io::field_name(field);
    return names;
}

}  // namespace

WeatherDocument::WeatherDocument(DocumentListener& listener) : listener_(listener) {}

// The refusal comes before any member changes, so a blocked load leaves everything as it was. An
// open Edit would otherwise restore or commit a snapshot of the old dataset into the new one; the
// undo steps are dropped for the same reason.
std::shared_ptr<const EPWData> WeatherDocument::replace(std::shared_ptr<EPWData> data, std::vector<ChangeLogEntry> log,
                                                        bool dirty) {
    if (editing_) throw StateError(QString::fromUtf8(BUSY_EDIT_LOAD));
    data_ = std::move(data);
    // Both members now point to the new dataset, so the returned pointer is what keeps the old one
    // alive for the caller.
    std::shared_ptr<const EPWData> previous = std::exchange(view_, data_);
    undo_.clear();
    log_ = std::move(log);
    set_dirty(dirty);
    return previous;
}

void WeatherDocument::set_dirty(bool dirty) {
    if (dirty_ == dirty) return;
    dirty_ = dirty;
    listener_.dirty_changed();
}

bool WeatherDocument::mark_dirty() {
    if (!data_ || dirty_ || !listener_.tracks_changes()) return false;
    set_dirty(true);
    return true;
}

void WeatherDocument::log(ChangeLogEntry entry) {
    entry.time = listener_.log_time();
    log_.push_back(std::move(entry));
    // At 501 entries, the end minus 500 is the second entry, so just the oldest goes.
    if (log_.size() > MAX_CHANGE_LOG) log_.erase(log_.begin(), log_.end() - std::ptrdiff_t(MAX_CHANGE_LOG));
    mark_dirty();
    listener_.entry_logged();
}

std::optional<WeatherDataChange> WeatherDocument::publish(const std::optional<QStringList>& fields,
                                                          const std::optional<std::vector<std::int64_t>>& records,
                                                          const QString& reason) {
    if (!data_) return std::nullopt;
    // Raised before the change is built, so the first publication carries 1.
    ++revision_;
    result_cache::note_edit(*data_);
    const WeatherDataChange change = WeatherDataChange::create(revision_, fields, records, reason);
    // Marked before the listener is called: if data_published throws, the flag is already on.
    mark_dirty();
    listener_.data_published(change);
    return change;
}

std::optional<WeatherDataChange> WeatherDocument::publish_and_log(const std::optional<QStringList>& fields,
                                                                  const std::optional<std::vector<std::int64_t>>& records,
                                                                  const QString& reason, ChangeLogEntry entry) {
    std::optional<WeatherDataChange> change;
    std::exception_ptr failure;
    try {
        change = publish(fields, records, reason);
    } catch (...) {
        failure = std::current_exception();
    }
    // The exception is held instead of left to unwind, since unwinding would skip this call.
    log(std::move(entry));
    if (failure) std::rethrow_exception(failure);
    return change;
}

WeatherDocument::Edit WeatherDocument::begin_edit(std::vector<Eigen::Index> records, std::vector<int> fields,
                                                  Writes writes) {
    if (!data_) throw StateError(QString::fromUtf8(NO_DATA));
    if (editing_) throw StateError(QString::fromUtf8(BUSY_EDIT_EDIT));
    // Built before `editing_` is set: if the snapshot throws, no edit stays marked open without an
    // Edit to close it.
    EditorUndoSnapshot step(data_->data, std::move(records), std::move(fields), log_.size());
    if (writes == Writes::cells_and_source_texts) step.keep_source_texts(*data_);
    editing_ = true;
    return Edit(*this, std::move(step));
}

bool WeatherDocument::undo(const QString& reason, const ChangeLogEntry& entry) {
    if (editing_) throw StateError(QString::fromUtf8(BUSY_EDIT_UNDO));
    if (undo_.empty() || !data_) return false;
    // Has to precede the restore: it works from the matrix as it stands, and afterwards the cells
    // to report already hold their old values.
    const matrix_change::MatrixChange undone = undo_.back().undo_change(data_->data);
    undo_.back().restore(*data_);
    undo_.pop_back();
    publish_and_log(field_names(undone.fields), undone.records, reason, entry);
    return true;
}

WeatherDocument::Edit::Edit(WeatherDocument& document, EditorUndoSnapshot step)
    : document_(&document), step_(std::move(step)) {}

// The emptied `document_` turns the source's destructor into a no-op; without that, its cancel
// would close an edit that now lives here.
WeatherDocument::Edit::Edit(Edit&& other) noexcept
    : document_(std::exchange(other.document_, nullptr)), step_(std::exchange(other.step_, std::nullopt)) {}

WeatherDocument::Edit::~Edit() { cancel(); }

EPWData& WeatherDocument::Edit::data() {
    if (!document_) throw StateError(QString::fromUtf8(CLOSED_EDIT));
    return *document_->data_;
}

// A null `document_` marks a closed edit, so a repeated cancel, or the destructor after a commit,
// does nothing.
void WeatherDocument::Edit::cancel() {
    if (!document_) return;
    step_->restore(*document_->data_);
    document_->editing_ = false;
    document_ = nullptr;
    step_.reset();
}

std::optional<WeatherDataChange> WeatherDocument::Edit::commit(const QStringList& fields,
                                                               const std::optional<std::vector<std::int64_t>>& records,
                                                               const QString& reason,
                                                               const std::function<ChangeLogEntry()>& entry) {
    if (!document_) throw StateError(QString::fromUtf8(CLOSED_EDIT));
    // From here the destructor no longer restores, so a failing publication leaves the written
    // cells in place.
    WeatherDocument& document = *std::exchange(document_, nullptr);
    document.editing_ = false;
    // With 30 steps already kept this makes 31 and the loop drops the oldest; popping the front of
    // a deque leaves the reference to its last element valid.
    EditorUndoSnapshot& step = document.undo_.emplace_back(std::move(*step_));
    step_.reset();
    while (document.undo_.size() > MAX_UNDO) document.undo_.pop_front();
    step.narrow(document.data_->data);
    // The consistency step may have written a field the edit did not name.
    QStringList published = fields;
    for (const QString& field : field_names(step.edit_change(document.data_->data).fields)) {
        if (!published.contains(field)) published << field;
    }
    return document.publish_and_log(published, records, reason, entry());
}

}  // namespace tavoline
