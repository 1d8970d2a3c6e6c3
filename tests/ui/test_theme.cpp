#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavoline {
namespace {

// Qt drops a whole sheet it cannot parse with nothing but a warning; catch that warning.
class ParseWarnings {
public:
    ParseWarnings() { previous_ = qInstallMessageHandler(&ParseWarnings::handler); count() = 0; }
    ~ParseWarnings() { qInstallMessageHandler(previous_); }
    static int& count() {
        static int n = 0;
        return n;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QStringLiteral("parse"), Qt::CaseInsensitive)) ++count();
    }
    QtMessageHandler previous_;
};

struct Rendered {
    QColor window;
    QColor button;
    QColor checked_indicator;
};

// Renders a small window under the application's current sheet and samples its colours.
Rendered render() {
    QMainWindow window;
    auto* central = new QWidget();
    auto* layout = new QVBoxLayout(central);
    auto* button = new QPushButton(QStringLiteral("确定"));
    button->setFixedSize(120, 40);
    auto* check = new QCheckBox(QStringLiteral("选项"));
    check->setChecked(true);
    layout->addWidget(button);
    layout->addWidget(check);
    layout->addStretch(1);
    window.setCentralWidget(central);
    window.resize(300, 200);
    window.show();
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    const QPoint button_at = button->mapTo(&window, QPoint(6, 20));
    // The indicator sits at the check box's left edge, vertically centred.
    const QPoint check_at = check->mapTo(&window, QPoint(4, check->height() / 2));
    return {image.pixelColor(290, 190), image.pixelColor(button_at), image.pixelColor(check_at)};
}

TEST(Theme, DarkOnlyForExactlyDark) {
    struct Case {
        const char* mode;
        const char* followed;
    };
    for (const Case& c : {Case{"dark", "dark"}, Case{"Dark", "light"}, Case{"light", "light"}, Case{"", "light"}}) {
        theme::apply_theme(*qApp, QString::fromLatin1(c.mode));
        QWidget window;
        QWidget child(&window);
        window.ensurePolished();
        EXPECT_EQ(theme::mode_of(child), QString::fromLatin1(c.followed)) << c.mode;
    }
    qApp->setStyleSheet({});
}

// A group box's background in each theme.
QColor group_colour(QGroupBox& box) { return box.grab().toImage().pixelColor(box.width() / 2, box.height() / 2); }
const QColor dark(0x26, 0x2b, 0x3a);
const QColor light(0xff, 0xff, 0xff);

TEST(Theme, ASwitchRestylesOpenWindowsNowAndTreesLeftForLaterWhenAsked) {
    theme::apply_theme(*qApp, QStringLiteral("dark"));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* now = new QGroupBox(QStringLiteral("甲"));
    auto* later = new QGroupBox(QStringLiteral("乙"));
    layout->addWidget(now);
    layout->addWidget(later);
    // Polished while it had no parent, then placed in the window: it follows the window.
    auto* moved = new QGroupBox(QStringLiteral("丙"));
    moved->ensurePolished();
    layout->addWidget(moved);
    window.resize(200, 300);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(group_colour(*now), dark);

    theme::switch_theme(*qApp, QStringLiteral("light"), {later});
    EXPECT_EQ(group_colour(*now), light);
    EXPECT_EQ(group_colour(*moved), light);
    EXPECT_EQ(group_colour(*later), dark);
    theme::restyle(*later);
    EXPECT_EQ(group_colour(*later), light);
    qApp->setStyleSheet({});
}

// A tab out of sight is styled, when it is shown, by the theme in force then, however many
// switches it missed.
TEST(Theme, ATabOutOfSightShowsTheThemeInForceWhenShown) {
    theme::apply_theme(*qApp, QStringLiteral("dark"));
    QTabWidget window;
    auto* first = new QGroupBox(QStringLiteral("甲"));
    auto* second = new QGroupBox(QStringLiteral("乙"));
    window.addTab(first, QStringLiteral("一"));
    window.addTab(second, QStringLiteral("二"));
    window.resize(200, 300);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(group_colour(*first), dark);

    theme::switch_theme(*qApp, QStringLiteral("light"), {});
    EXPECT_EQ(group_colour(*first), light);
    window.setCurrentIndex(1);
    EXPECT_EQ(group_colour(*second), light);

    for (const char* mode : {"dark", "light", "dark"}) theme::switch_theme(*qApp, QString::fromLatin1(mode), {});
    EXPECT_EQ(group_colour(*second), dark);
    window.setCurrentIndex(0);
    EXPECT_EQ(group_colour(*first), dark);
    qApp->setStyleSheet({});
}

TEST(Theme, SheetsShareShapesAndAccents) {
    for (const QString* sheet : {&theme::QSS_DARK, &theme::QSS_LIGHT}) {
        EXPECT_TRUE(sheet->contains(QLatin1String(theme::ACCENT)));
        EXPECT_TRUE(sheet->contains(QLatin1String(theme::ACCENT2)));
        EXPECT_TRUE(sheet->contains(QStringLiteral("font-family: \"Microsoft YaHei\", \"Segoe UI\", sans-serif; font-size: 12px;")));
        EXPECT_TRUE(sheet->contains(QStringLiteral("stop:0 #2d7ff9, stop:1 #29e0c0")));
        EXPECT_TRUE(sheet->contains(QStringLiteral("#sectionToggle")));
        EXPECT_TRUE(sheet->contains(QStringLiteral("QLabel#title")));
    }
    EXPECT_STREQ(theme::ACCENT, "#2d7ff9");
    EXPECT_STREQ(theme::ACCENT2, "#29e0c0");
}

// The pictures the sheets name are compiled into the library; a missing one leaves the
// combo and spin boxes without arrows.
TEST(Theme, EveryPictureTheSheetsNameExists) {
    const QRegularExpression url(QStringLiteral(R"(url\((:[^)]+)\))"));
    for (const QString* sheet : {&theme::QSS_DARK, &theme::QSS_LIGHT}) {
        int found = 0;
        for (auto it = url.globalMatch(*sheet); it.hasNext(); ++found) {
            const QString path = it.next().captured(1);
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        }
        EXPECT_EQ(found, 2);
    }
}

// Both sheets must parse and actually paint: a sheet that Qt rejects would leave the
// platform look without any error.
TEST(Theme, SheetsParseAndPaintTheirColours) {
    const ParseWarnings warnings;
    struct Case {
        const char* mode;
        QColor window;
    };
    for (const Case& c : {Case{"dark", QColor(0x1e, 0x22, 0x30)}, Case{"light", QColor(0xf5, 0xf7, 0xfb)}}) {
        theme::apply_theme(*qApp, QString::fromLatin1(c.mode));
        const Rendered r = render();
        EXPECT_EQ(r.window, c.window) << c.mode;
        // The push button's gradient runs from #3d8aff to #2d7ff9: blue, saturated.
        EXPECT_GT(r.button.blue(), 200) << c.mode;
        EXPECT_LT(r.button.red(), 80) << c.mode;
        EXPECT_EQ(r.checked_indicator, QColor(0x2d, 0x7f, 0xf9)) << c.mode;
    }
    EXPECT_EQ(ParseWarnings::count(), 0);
    qApp->setStyleSheet({});
}

}  // namespace
}  // namespace tavoline
