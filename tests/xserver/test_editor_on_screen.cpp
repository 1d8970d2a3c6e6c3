// The data editor's control column on a real screen, where fonts measure as users see them
// (offscreen metrics fitted a column that scrolled here): at both common window sizes and in
// both themes every control stands whole in sight, without scrolling, its text uncut.

#include "main/main_window.h"

#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "tabs/tab_page.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "xserver/on_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace tavoline {
namespace {

using test::find_named;

// The column's controls with the day filter chosen, top to bottom.
constexpr const char* EVERY_CONTROL[] = {
    "rb_all",   "rb_month_f", "rb_day_f", "f_dmonth",  "f_day",        "btn_filter", "var",
    "d_offset", "d_scale",    "btn_tf",   "btn_preview_tf", "cvar",    "cop",        "cval",
    "cmode",    "camt",       "btn_cond", "btn_preview_cond", "chk_psy", "keep_var", "btn_undo",
    "btn_quality", "btn_reset", "btn_csv", "btn_epw"};

// What a user reads or works in the column.
bool is_control(const QWidget& w) {
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QComboBox*>(&w) ||
           qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QLabel*>(&w);
}

// Whether the text of `w` has the room it needs where it stands.
bool text_fits(const QWidget& w) {
    if (const auto* label = qobject_cast<const QLabel*>(&w); label && label->wordWrap())
        return label->heightForWidth(label->contentsRect().width()) <= label->contentsRect().height();
    return w.sizeHint().width() <= w.width() && w.sizeHint().height() <= w.height();
}

std::string name_of(const QWidget& w) {
    QString text = w.objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) text += u' ' + button->text();
    if (const auto* label = qobject_cast<const QLabel*>(&w)) text += u' ' + label->text();
    return text.toStdString();
}

class EditorOnScreen : public test::OnScreenTest {};

TEST_F(EditorOnScreen, TheControlColumnShowsEveryControlWithoutScrolling) {
    TAVOLINE_REQUIRE_TEST_FILE(year, "chicago.epw");
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (const char* theme_key : {"dark", "light"}) {
            const QString tag = QStringLiteral("%1x%2_%3").arg(size.width()).arg(size.height()).arg(QLatin1String(theme_key));
            SCOPED_TRACE(tag.toStdString());
            theme::apply_theme(*qApp, QStringLiteral("dark"));
            MainWindow window;
            ASSERT_NO_FATAL_FAILURE(test::open_on_screen(window, size, year));
            if (QLatin1String(theme_key) == u"light") window.toggle_theme();
            window.tabs->setCurrentWidget(window.editor);
            // The day filter's row is the taller of the two the filter shows.
            QTest::mouseClick(find_named<QRadioButton>(*window.editor, "rb_day_f"), Qt::LeftButton);
            ASSERT_TRUE(find_named<QWidget>(*window.editor, "f_day_w")->isVisible());
            const QImage seen = test::settled_pixels(*window.editor, tag + QStringLiteral("_editor"));
            EXPECT_FALSE(seen.isNull());

            const auto* scroll = find_named<QScrollArea>(*window.editor, "editor_controls");
            const QWidget* viewport = scroll->viewport();
            const QWidget* column = scroll->widget();
            std::printf("[%s] column needs %d px, has %d px\n", qPrintable(tag), column->minimumSizeHint().height(),
                        viewport->height());
            EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
            EXPECT_LE(column->minimumSizeHint().height(), viewport->height());
            for (const char* name : EVERY_CONTROL)
                EXPECT_TRUE(find_named<QWidget>(*window.editor, name)->isVisible()) << name;
            for (const QWidget* w : column->findChildren<QWidget*>()) {
                if (!is_control(*w) || !w->isVisible()) continue;
                const QRect shown(w->mapTo(viewport, QPoint(0, 0)), w->size());
                EXPECT_TRUE(viewport->rect().contains(shown)) << name_of(*w);
                EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << name_of(*w);
                EXPECT_TRUE(text_fits(*w)) << name_of(*w);
            }
        }
    }
}

}  // namespace
}  // namespace tavoline
