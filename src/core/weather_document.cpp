#include "core/weather_document.h"

#include "core/epw_fields.h"
#include "core/result_cache.h"

#include <exception>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace tavoline {

namespace {

QStringList field_names(const std::vector<int>& fields) {
    QStringList names;
    for (const int field : fields) names << epw_io::field_name(field);
    return names;
}

}  // namespace

WeatherDocument::WeatherDocument(DocumentListener& listener) : listener_(listener) {}

std::shared_ptr<const EPWData> WeatherDocument::replace(std::shared_ptr<EPWData> data, std::vector<ChangeLogEntry> log,
                                                        bool dirty) {
    if (editing_) throw std::logic_error("a dataset replaced during an edit");
    data_ = std::move(data);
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
    if (log_.size() > MAX_CHANGE_LOG) log_.erase(log_.begin(), log_.end() - std::ptrdiff_t(MAX_CHANGE_LOG));
    mark_dirty();
    listener_.entry_logged();
}

std::optional<WeatherDataChange> WeatherDocument::publish(const std::optional<QStringList>& fields,
                                                          const std::optional<std::vector<std::int64_t>>& records,
                                                          const QString& reason) {
    if (!data_) return std::nullopt;
    ++revision_;
    result_cache::note_edit(*data_);
    const WeatherDataChange change = WeatherDataChange::create(revision_, fields, records, reason);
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
    log(std::move(entry));
    if (failure) std::rethrow_exception(failure);
    return change;
}

WeatherDocument::Edit WeatherDocument::begin_edit(std::vector<Eigen::Index> records, std::vector<int> fields) {
    if (!data_) throw std::logic_error("an edit without data");
    if (editing_) throw std::logic_error("an edit begun while another is open");
    EditorUndoSnapshot step(data_->data, std::move(records), std::move(fields), log_.size());
    editing_ = true;
    return Edit(*this, std::move(step));
}

bool WeatherDocument::undo(const QString& reason, const ChangeLogEntry& entry) {
    if (editing_) throw std::logic_error("an undo during an edit");
    if (undo_.empty() || !data_) return false;
    const matrix_change::MatrixChange undone = undo_.back().undo_change(data_->data);
    undo_.back().restore(data_->data);
    undo_.pop_back();
    publish_and_log(field_names(undone.fields), undone.records, reason, entry);
    return true;
}

WeatherDocument::Edit::Edit(WeatherDocument& document, EditorUndoSnapshot step)
    : document_(&document), step_(std::move(step)) {}

WeatherDocument::Edit::Edit(Edit&& other) noexcept
    : document_(std::exchange(other.document_, nullptr)), step_(std::exchange(other.step_, std::nullopt)) {}

WeatherDocument::Edit::~Edit() { cancel(); }

EPWData& WeatherDocument::Edit::data() {
    if (!document_) throw std::logic_error("a write through a closed edit");
    return *document_->data_;
}

void WeatherDocument::Edit::cancel() {
    if (!document_) return;
    step_->restore(document_->data_->data);
    document_->editing_ = false;
    document_ = nullptr;
    step_.reset();
}

std::optional<WeatherDataChange> WeatherDocument::Edit::commit(const QStringList& fields,
                                                               const std::optional<std::vector<std::int64_t>>& records,
                                                               const QString& reason,
                                                               const std::function<ChangeLogEntry()>& entry) {
    if (!document_) throw std::logic_error("a closed edit committed");
    WeatherDocument& document = *std::exchange(document_, nullptr);
    document.editing_ = false;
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
