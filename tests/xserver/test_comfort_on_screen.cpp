// The comfort page on a real X server after each road through its analysis (a whole real year
// analysed, the chart's period changed during a run, a data edit, a cancelled run, a second
// project opened after a first), on the two common screen sizes in both themes, and its Givoni
// tab: pictures for review, kept where TAVOLINE_SCREENSHOT_DIR names a folder.

#include "main/main_window.h"

#include "tabs/comfort/comfort_tab.h"
#include "tabs/psychro/psychro_tab.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "support/find_named.h"
#include "support/test_data.h"
#include "xserver/on_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavoline {
namespace {

using namespace Qt::StringLiterals;
using test::find_named;

constexpr int RUN_WAIT_MS = 600'000;

class ComfortOnScreen : public test::OnScreenTest {
protected:
    void shoot_roads(QSize size, PageHost::Theme theme) {
        const QString tag = u"comfort_%1x%2_%3"_s.arg(size.width()).arg(size.height())
                                .arg(theme == PageHost::Theme::dark ? u"dark"_s : u"light"_s);
        SCOPED_TRACE(tag.toStdString());
        QTemporaryDir dir;
        // As the program starts: in the dark theme, which the menu then switches.
        theme::apply_theme(*qApp, QStringLiteral("dark"));
        MainWindow window;
        test::FakePrompts& prompts = test::script(window);
        if (theme == PageHost::Theme::light) window.toggle_theme();
        window.resize(size);
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ComfortTab& page = *window.comfort;
        window.tabs->setCurrentWidget(&page);
        const auto idle = [&] { return QTest::qWaitFor([&] { return !page.has_running_work(); }, RUN_WAIT_MS); };
        const auto shoot = [&](const QString& road) { test::settled_pixels(window, tag + u'_' + road); };

        window.load_file(*tokyo);
        ASSERT_TRUE(idle());
        const QString second = dir.filePath(u"tokyo.tvl"_s);
        ASSERT_TRUE(window.session().save_to(second));
        window.load_file(*chicago);
        ASSERT_TRUE(idle());
        shoot(u"1_analysis"_s);
        if (size.width() == 1366) {
            find_named<QTabWidget>(page, "result_tabs")->setCurrentIndex(1);
            shoot(u"givoni"_s);
            find_named<QTabWidget>(page, "result_tabs")->setCurrentIndex(0);
        }
        const QString first = dir.filePath(u"chicago.tvl"_s);
        ASSERT_TRUE(window.session().save_to(first));

        find_named<QPushButton>(page, "btn_sync")->click();
        find_named<QRadioButton>(*window.psychro, "rb_month")->click();
        ASSERT_TRUE(idle());
        shoot(u"2_period_change"_s);
        find_named<QRadioButton>(*window.psychro, "rb_year")->click();

        window.commit_epw_edit(QStringList{u"drybulb"_s}, std::vector<std::int64_t>{0}, u"逐时编辑"_s);
        ASSERT_TRUE(idle());
        shoot(u"3_data_edit"_s);

        find_named<QPushButton>(page, "btn_sync")->click();
        find_named<QPushButton>(page, "btn_cancel_analysis")->click();
        ASSERT_TRUE(idle());
        shoot(u"4_cancel"_s);

        prompts.answers = {QMessageBox::Discard};
        for (const QString& project : {first, second}) {
            prompts.files = {project};
            window.session().open_project();
            ASSERT_TRUE(idle());
        }
        shoot(u"5_second_project"_s);
    }

    void SetUp() override {
        OnScreenTest::SetUp();
        if (IsSkipped()) return;
        chicago = test::test_data_file(u"chicago.epw"_s);
        tokyo = test::test_data_file(u"tokyo.epw"_s);
        if (!chicago || !tokyo) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or a weather file missing";
    }
    std::optional<QString> chicago, tokyo;
};

TEST_F(ComfortOnScreen, ScreenshotsOfEveryRoad) {
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)})
        for (const PageHost::Theme theme : {PageHost::Theme::dark, PageHost::Theme::light}) shoot_roads(size, theme);
}

}  // namespace
}  // namespace tavoline
