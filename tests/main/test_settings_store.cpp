/*
 * Runs the settings store against real files and checks where values go, when the disk is touched
 * and what the user is told if a file cannot serve. The environment variable picks the file, and a
 * later app_settings() call follows its new value, so one test can move through several files in
 * one process. A test that changes the variable does so before it asks for the store, the notice
 * or a window. Values are then compared through the store, and the disk through stamps, stat or a
 * plain read.
 */
#include "core/settings_store.h"
#include "main/main_window.h"

#include "main/window_fixture.h"
#include "support/file_stamp.h"

#include "ui/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>

#include <sys/stat.h>

namespace tavoline {
namespace {

using SettingsStore = test::IsolatedSettings;

TEST_F(SettingsStore, IniFileNamedByTheEnvironmentServesEveryStoreObject) {
    settings_store::app_settings().setValue(QStringLiteral("psychro/point_size"), 3);
    const QSettings& next = settings_store::app_settings();
    EXPECT_EQ(next.format(), QSettings::IniFormat);
    EXPECT_EQ(QFileInfo(next.fileName()).absoluteFilePath(), QFileInfo(settings_file).absoluteFilePath());
    EXPECT_EQ(next.value(QStringLiteral("psychro/point_size")).toString(), QStringLiteral("3"));
}

// Pages store their preferences on every draw: what is stored already costs no write, a change
// is written at once, and what another program wrote is read by the next use of the store.
TEST_F(SettingsStore, StoringWhatIsStoredWritesNothingAndAChangeIsWrittenAtOnce) {
    // The Changes object lives for one call of the lambda, so whatever it does at its end is done
    // before the caller takes a file stamp.
    const auto store_defaults = [](int point_size) {
        settings_store::Changes changes(settings_store::app_settings());
        changes.set(QStringLiteral("psychro/point_size"), point_size);
        changes.set(QStringLiteral("psychro/legend"), true);
        changes.set(QStringLiteral("psychro/custom_pressure"), 101.325);
        changes.set(QStringLiteral("psychro/scatter_color"), QStringLiteral("#0d47a1"));
        changes.remove(QStringLiteral("comfort/visible_strategy"));  // not stored
    };
    store_defaults(3);
    const test::FileStamp written = test::FileStamp::of(settings_file);
    // Without a file on disk, two stamps could match and the next comparison would prove nothing.
    ASSERT_NE(written.inode, ino_t(0));
    // An INI file holds text, so the number 3 must count as equal to a stored "3" and the flag
    // true to "true"; removing an absent key must not count as a change either.
    store_defaults(3);  // read back as texts, the same values
    EXPECT_EQ(test::FileStamp::of(settings_file), written);

    store_defaults(4);
    EXPECT_NE(test::FileStamp::of(settings_file), written);
    EXPECT_EQ(QSettings(settings_file, QSettings::IniFormat).value(QStringLiteral("psychro/point_size")).toInt(), 4);

    // Another size: read again however close in time the two writes come.
    QSettings(settings_file, QSettings::IniFormat).setValue(QStringLiteral("psychro/point_size"), 15);
    // The unnamed QSettings above writes as it is destroyed, at the end of its own statement.
    // Going from 4 to 15 makes the file one character longer, so the change shows in its size even
    // when the time stamps agree.
    EXPECT_EQ(settings_store::app_settings().value(QStringLiteral("psychro/point_size")).toInt(), 15);
}

TEST_F(SettingsStore, RelativePathResolvesAgainstTheWorkingFolderAndBlankMeansNative) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(settings_dir.path()));
    qputenv(settings_store::SETTINGS_FILE_ENV, "rel/x.ini");
    {
        QSettings& store = settings_store::app_settings();
        store.setValue(QStringLiteral("comfort/visible_strategy"), QStringLiteral("humidification"));
        // The write is forced here, since the file's existence is checked next. The folder "rel"
        // is not made by the test.
        store.sync();
        EXPECT_EQ(store.fileName(), QDir(settings_dir.path()).absoluteFilePath(QStringLiteral("rel/x.ini")));
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(settings_dir.path()).absoluteFilePath(QStringLiteral("rel/x.ini"))));
    ASSERT_TRUE(QDir::setCurrent(before));

    // A variable that is set but holds only blanks counts as no file named. The native store is
    // only inspected, with no value set on it.
    qputenv(settings_store::SETTINGS_FILE_ENV, "   ");
    const QSettings& native = settings_store::app_settings();
    EXPECT_EQ(native.format(), QSettings::NativeFormat);
    EXPECT_EQ(native.organizationName(), QStringLiteral("Tavoline"));
    EXPECT_EQ(native.applicationName(), QStringLiteral("Tavoline"));
}

TEST_F(SettingsStore, PathPolicyReadsLowerCasedAndDefaultsToFull) {
    struct Case {
        const char* stored;  // nullptr: no value stored
        const char* policy;
    };
    // "none" stands for an unknown word and falls back to "full", as do an empty text and a
    // missing value. "FILENAME" is the case that proves the lower-casing, because "Full" would
    // give "full" by the fallback too.
    for (const Case& c : {Case{nullptr, "full"}, Case{"filename", "filename"}, Case{"FILENAME", "filename"},
                          Case{"none", "full"}, Case{"Full", "full"}, Case{"", "full"}}) {
        QSettings& store = settings_store::app_settings();
        if (c.stored) {
            store.setValue(QLatin1String(settings_store::KEY_SOURCE_PATH_POLICY), QString::fromLatin1(c.stored));
        } else {
            store.remove(QLatin1String(settings_store::KEY_SOURCE_PATH_POLICY));
        }
        store.sync();
        EXPECT_EQ(main_window::read_path_policy(), QString::fromLatin1(c.policy)) << (c.stored ? c.stored : "(none)");
    }
}

// A pipe would block the settings reader for ever, at start-up; a folder holds no settings.
TEST_F(SettingsStore, NamedFileThatIsNoRegularFileIsNeitherReadNorWrittenAndTheWindowSaysSo) {
    const QString fifo = settings_dir.filePath(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = settings_dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& named : {fifo, folder}) {
        SCOPED_TRACE(named.toStdString());
        qputenv(settings_store::SETTINGS_FILE_ENV, named.toUtf8());
        {
            QSettings& store = settings_store::app_settings();
            EXPECT_EQ(store.value(QStringLiteral("comfort/missing"), 7).toInt(), 7);
            store.setValue(QStringLiteral("psychro/point_size"), 3);
            store.sync();
            EXPECT_EQ(store.status(), QSettings::NoError);
        }
        // A second call must still give the 3 back, though neither the pipe nor the folder can
        // take it: the value is held in memory.
        EXPECT_EQ(settings_store::app_settings().value(QStringLiteral("psychro/point_size")).toString(), QStringLiteral("3"));
        const QString notice = settings_store::notice();
        EXPECT_EQ(notice, QStringLiteral("设置文件不是普通文件，本次使用默认设置，更改不会保存：%1").arg(named));
        MainWindow window;
        EXPECT_EQ(window.statusBar()->currentMessage(), notice);
        EXPECT_EQ(main_window::read_path_policy(), QStringLiteral("full"));
    }
    // A save that swaps a new file into place would have turned the pipe into a regular file.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden entries are listed too, so a temporary or lock file left inside the folder would
    // show.
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());

    // The notice belongs to the file named now; with a usable one named again it is empty.
    qputenv(settings_store::SETTINGS_FILE_ENV, settings_file.toUtf8());
    EXPECT_EQ(settings_store::notice(), QString());
}

// A file without its owner's write bit is left alone even by the superuser, as every save does;
// a file far beyond any settings file is not read. Either is said once, on the status bar.
TEST_F(SettingsStore, ReadOnlyOrOversizedFileIsNotWrittenAndTheWindowSaysSo) {
    struct Case {
        const char* name;
        bool read_only;  // else oversized
        const char* point_size;  // read from the file; nullptr: the default
        const char16_t* notice;
    };
    for (const Case& c : {Case{"read_only.ini", true, "5", u"设置文件无法写入（文件为只读），更改不会保存：%1"},
                          Case{"huge.ini", false, nullptr, u"设置文件无法读取（文件超过 4 MB 上限），本次使用默认设置，更改不会保存：%1"}}) {
        SCOPED_TRACE(c.name);
        const QString named = settings_dir.filePath(QString::fromLatin1(c.name));
        const QByteArray content("[psychro]\npoint_size=5\n");
        {
            QFile file(named);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
            if (!c.read_only) {
                // That is 4194305 bytes, one more than 4 MB. The text stays at the front, so a
                // reader that ignored the limit would find point_size 5 instead of the default.
                ASSERT_TRUE(file.resize((qint64(4) << 20) + 1));  // sparse: costs no disk
            }
        }
        if (c.read_only) {
            ASSERT_TRUE(QFile::setPermissions(named, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        struct stat before {};
        // Taken before the variable names this file, so the store has not yet had a chance to
        // touch it.
        ASSERT_EQ(::stat(QFile::encodeName(named).constData(), &before), 0);
        qputenv(settings_store::SETTINGS_FILE_ENV, named.toUtf8());
        {
            QSettings& store = settings_store::app_settings();
            // The fallback "default" occurs nowhere in the file, which tells a value read (5) from
            // a file left unread.
            EXPECT_EQ(store.value(QStringLiteral("psychro/point_size"), QStringLiteral("default")).toString(),
                      c.point_size ? QString::fromLatin1(c.point_size) : QStringLiteral("default"));
            store.setValue(QStringLiteral("psychro/point_size"), 3);
            store.sync();
            EXPECT_EQ(store.status(), QSettings::NoError);
        }
        // The change lives as long as the process.
        EXPECT_EQ(settings_store::app_settings().value(QStringLiteral("psychro/point_size")).toString(), QStringLiteral("3"));
        const QString notice = settings_store::notice();
        EXPECT_EQ(notice, QString::fromUtf16(c.notice).arg(named));
        {
            // The window is gone before the second stat, so anything it stores while closing is
            // covered as well.
            MainWindow window;
            EXPECT_EQ(window.statusBar()->currentMessage(), notice);
        }
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(named).constData(), &after), 0);
        // Writing a new file and renaming it over the old one would change the inode even with
        // equal content.
        EXPECT_EQ(after.st_ino, before.st_ino);  // never replaced
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        QFile file(named);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Only the 23 bytes of the original text are compared; the length of the rest is covered
        // by the size check.
        EXPECT_EQ(file.read(content.size()), content);
    }
}

}  // namespace
}  // namespace tavoline
