#pragma once
// The pieces of a saved project that the window assembles itself: the captures of the pages'
// simple input controls, the change log as records, the comparison of a saved analysis
// snapshot with a fresh one, and the texts that report a load.

#include "core/project_io.h"
#include "tabs/tab_page.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace tavoline::project_state {

// The keys of the saved analysis that a load compares, in this order; the last one only
// for snapshots of schema 2 and later.
extern const std::vector<const char*> COMPARED_KEYS;

// The entry of one input widget ({"type": ..., "id"/"text"/"value": ...}): a combo box by its
// current item's key, or by its text where its items carry none. None for a widget of no saved
// kind.
std::optional<nlohmann::ordered_json> capture_control(const QWidget& widget);

// Attribute name to entry for the registered controls; widgets of no saved kind are left out.
nlohmann::ordered_json capture_simple_controls(const SimpleControls& controls);

// Applies a saved capture to the registered controls in their order, each after the control it
// follows, from the entry of its name. Unknown names, entries that are no record or of another
// kind than the widget, and values the widget cannot take are skipped one by one. The widgets
// notify as they would for the user's own change.
void restore_simple_controls(const SimpleControls& controls, const nlohmann::ordered_json& record);

struct SnapshotComparison {
    std::optional<bool> consistent;  // none: nothing to compare, or a legacy snapshot differs
    bool legacy = false;             // "analysis_schema" below 2
    QStringList mismatches;          // compared keys whose values differ, in COMPARED_KEYS order
};

SnapshotComparison compare_analysis_snapshot(const nlohmann::ordered_json& saved, const nlohmann::ordered_json& current);

// Equality of JSON values as the comparison counts it: numbers by value (12 equals 12.0),
// NaN equal to NaN, lists and records element by element.
bool same_json(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

// "分析时段", ... for a compared key; the key itself when it has no label.
QString mismatch_label(const QString& key);

nlohmann::ordered_json change_log_to_json(const std::vector<ChangeLogEntry>& log);
// Entries that are no record are dropped; "affected" becomes a whole number (0 when it is
// none), every other field text.
std::vector<ChangeLogEntry> change_log_from_json(const nlohmann::ordered_json& records);

// The status-bar phrase of a loaded project's source check, worded for what the file at the
// recorded path is.
QString source_text(const SourceStatus& source);

// The file a project save writes for `path`: its last suffix made ".tvl" (a -> a.tvl,
// a.b.txt -> a.b.tvl); the project writer applies the same rule.
QString project_file_target(const QString& path);

// The absolute form of a path, with "." and ".." resolved, as the window records paths.
QString absolute_path(const QString& path);

// An integer, a real truncated toward zero, or a text that holds an integer; none otherwise.
std::optional<std::int64_t> whole_number(const nlohmann::ordered_json& value);

}  // namespace tavoline::project_state
