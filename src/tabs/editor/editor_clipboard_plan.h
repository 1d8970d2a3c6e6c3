#pragma once
// The editor's clipboard texts: the structured table that carries the working data's digest
// and a record number per line, and the plan a pasted text turns into before anything is
// written. Pure functions over the dataset; nothing here changes it.

#include "core/epw_io.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace tavoline::editor_clipboard {

struct PasteChange {
    Eigen::Index record = 0;  // 0-based
    QString field;
    double value = 0.0;
};

// Of a plan's errors, the texts kept.
inline constexpr qsizetype KEPT_ERRORS = 100;

struct ClipboardPastePlan {
    QString mode;  // "empty", "oversized", "structured" or "quick"
    std::vector<PasteChange> changes;
    // The first KEPT_ERRORS errors in the order found; error_count counts them all.
    QStringList errors;
    std::int64_t error_count = 0;
    std::int64_t skipped = 0;
    std::int64_t missing_values = 0;
    std::int64_t unchanged = 0;  // valid cells that hold the pasted value already
    QString fingerprint_status = QStringLiteral("not_provided");
};

bool clipboard_is_structured(const QString& text);

// Lines joined by LF, cells by TAB: the metadata line, the header and one line per record.
QString structured_table(const EPWData& dataset, const std::vector<Eigen::Index>& records, const QStringList& fields);

ClipboardPastePlan build_clipboard_plan(const QString& text, const EPWData& dataset, const QString& edit_field,
                                        const std::vector<Eigen::Index>& visible, int start_row = 0,
                                        bool allow_missing = false);

}  // namespace tavoline::editor_clipboard
