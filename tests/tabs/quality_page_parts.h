#pragma once
// The parts of the quality centre that carry a shared style name or none: the note over the
// issue table and the stat cards, reached from the named widgets beside them.

#include "support/find_named.h"
#include "tabs/quality/quality_tab.h"

#include <QLabel>
#include <QString>
#include <QTableView>
#include <QWidget>

namespace tavoline::test {

// The note over the issue table (its style name is the muted labels' one).
inline QLabel& quality_issue_note(const QualityTab& page) {
    return *find_named<QLabel>(*find_named<QTableView>(page, "issue_table")->parentWidget(), "muted");
}

// The stat card that shows the value of `key`.
inline QWidget& quality_card(const QualityTab& page, const QString& key) {
    return *find_named<QLabel>(page, QStringLiteral("card_") + key)->parentWidget();
}

}  // namespace tavoline::test
