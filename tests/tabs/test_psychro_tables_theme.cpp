// The marked-points dialog under the dark sheet, checked by what it paints: both tables' headers
// take the sheet's header colour across their whole width.

#include "tabs/psychro/psychro_tables.h"

#include "support/widget_pixels.h"
#include "ui/prompts.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <Eigen/Core>

#include <vector>

namespace tavoline {
namespace {

// Header background of the dark sheet.
const QColor kDarkHeader("#2a2f3e");

struct DarkSheet {
    DarkSheet() { theme::apply_theme(*qApp, QStringLiteral("dark")); }
    ~DarkSheet() { qApp->setStyleSheet({}); }
    DarkSheet(const DarkSheet&) = delete;
    DarkSheet& operator=(const DarkSheet&) = delete;
};

// Points of the header clear of texts and borders: left of the first section's text, and at the
// far right, where a header narrower than its view shows what lies behind its sections.
std::vector<QPoint> header_probes(const QHeaderView& header) {
    const int mid = header.height() / 2;
    return {QPoint(3, mid), QPoint(header.width() - 4, mid)};
}

TEST(PsychroTablesTheme, EveryTableHeaderFollowsTheDarkSheet) {
    const DarkSheet sheet;
    QtPrompts prompts;
    MarkedPointsDialog dialog(nullptr, prompts, {});
    const Eigen::ArrayXd tdb{{20.0, 26.0}}, rh{{50.0, 40.0}}, pressure{{101325.0, 101325.0}};
    dialog.set_marked_data({QStringLiteral("M1"), QStringLiteral("M2")}, {QStringLiteral("1月1日 01时"), QStringLiteral("7月1日 13时")},
                           {1, 4357}, tdb, rh, pressure, 101.325);
    dialog.resize(1400, 500);  // wider than either table's columns
    dialog.show();
    for (QTableView* table : {dialog.table, dialog.delta_table}) {
        dialog.tabs->setCurrentWidget(table);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QHeaderView& header = *table->horizontalHeader();
        const QImage image = test::rendered(header);
        for (const QPoint& at : header_probes(header)) {
            const QColor painted = image.pixelColor(at);
            EXPECT_TRUE(test::same_color(painted, kDarkHeader, 6))
                << dialog.tabs->tabText(dialog.tabs->indexOf(table)).toStdString() << " at x " << at.x() << ": "
                << painted.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace tavoline
