#include "core/settings_store.h"

#include "core/file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <mutex>

namespace tavoline::settings_store {
namespace {

// The program's settings take a few kilobytes. A file far beyond that is none of its own, and
// the settings reader would hold it whole in memory, several times over, at every store object.
constexpr qint64 MAX_SETTINGS_BYTES = qint64(4) << 20;

QString named_file() {
    const QString file = qEnvironmentVariable(SETTINGS_FILE_ENV).trimmed();
    return file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
}

// The INI file behind the native store where it is one (the settings reader's own place for
// it); empty where the native store is no file of ours to judge.
QString native_file() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("Tavoline/Tavoline.conf"));
#else
    return {};
#endif
}

QString used_file() {
    const QString named = named_file();
    return named.isEmpty() ? native_file() : named;
}

// Whether the settings file is used as it stands, and what the user is told otherwise.
struct Judgement {
    enum Verdict { Usable, ReadOnly, Refused } verdict = Usable;
    QString notice;
    QByteArray bytes;  // a read-only file's settings, which stay readable
};

// The file is read by the program's one reader (a pipe would block the settings reader for
// ever, a device or a huge file never end) and judged writable by the rule of every save, so
// that a file without its owner's write bit is left alone even by the superuser.
Judgement judge(const QString& file) {
    QByteArray bytes;
    try {
        bytes = file_io::read_file(file, MAX_SETTINGS_BYTES);
    } catch (const file_io::ReadError& e) {
        switch (e.refusal()) {
            case file_io::ReadRefusal::Missing:
                return {};
            case file_io::ReadRefusal::NotRegular:
                return {Judgement::Refused,
                        QStringLiteral("设置文件不是普通文件，本次使用默认设置，更改不会保存：%1").arg(file), {}};
            case file_io::ReadRefusal::TooLarge:
            case file_io::ReadRefusal::Failed:
                break;
        }
        return {Judgement::Refused,
                QStringLiteral("设置文件无法读取（%1），本次使用默认设置，更改不会保存：%2").arg(e.message(), file), {}};
    }
    try {
        file_io::check_replaceable(file);
    } catch (const file_io::WriteError& e) {
        return {Judgement::ReadOnly, QStringLiteral("设置文件无法写入（%1），更改不会保存：%2").arg(e.reason(), file),
                std::move(bytes)};
    }
    return {};
}

// The stand-in for a file that cannot be used, one per such file: an INI file of this process
// that starts with the settings the file could give, so that every store object reads them and
// sees what the others wrote, and nothing reaches the file.
QString stand_in_file(const QString& file, const QByteArray& settings) {
    static const QTemporaryDir folder;
    static std::mutex mutex;
    static std::map<QString, QString> stand_ins;
    if (!folder.isValid()) return {};
    const std::lock_guard lock(mutex);
    if (const auto it = stand_ins.find(file); it != stand_ins.end()) return it->second;
    const QString path = folder.filePath(QStringLiteral("settings-%1.ini").arg(stand_ins.size()));
    try {
        file_io::write_file(path, settings);
    } catch (const FileError&) {
        // The stand-in then starts from the defaults.
    }
    return stand_ins.emplace(file, path).first->second;
}

std::unique_ptr<QSettings> new_store(const QString& file) {
    if (!file.isEmpty()) {
        if (const Judgement j = judge(file); j.verdict != Judgement::Usable)
            return std::make_unique<QSettings>(stand_in_file(file, j.bytes), QSettings::IniFormat);
    }
    if (const QString named = named_file(); !named.isEmpty())
        return std::make_unique<QSettings>(named, QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("Tavoline"), QStringLiteral("Tavoline"));
}

// The store objects, by the storage's file (empty for a native store that is none); they go
// with the application, before the settings reader's own state does.
std::map<QString, std::unique_ptr<QSettings>>& stores() {
    static std::map<QString, std::unique_ptr<QSettings>> all;
    return all;
}

void drop_stores() { stores().clear(); }

// Whether `stored` is what `value` reads back as: numbers and booleans come back as text.
bool same_value(const QVariant& stored, const QVariant& value) {
    if (!stored.isValid()) return false;
    if (stored == value) return true;
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QString:
            return stored.typeId() == QMetaType::QString && stored.toString() == value.toString();
        default:
            return false;
    }
}

}  // namespace

QSettings& app_settings() {
    const QString file = used_file();
    auto& all = stores();
    auto it = all.find(file);
    if (it == all.end()) {
        if (all.empty()) qAddPostRoutine(drop_stores);
        it = all.emplace(file, new_store(file)).first;
    } else {
        it->second->sync();  // without changes of its own: reads the file again if it changed
    }
    return *it->second;
}

Changes::~Changes() {
    if (changed_) settings_.sync();
}

void Changes::set(const QString& key, const QVariant& value) {
    if (same_value(settings_.value(key), value)) return;
    settings_.setValue(key, value);
    changed_ = true;
}

void Changes::remove(const QString& key) {
    if (!settings_.contains(key)) return;
    settings_.remove(key);
    changed_ = true;
}

QString notice() {
    const QString file = used_file();
    return file.isEmpty() ? QString() : judge(file).notice;
}

}  // namespace tavoline::settings_store
