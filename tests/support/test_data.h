#pragma once
// Access to the real weather files beside the project. Tests that need them skip when the
// folder is missing.

#include <QString>

#include <optional>

namespace tavoline::test {

// The folder named by TAVOLINE_TEST_DATA, or when that is unset ../shared/data/weather beside
// the source tree, as ./test.sh finds it: a plain ctest or a test program started by hand
// reads the same files. An empty TAVOLINE_TEST_DATA runs without them.
std::optional<QString> test_data_dir();

// The path of one file in that folder, when the folder and the file exist.
std::optional<QString> test_data_file(const QString& name);

}  // namespace tavoline::test

// Skips the current test when the real file `name` is not available; otherwise declares `var`.
#define TAVOLINE_REQUIRE_TEST_FILE(var, name)                                            \
    const auto var##_opt = ::tavoline::test::test_data_file(QStringLiteral(name));       \
    if (!var##_opt) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or " name " missing";    \
    const QString var = *var##_opt
