#pragma once
// The working data and everything that says what happened to it: the dataset, its edit
// counter, the change log, the unsaved-changes flag and the undo stack. Nothing else writes
// them. Every write is one road: it is written, kept for its undo, published as one
// WeatherDataChange, then logged; an edit whose publication fails (a page that cannot show
// it) is logged all the same, for it stays made and undoable.

#include "core/data_dependencies.h"
#include "core/edit_undo.h"
#include "core/epw_io.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavoline {

// One entry of the change log. `time` is local ISO 8601 to the second with UTC offset.
struct ChangeLogEntry {
    QString time;
    QString action;
    QString field;
    std::int64_t affected = 0;
    QString before;
    QString after;
    QString note;

    friend bool operator==(const ChangeLogEntry&, const ChangeLogEntry&) = default;
};

// Who hears of the document: the window, whose pages catch up with each change.
class DocumentListener {
public:
    // The pages `change` names catch up; throws when one cannot.
    virtual void data_published(const WeatherDataChange& change) = 0;
    // An entry was appended to the change log.
    virtual void entry_logged() = 0;
    // The unsaved-changes flag turned.
    virtual void dirty_changed() = 0;
    // Whether a write marks the document as changed now: not while a load restores it.
    virtual bool tracks_changes() const = 0;
    // The stamp of a log entry made now.
    virtual QString log_time() const = 0;

protected:
    ~DocumentListener() = default;
};

class WeatherDocument {
public:
    static constexpr std::size_t MAX_CHANGE_LOG = 500;
    static constexpr std::size_t MAX_UNDO = 30;

    explicit WeatherDocument(DocumentListener& listener);
    WeatherDocument(const WeatherDocument&) = delete;
    WeatherDocument& operator=(const WeatherDocument&) = delete;

    // --- reading
    // None before the first load.
    const std::shared_ptr<const EPWData>& data() const { return view_; }
    // One up per published change, never reset.
    const std::int64_t& revision() const { return revision_; }
    // Oldest first, at most MAX_CHANGE_LOG after each addition.
    const std::vector<ChangeLogEntry>& change_log() const { return log_; }
    const bool& dirty() const { return dirty_; }
    // Oldest first.
    const std::deque<EditorUndoSnapshot>& undo_stack() const { return undo_; }

    // --- whole-dataset writes
    // Another dataset takes the place of this one (a file or project load): the undo stack
    // empties, the log becomes `log` and the flag `dirty`. Nothing is published: a load
    // refreshes every page itself, in its own order. Gives back the dataset replaced, which
    // the pages show until they have refreshed.
    std::shared_ptr<const EPWData> replace(std::shared_ptr<EPWData> data, std::vector<ChangeLogEntry> log, bool dirty);
    // Sets the unsaved-changes flag: a save or a load reached a clean point, or left it unclean.
    void set_dirty(bool dirty);
    // Marks the data changed; nothing without data or while changes are not tracked. True when
    // the flag turned.
    bool mark_dirty();

    // --- edits
    // An edit in the making: the cells it may write are kept when it begins, it writes through
    // data(), and commit() keeps what it changed on the undo stack, publishes and logs. An edit
    // dropped uncommitted puts the cells back, publishing and logging nothing.
    class Edit {
    public:
        Edit(Edit&& other) noexcept;
        Edit& operator=(Edit&&) = delete;
        ~Edit();

        EPWData& data();
        // The values before the edit; swap_block shows them while a question waits.
        EditorUndoSnapshot& before() { return *step_; }
        // Publishes `fields` (with any other field the edit changed) of `records` (none: the
        // whole file) and logs `entry()`, made once the undo step is kept. A failed publication
        // is raised after the entry is logged.
        std::optional<WeatherDataChange> commit(const QStringList& fields,
                                                const std::optional<std::vector<std::int64_t>>& records,
                                                const QString& reason, const std::function<ChangeLogEntry()>& entry);
        // Puts the cells back now.
        void cancel();

    private:
        friend class WeatherDocument;
        Edit(WeatherDocument& document, EditorUndoSnapshot step);
        WeatherDocument* document_;
        std::optional<EditorUndoSnapshot> step_;
    };
    // What an edit writes besides its cells.
    enum class Writes { cells, cells_and_source_texts };
    // Begins an edit that writes no cell outside `records` × `fields` (both ascending), and
    // with cells_and_source_texts the source's decimals and weather-code texts, which its undo
    // gives back too. One edit at a time, and only on data: StateError otherwise, whose
    // text the user may read.
    Edit begin_edit(std::vector<Eigen::Index> records, std::vector<int> fields, Writes writes = Writes::cells);
    bool editing() const { return editing_; }

    // Puts the newest undo step back, publishes what that changed and logs `entry`; false when
    // there is nothing to undo. StateError while an edit is open.
    bool undo(const QString& reason, const ChangeLogEntry& entry);

    // --- publication and the log alone
    // Publishes a change of the working data without a write of its own; none without data.
    std::optional<WeatherDataChange> publish(const std::optional<QStringList>& fields,
                                             const std::optional<std::vector<std::int64_t>>& records,
                                             const QString& reason);
    // Appends `entry`, stamped now, and marks the data changed.
    void log(ChangeLogEntry entry);

private:
    // Publishes, then logs `entry` whether or not the publication failed, then raises its failure.
    std::optional<WeatherDataChange> publish_and_log(const std::optional<QStringList>& fields,
                                                     const std::optional<std::vector<std::int64_t>>& records,
                                                     const QString& reason, ChangeLogEntry entry);

    DocumentListener& listener_;
    std::shared_ptr<EPWData> data_;
    std::shared_ptr<const EPWData> view_;  // data_, read-only
    std::int64_t revision_ = 0;
    std::vector<ChangeLogEntry> log_;
    bool dirty_ = false;
    std::deque<EditorUndoSnapshot> undo_;
    bool editing_ = false;
};

}  // namespace tavoline
