#pragma once
// The data editor as the window and the psychrometric page use it: the record-count filter
// button and the undo stack that the dew-point action pushes onto. The table, the edits and
// the exports join it with the data-editing subsystem.

#include "tabs/page_links.h"
#include "tabs/tab_page.h"

#include <cstdint>
#include <deque>

class QRadioButton;

namespace tavoline {

// One undo step: the whole data matrix and the change-log length when it was pushed.
struct EditorUndoSnapshot {
    DataMatrix data;
    std::size_t log_length = 0;
};

class EditorTab : public TabPage, public ProjectStatePage, public EditUndoStack {
    Q_OBJECT
public:
    static constexpr std::size_t MAX_UNDO = 30;

    explicit EditorTab(PageHost& main);

    void on_data_changed() override;
    nlohmann::json project_state() const override;
    void restore_project_state(const nlohmann::json& state) override;
    DirtyTrackedWidgets dirty_tracked_widgets() const override { return {tab_page::tracked_inputs(*this), {}, {}}; }

    // Pushes the current data onto the undo stack, dropping the oldest entry beyond
    // MAX_UNDO. Nothing without data.
    void _snapshot() override;
    bool _revert_snapshot() override;
    const std::deque<EditorUndoSnapshot>& undo_stack() const { return undo_stack_; }

private:
    QRadioButton* rb_all = nullptr;
    QRadioButton* rb_month_f = nullptr;
    QRadioButton* rb_day_f = nullptr;
    std::deque<EditorUndoSnapshot> undo_stack_;
    // The dataset object the stack belongs to; a different object empties it.
    std::uint64_t shown_instance_ = 0;
};

}  // namespace tavoline
