#pragma once
// How every test program runs its cases once its application exists, in place of RUN_ALL_TESTS.

#include <gtest/gtest.h>

#include <QtGlobal>

#include <string>

namespace tavoline::test {

// The exit code of a run in which nothing failed but a case skipped (a real weather file, an
// X server or the superuser missing): ctest shows such a suite as skipped, not as passed
// (SKIP_RETURN_CODE in tests/suites/add_suite_tests.cmake).
inline constexpr int SKIPPED_EXIT_CODE = 77;

// Cases named Screenshots… write pictures and files for a person to look at and check nothing
// a test must: they are tools, run only when TAVOLINE_SCREENSHOT_DIR names the folder to write
// to (scripts/screenshots.sh), and otherwise neither run nor counted.
inline void leave_out_screenshots_unless_asked() {
    if (!qEnvironmentVariableIsEmpty("TAVOLINE_SCREENSHOT_DIR")) return;
    std::string filter = GTEST_FLAG_GET(filter);
    filter += filter.find('-') == std::string::npos ? "-" : ":";
    GTEST_FLAG_SET(filter, filter + "*.Screenshots*");
}

inline int run_all_tests() {
    leave_out_screenshots_unless_asked();
    const int result = RUN_ALL_TESTS();
    if (result == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) return SKIPPED_EXIT_CODE;
    return result;
}

}  // namespace tavoline::test
