// Every text of the window has the room to show it, and nothing is drawn over anything else:
// each page in each mode that changes its controls, and the dialogs the pages open, in both
// themes and at the window sizes of the two common screens.

#include "main/main_window.h"

#include "tabs/air_handling/air_handling_tab.h"
#include "tabs/export/export_tab.h"
#include "tabs/tab_page.h"
#include "tabs/windrose/windrose_tab.h"
#include "tabs/timeseries/timeseries_shared.h"
#include "ui/prompts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include "main/overlaps.h"
#include "main/scripted_prompts.h"
#include "main/text_room.h"
#include "main/window_fixture.h"
#include "mains/shown_boxes.h"
#include "support/find_named.h"
#include "support/popup_menu.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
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

// A small air-handling system with one process of each type, each added as a mode of its own,
// then each of the tables again with all of them in it.
void add_air_processes(AirHandlingTab& page, std::vector<Mode>& modes) {
    struct Point {
        double dry_bulb, humidity_ratio;
        const char* name;
    };
    // Summer outdoor air cooled and reheated, mixed with room air; winter air heated and
    // humidified; a dry desiccant step.
    static constexpr Point points[] = {{33.0, 19.0, "室外夏"}, {13.0, 8.8, "盘管出风"}, {17.0, 8.8, "送风"}, {24.0, 9.3, "室内"},
                                {28.5, 14.0, "混风"},   {-5.0, 1.5, "室外冬"},  {20.0, 1.5, "加热后"}, {20.0, 6.0, "加湿后"},
                                {28.5, 10.0, "除湿后"}, {20.0, 14.0, "冷却后"}};
    struct Step {
        const char16_t* type;
        int from, to;
    };
    constexpr Step steps[] = {{u"COOLING_DEHUMIDIFICATION", 0, 1}, {u"REHEAT", 1, 2},  {u"MIXING", 3, 4},
                              {u"HEATING", 5, 6},                  {u"HUMIDIFICATION", 6, 7}, {u"DEHUMIDIFICATION", 4, 8},
                              {u"SENSIBLE_COOLING", 4, 9},         {u"CUSTOM", 2, 3}};
    auto ids = std::make_shared<std::vector<std::int64_t>>();
    modes.push_back({QStringLiteral("状态点"), [&page, ids] {
                         for (const Point& p : points) {
                             ids->push_back(page.model().states().create(p.dry_bulb, p.humidity_ratio, QString::fromUtf8(p.name)).id);
                         }
                         page.model().commit({AirChange::Structure});
                     }});
    for (const Step& step : steps) {
        const QString type = QString::fromUtf16(step.type);
        modes.push_back({QStringLiteral("过程类型=") + air_process::proc_type_cn(type), [&page, ids, step, type] {
                             page.model().processes().create((*ids)[std::size_t(step.from)], (*ids)[std::size_t(step.to)], type, {}, 3600.0);
                             page.model().commit({AirChange::Structure});
                         }});
    }
    auto* tables = on<QTabWidget>(page, "tables");
    for (int i = 0; i < tables->count(); ++i) {
        modes.push_back({QStringLiteral("表格=") + tables->tabText(i), [tables, i] { tables->setCurrentIndex(i); }});
    }
    modes.push_back({QStringLiteral("清空"), [&page] {
                         page.model().processes().clear();
                         page.model().states().clear();
                         page.model().commit({AirChange::Structure});
                     }});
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
    } else if (kind == u"tavoline::AirHandlingTab") {
        add_air_processes(static_cast<AirHandlingTab&>(page), modes);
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

// Calls `inspect` with the next modal dialog that `open` shows, while it is shown; `inspect`
// answers it.
void with_modal(const std::function<void()>& open, const std::function<void(QWidget&)>& inspect) {
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        poll.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        inspect(*modal);
    });
    poll.start();
    open();
    poll.stop();
}

// The message boxes and file dialogs of a page shown as the user meets them: each is looked at,
// then answered, a save dialog with a new file of the proposed name in `folder`.
class ShowingPrompts final : public Prompts {
public:
    using Look = std::function<void(const QString&, QWidget&)>;
    ShowingPrompts(Look look, QString folder) : look_(std::move(look)), folder_(std::move(folder)) {}

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) override {
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        with_modal([&] { answer = shown.message(parent, icon, title, text, buttons, default_button); },
                   [&](QWidget& box) {
                       look_(QStringLiteral("消息框 ") + title, box);
                       if (auto* message_box = qobject_cast<QMessageBox*>(&box)) message_box->done(QMessageBox::Ok);
                   });
        return answer;
    }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file_name(QWidget* parent, const QString& title, const QString& proposed,
                           const QString& filters) override {
        QString chosen;
        with_modal([&] { chosen = shown.save_file_name(parent, title, proposed, filters); },
                   [&](QWidget& dialog) {
                       look_(QStringLiteral("保存对话框 ") + title, dialog);
                       if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                           files->selectFile(QStringLiteral("%1/%2_%3").arg(folder_).arg(++saved_).arg(proposed));
                           static_cast<QDialog*>(files)->accept();  // QFileDialog hides it, QDialog offers it
                       }
                   });
        return chosen;
    }

private:
    test::ShownBoxes on_screen_;  // these boxes are looked at as the user sees them
    QtPrompts shown;
    Look look_;
    QString folder_;
    static inline int saved_ = 0;  // every walk saves new files: a file dialog asks before replacing one
};

// The dialogs of the wind-rose page: the statistics in each of its display modes, and the
// options of the monthly export.
void walk_windrose_dialogs(WindroseTab& page, const ShowingPrompts::Look& look) {
    on<QAbstractButton>(page, "btn_draw")->click();
    on<QAbstractButton>(page, "btn_stats")->click();
    settle();
    QDialog* stats = page.stats_dialog();
    ASSERT_TRUE(stats);
    for (const char* mode : {"mode_小时", "mode_频率", "mode_小时+频率"}) {
        auto* button = find_named<QAbstractButton>(*stats, mode);
        button->click();
        settle();
        look(QStringLiteral("统计表格 ") + button->text(), *stats);
    }
    stats->close();
    settle();
    with_modal([&] { on<QAbstractButton>(page, "btn_export")->click(); },
               [&](QWidget& dialog) {
                   look(QStringLiteral("导出选项"), dialog);
                   if (auto* options = qobject_cast<QDialog*>(&dialog)) options->reject();
               });
}

// The export page's save dialog and boxes, and its progress strip after a background export.
void walk_export_dialogs(ExportTab& page, const ShowingPrompts::Look& look, const QString& folder) {
    page.set_prompts(std::make_unique<ShowingPrompts>(look, folder));
    on<QAbstractButton>(page, "btn_s")->click();
    settle();
    on<QAbstractButton>(page, "btn_x")->click();
    settle();  // the workbook is written in the background; its box follows
    look(QStringLiteral("导出完成"), page);
}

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

    // Each finding once, with the first place it was seen and how many more showed it.
    struct Seen {
        QString where;
        QString line;
        int more = 0;
    };
    std::map<QString, Seen> cuts;
    std::map<QString, Seen> covered;
    const auto note = [](std::map<QString, Seen>& found, const QString& key, const QString& where, const QString& line) {
        auto [it, fresh] = found.try_emplace(key, Seen{where, line});
        if (!fresh) ++it->second.more;
    };
    // For review: with TAVOLINE_SCREENSHOT_DIR set, the window in every state it was measured in.
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    int shot = 0;
    const auto look = [&](const QString& where, QWidget& root) {
        if (!shots.isEmpty()) {
            QString name = where;
            name.replace(QRegularExpression(QStringLiteral(R"([\s/\\:·›\[\]=]+)")), QStringLiteral("_"));
            root.grab().save(QStringLiteral("%1/fit_%2_%3.png").arg(shots).arg(++shot, 3, 10, QLatin1Char('0')).arg(name));
            // A page taller than its window, whole.
            for (const QScrollArea* scroll : root.findChildren<QScrollArea*>()) {
                QWidget* content = scroll->widget();
                if (!scroll->isVisible() || !content || scroll->width() < 600 || content->height() <= scroll->viewport()->height())
                    continue;
                content->grab().save(QStringLiteral("%1/fit_%2_%3_whole.png").arg(shots).arg(shot, 3, 10, QLatin1Char('0')).arg(name));
            }
        }
        for (const test::CutText& cut : test::cut_texts(root)) {
            note(cuts, cut.widget + u'|' + cut.part + u'|' + cut.text, where, test::describe(cut));
        }
        for (const test::Overlap& overlap : test::overlaps(root)) {
            note(covered, overlap.first + u'|' + overlap.second, where, test::describe(overlap));
        }
    };
    const auto check = [&](const QString& where) { look(where, window); };

    const QSize sizes[] = {{1366, 768}, {1920, 1080}};
    std::map<int, QRect> pages_at;  // where the pages lie at each width, in the first theme
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        if (PageHost::theme_key(window.theme_mode) != theme) window.toggle_theme();
        ASSERT_EQ(PageHost::theme_key(window.theme_mode), theme);
        for (const QSize size : sizes) {
            window.resize(size);
            settle();
            // A window that cannot take the screen's size runs off it.
            EXPECT_EQ(window.size(), size) << theme.toStdString();
            // The other theme keeps every page where it was.
            const QRect pages(window.tabs->mapTo(&window, QPoint(0, 0)), window.tabs->size());
            const QRect first_theme = pages_at.try_emplace(size.width(), pages).first->second;
            EXPECT_EQ(pages, first_theme) << theme.toStdString() << " moves the pages";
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
                const auto look_within = [&](const QString& dialog, QWidget& root) { look(at + QStringLiteral(" › ") + dialog, root); };
                if (auto* windrose = qobject_cast<WindroseTab*>(&page)) walk_windrose_dialogs(*windrose, look_within);
                if (auto* exports = qobject_cast<ExportTab*>(&page)) walk_export_dialogs(*exports, look_within, dir.path());
            }
        }
    }

    const auto lines_of = [](const std::map<QString, Seen>& found) {
        QStringList lines;
        for (const auto& [key, seen] : found) {
            lines << seen.where + QStringLiteral(": ") + seen.line +
                         (seen.more ? QStringLiteral(" (and %1 more times)").arg(seen.more) : QString());
        }
        return lines;
    };
    const QStringList cut_lines = lines_of(cuts);
    EXPECT_TRUE(cut_lines.isEmpty()) << cut_lines.size() << " texts without room:\n" << cut_lines.join(u'\n').toStdString();
    const QStringList covered_lines = lines_of(covered);
    EXPECT_TRUE(covered_lines.isEmpty()) << covered_lines.size() << " things drawn over others or cut off:\n"
                                         << covered_lines.join(u'\n').toStdString();
}

// The editor's column menu lists the presets and every field: on a screen too short for all of
// them it stays one column within the screen and scrolls, the presets on top.
TEST_F(TextFitTest, ColumnMenuScrollsWithinTheScreenWithThePresetsFirst) {
    TAVOLINE_REQUIRE_TEST_FILE(chicago, "chicago.epw");
    const QString week = first_days_of(chicago, 1, dir);
    ASSERT_FALSE(week.isEmpty());
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    MainWindow window;
    test::script(window);
    window.show();
    window.load_file(week);
    ASSERT_TRUE(window.epw);
    TabPage* editor = nullptr;
    for (TabPage* page : window.pages()) {
        if (QString::fromLatin1(page->metaObject()->className()) == u"tavoline::EditorTab") editor = page;
    }
    ASSERT_TRUE(editor);
    window.tabs->setCurrentWidget(editor);
    for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        theme::apply_theme(*app, theme);
        settle();
        const bool seen = test::on_popup_menu(*on<QAbstractButton>(*editor, "btn_columns"), [&](QMenu& shown) {
            QMenu* menu = &shown;
            const QRect screen = menu->screen()->availableGeometry();
            const QList<QAction*> actions = menu->actions();
            ASSERT_GT(actions.size(), 2);
            const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
            if (!shots.isEmpty()) menu->grab().save(QStringLiteral("%1/column_menu_%2.png").arg(shots, theme));
            EXPECT_LE(menu->height(), screen.height()) << theme.toStdString();
            // What makes a menu taller than its screen scroll rather than add columns (the test
            // screen holds this one whole).
            EXPECT_TRUE(menu->style()->styleHint(QStyle::SH_Menu_Scrollable, nullptr, menu)) << theme.toStdString();
            ASSERT_TRUE(actions.front()->menu());
            EXPECT_EQ(actions.front()->text(), u"常用列预设");
            for (QAction* action : actions) {
                EXPECT_EQ(menu->actionGeometry(action).left(), menu->actionGeometry(actions.front()).left())
                    << action->text().toStdString() << " stands in a second column";
            }
        });
        EXPECT_TRUE(seen) << theme.toStdString();
    }
}

}  // namespace
}  // namespace tavoline
