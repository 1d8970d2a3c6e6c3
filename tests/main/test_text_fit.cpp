// Every text of the window has the room to show it: each page in each mode that changes its
// controls, in both themes and at the window sizes of the two common screens.

#include "main/main_window.h"

#include "tabs/tab_page.h"
#include "tabs/timeseries/timeseries_shared.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include "main/scripted_prompts.h"
#include "main/text_room.h"
#include "main/window_fixture.h"
#include "support/find_named.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QThreadPool>

#include <functional>
#include <map>
#include <set>

namespace tavoline {
namespace {

using test::find_named;

// A week of the real Chicago file: its header texts and values are those a user opens, and the
// pages show the same controls on it as on the whole year.
QString first_days_of(const QString& path, int days, const QTemporaryDir& dir) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QByteArray kept;
    constexpr int HEADER_LINES = 8;
    for (int line = 0; line < HEADER_LINES + 24 * days && !in.atEnd(); ++line) kept += in.readLine();
    QFile out(dir.filePath(QStringLiteral("chicago_week.epw")));
    if (!out.open(QIODevice::WriteOnly) || out.write(kept) != kept.size()) return {};
    return out.fileName();
}

// Lays out what changed and lets background results and deferred updates arrive; timers that
// wait (a chart's debounced redraw) are not waited for, since they change no control.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// A state of a page that shows other controls than the state before it.
struct Mode {
    QString name;
    std::function<void()> enter;
};

template <class Widget>
Widget* on(TabPage& page, const char* name) {
    return find_named<Widget>(page, name);
}

std::function<void()> click(QAbstractButton* button) {
    return [button] { button->click(); };
}

// Each item of a combo box, then the one it had.
void each_item(std::vector<Mode>& modes, QComboBox* combo, const QString& label,
               const std::function<void(std::vector<Mode>&, const QString&)>& within = {}) {
    const int start = combo->currentIndex();
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        modes.push_back({label + u'=' + item, [combo, i] { combo->setCurrentIndex(i); }});
        if (within) within(modes, item);
    }
    modes.push_back({label + u'=' + combo->itemText(start), [combo, start] { combo->setCurrentIndex(start); }});
}

// The modes of the pages whose controls change with a choice; the first mode of every page is
// the page as it is reached.
std::vector<Mode> modes_of(TabPage& page) {
    std::vector<Mode> modes{{QStringLiteral("初始"), [] {}}};
    const QString kind = QString::fromLatin1(page.metaObject()->className());
    if (kind == u"tavoline::PsychroTab") {
        for (const char* name : {"rb_month", "rb_day", "rb_hour", "rb_season", "rb_custom", "rb_year"}) {
            auto* button = on<QAbstractButton>(page, name);
            modes.push_back({QStringLiteral("日期范围=") + button->text(), click(button)});
        }
        for (const char* name : {"rb_density", "rb_scatter"}) {
            auto* button = on<QAbstractButton>(page, name);
            modes.push_back({QStringLiteral("显示=") + button->text(), click(button)});
        }
    } else if (kind == u"tavoline::TimeseriesTab") {
        // The twelve modes come in four categories, each listing its own.
        auto* mode = on<QComboBox>(page, "mode");
        auto* condition = on<QComboBox>(page, "thr_cond");
        each_item(modes, on<QComboBox>(page, "cat"), QStringLiteral("类别"), [&](std::vector<Mode>& in_category, const QString& category) {
            const QStringList items = timeseries_shared::modes_of(category);
            for (int i = 0; i < int(items.size()); ++i) {
                const QString& item = items.at(i);
                in_category.push_back({QStringLiteral("模式=") + item, [mode, i] { mode->setCurrentIndex(i); }});
                if (item == u"阈值测试") each_item(in_category, condition, QStringLiteral("阈值条件"));
            }
        });
        auto* cross = on<QAbstractButton>(page, "chk_cross_midnight");
        modes.push_back({QStringLiteral("跨午夜"), click(cross)});
        modes.push_back({QStringLiteral("不跨午夜"), click(cross)});
    } else if (kind == u"tavoline::EditorTab") {
        for (const char* name : {"rb_month_f", "rb_day_f", "rb_all"}) {
            auto* button = on<QAbstractButton>(page, name);
            modes.push_back({QStringLiteral("筛选=") + button->text(), click(button)});
        }
    }
    return modes;
}

// Opens every collapsed section, so that its controls are shown.
void expand_sections(TabPage& page) {
    for (CollapsibleSection* section : page.findChildren<CollapsibleSection*>()) {
        if (!section->isExpanded()) section->toggle->click();
    }
}

// Calls `visit` with each tab of every tab widget shown under `root` current once, nested tab
// widgets within each tab of theirs; every tab widget is left at the tab it had.
void each_tab(QWidget& root, const QString& where, const std::function<void(const QString&)>& visit,
              std::set<QTabWidget*>& seen) {
    QTabWidget* tabs = nullptr;
    for (QTabWidget* candidate : root.findChildren<QTabWidget*>()) {
        if (candidate->isVisible() && !seen.count(candidate)) {
            tabs = candidate;
            break;
        }
    }
    if (!tabs) {
        visit(where);
        return;
    }
    seen.insert(tabs);
    const int start = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i)) continue;
        tabs->setCurrentIndex(i);
        settle();
        std::set<QTabWidget*> inner = seen;
        each_tab(root, where + QStringLiteral(" › ") + tabs->tabText(i), visit, inner);
    }
    tabs->setCurrentIndex(start);
    settle();
}

class TextFitTest : public test::IsolatedSettings {
protected:
    void TearDown() override {
        qApp->setStyleSheet(QString());
        IsolatedSettings::TearDown();
    }
    QTemporaryDir dir;
};

TEST_F(TextFitTest, EveryTextOfEveryPageFitsInBothThemesAtBothScreenSizes) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString week = first_days_of(chicago, 7, dir);
    ASSERT_FALSE(week.isEmpty());
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    theme::apply_theme(*app, QStringLiteral("dark"));  // as start-up does, before the window
    MainWindow window;
    test::script(window);  // the part-year notice is answered
    window.show();
    window.load_file(week);
    ASSERT_TRUE(window.epw);
    settle();

    // Each cut text once, with the first place it was seen and how many more showed it.
    struct Seen {
        QString where;
        QString line;
        int more = 0;
    };
    std::map<QString, Seen> cuts;
    // For review: with TAVOLINE_SCREENSHOT_DIR set, the window in every state it was measured in.
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    int shot = 0;
    const auto check = [&](const QString& where) {
        if (!shots.isEmpty()) {
            QString name = where;
            name.replace(QRegularExpression(QStringLiteral(R"([\s/\\:·›\[\]=]+)")), QStringLiteral("_"));
            window.grab().save(QStringLiteral("%1/fit_%2_%3.png").arg(shots).arg(++shot, 3, 10, QLatin1Char('0')).arg(name));
        }
        for (const test::CutText& cut : test::cut_texts(window)) {
            const QString key = cut.widget + u'|' + cut.part + u'|' + cut.text;
            auto [it, fresh] = cuts.try_emplace(key, Seen{where, test::describe(cut)});
            if (!fresh) ++it->second.more;
        }
    };

    const QSize sizes[] = {{1366, 768}, {1920, 1080}};
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        if (window.theme_mode != theme) window.toggle_theme();
        ASSERT_EQ(window.theme_mode, theme);
        for (const QSize size : sizes) {
            window.resize(size);
            settle();
            for (int index = 0; index < window.tabs->count(); ++index) {
                window.tabs->setCurrentIndex(index);
                TabPage& page = *window.pages()[std::size_t(index)];
                expand_sections(page);
                settle();
                const QString at = QStringLiteral("%1×%2 %3 · %4").arg(size.width()).arg(size.height()).arg(theme,
                                                                                                       window.tabs->tabText(index));
                bool first = true;
                for (const Mode& mode : modes_of(page)) {
                    mode.enter();
                    settle();
                    const QString where = at + QStringLiteral(" [") + mode.name + u']';
                    if (first) {
                        // Tabs within a page hold other views, not other controls of a mode.
                        std::set<QTabWidget*> seen;
                        each_tab(page, where, check, seen);
                        first = false;
                    } else {
                        check(where);
                    }
                }
            }
        }
    }

    QStringList lines;
    for (const auto& [key, seen] : cuts) {
        lines << seen.where + QStringLiteral(": ") + seen.line +
                     (seen.more ? QStringLiteral(" (and %1 more times)").arg(seen.more) : QString());
    }
    EXPECT_TRUE(lines.isEmpty()) << lines.size() << " texts without room:\n" << lines.join(u'\n').toStdString();
}

}  // namespace
}  // namespace tavoline
