#pragma once
// Tests and benchmarks run in parallel, on developers' machines and beside an open program:
// each program keeps its home, settings, recent lists, recovery folder, caches and temporary
// files in a folder of its own, made before its first test and removed when it ends. Values
// the caller's environment already holds are replaced, so that no run sees what another left.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace tavoline::test {

class IsolatedEnvironment {
public:
    IsolatedEnvironment() {
        if (!root_.isValid()) {
            std::fputs("cannot create the test's own temporary folder\n", stderr);
            std::exit(2);
        }
        const QDir root(root_.path());
        const struct {
            const char* name;
            const char* folder;
        } folders[] = {{"HOME", "home"},
                       {"XDG_CONFIG_HOME", "home/.config"},
                       {"XDG_DATA_HOME", "home/.local/share"},
                       {"XDG_STATE_HOME", "home/.local/state"},
                       {"XDG_CACHE_HOME", "home/.cache"},
                       {"TMPDIR", "tmp"},
                       {"TEMP", "tmp"},
                       {"TMP", "tmp"}};
        for (const auto& f : folders) {
            const QString path = root.filePath(QString::fromLatin1(f.folder));
            root.mkpath(path);
            setenv(f.name, QFile::encodeName(path).constData(), 1);
        }
        setenv("TAVOLINE_SETTINGS_FILE", QFile::encodeName(root.filePath(QStringLiteral("settings.ini"))).constData(), 1);
        // The recent lists and the recovery folder then lie below HOME.
        unsetenv("APPDATA");
    }

    QString path() const { return root_.path(); }

private:
    QTemporaryDir root_;
};

}  // namespace tavoline::test
