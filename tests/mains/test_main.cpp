#include "isolated_environment.h"
#include "run_all_tests.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    const tavoline::test::IsolatedEnvironment environment;
    // Widget tests must never need a display; set before any Qt object exists.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return tavoline::test::run_all_tests();
}
