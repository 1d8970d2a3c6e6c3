/*
 * Resolves the weather folder anew on each call and gives nullopt as soon as the folder or the
 * file is missing.
 */
#include "support/test_data.h"

#include <QDir>
#include <QFileInfo>

namespace tavoline::test {

std::optional<QString> test_data_dir() {
    // Asks whether the variable is set, not whether it has text, so an empty one does not fall
    // back to the default.
    const QString dir = qEnvironmentVariableIsSet("TAVOLINE_TEST_DATA") ? qEnvironmentVariable("TAVOLINE_TEST_DATA")
                                                                          : QString::fromUtf8(TAVOLINE_DEFAULT_TEST_DATA);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return std::nullopt;
    return QDir(dir).absolutePath();
}

std::optional<QString> test_data_file(const QString& name) {
    const auto dir = test_data_dir();
    if (!dir) return std::nullopt;
    const QString path = QDir(*dir).filePath(name);
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path;
}

}  // namespace tavoline::test
