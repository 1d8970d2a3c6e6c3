#pragma once
// Access to the real weather files beside the project. Tests that need them skip when the
// folder is not configured.

#include <QString>

#include <optional>

namespace tavoline::test {

// The folder named by TAVOLINE_TEST_DATA, when it is set and exists.
std::optional<QString> test_data_dir();

// The path of one file in that folder, when the folder and the file exist.
std::optional<QString> test_data_file(const QString& name);

}  // namespace tavoline::test

// Skips the current test when the real file `name` is not available; otherwise declares `var`.
#define TAVOLINE_REQUIRE_TEST_FILE(var, name)                                            \
    const auto var##_opt = ::tavoline::test::test_data_file(QStringLiteral(name));       \
    if (!var##_opt) GTEST_SKIP() << "TAVOLINE_TEST_DATA not set or " name " missing";    \
    const QString var = *var##_opt
