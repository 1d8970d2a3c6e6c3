#include "isolated_environment.h"
#include "run_all_tests.h"
#ifdef TAVOLINE_WIDGET_TESTS
#include "mains/unexpected_boxes.h"
#endif

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    const tavoline::test::IsolatedEnvironment environment;
    // Widget and painting tests must never need a display; set before any Qt object exists.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
#ifdef TAVOLINE_WIDGET_TESTS
    tavoline::test::fail_on_unexpected_boxes();
#endif
    return tavoline::test::run_all_tests();
}
