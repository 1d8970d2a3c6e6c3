#pragma once
// What the on-screen tests share: a fixture that runs only on the program's own X server and
// leaves no theme behind, a main window opened on it, and the screen's own pixels of a widget
// once they stopped changing.

#include "main/main_window.h"
#include "ui/theme.h"

#include "main/scripted_prompts.h"
#include "main/window_fixture.h"
#include "xserver/x_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPoint>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tavoline::test {

class OnScreenTest : public IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        if (!on_own_x_server()) GTEST_SKIP() << "Xvfb or openbox is not installed (scripts/install-deps.sh installs them)";
    }
    void TearDown() override {
        qApp->setStyleSheet({});
        IsolatedSettings::TearDown();
    }
};

// `window` at the screen's top left in `size`, shown, with the EPW at `path` open.
inline void open_on_screen(MainWindow& window, QSize size, const QString& path) {
    script(window);
    window.resize(size);
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.load_file(path);
    ASSERT_TRUE(window.epw);
}

// The screen's pixels where `widget` stands, after two grabs in a row came out the same; kept
// as `name`.png where TAVOLINE_SCREENSHOT_DIR names a folder.
inline QImage settled_pixels(QWidget& widget, const QString& name) {
    QImage seen, before;
    const bool settled = QTest::qWaitFor(
        [&] {
            QTest::qWait(50);
            const QPoint at = widget.mapToGlobal(QPoint(0, 0));
            before = seen;
            seen = widget.screen()->grabWindow(0, at.x(), at.y(), widget.width(), widget.height()).toImage();
            return !before.isNull() && before == seen;
        },
        5000);
    EXPECT_TRUE(settled) << "the pixels of " << name.toStdString() << " kept changing";
    const QString shots = qEnvironmentVariable("TAVOLINE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) seen.save(shots + u'/' + name + QStringLiteral(".png"));
    return seen;
}

// A main window at `size` on the screen in `theme`, its prompts scripted, with `path` opened.
inline std::unique_ptr<MainWindow> window_on_screen(QSize size, const QString& theme, const QString& path) {
    theme::apply_theme(*qApp, theme);
    auto window = std::make_unique<MainWindow>();
    open_on_screen(*window, size, path);
    return window;
}

}  // namespace tavoline::test
