#pragma once
// The environment of a program that a test starts: drawn offscreen, with its start-up log,
// its settings and its per-user folder (recent lists, recovery files) in `folder`.

#include <QProcessEnvironment>
#include <QString>

namespace tavoline::test {

inline QProcessEnvironment child_environment(const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TEMP"), folder);
    env.insert(QStringLiteral("TAVOLINE_SETTINGS_FILE"), folder + QStringLiteral("/settings.ini"));
    env.insert(QStringLiteral("APPDATA"), folder);
    return env;
}

}  // namespace tavoline::test
