#pragma once
// Figures and screens that tests write to be looked at after the run, in folders beside the
// test program.

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace tavoline::test {

// The path of `name` in `folder`, which is made when missing.
inline QString output_path(const QString& folder, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + u'/' + folder;
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

}  // namespace tavoline::test
