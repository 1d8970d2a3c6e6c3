#include "isolated_settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    // Widget tests must never need a display; set before any Qt object exists.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const QTemporaryDir settings_dir;
    isolate_settings(settings_dir);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
