// The test main of the window on the two common screens: the offscreen platform gets a
// 1366×768 and a 1920×1080 screen side by side, so that what sizes itself to its screen opens
// as it would on each.

#include "mains/isolated_environment.h"
#include "mains/run_all_tests.h"
#include "mains/unexpected_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const tavoline::test::IsolatedEnvironment environment;
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly)) {
        std::fputs("cannot write the screen configuration\n", stderr);
        return 2;
    }
    file.write(R"({"screens": [
        {"name": "1366x768", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "1920x1080", "x": 1366, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // Replaces the caller's plain "offscreen": these screens are what the tests are about.
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + QFile::encodeName(config)).constData(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    tavoline::test::fail_on_unexpected_boxes();
    return tavoline::test::run_all_tests();
}
