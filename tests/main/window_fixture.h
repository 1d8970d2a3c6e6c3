#pragma once
// Every window test runs against its own settings file and its own per-user folder (recent
// lists, recovery file), never the user's.

#include "core/settings_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tavoline::test {

class IsolatedSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settings_dir.isValid());
        settings_file = settings_dir.filePath(QStringLiteral("settings.ini"));
        qputenv(settings_store::SETTINGS_FILE_ENV, settings_file.toUtf8());
        ASSERT_TRUE(appdata_dir.isValid());
        qputenv("APPDATA", appdata_dir.path().toUtf8());
    }
    void TearDown() override {
        qunsetenv(settings_store::SETTINGS_FILE_ENV);
        qunsetenv("APPDATA");
    }

    QTemporaryDir settings_dir;
    QString settings_file;
    QTemporaryDir appdata_dir;
};

}  // namespace tavoline::test
