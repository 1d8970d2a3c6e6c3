/*
 * Decides by lock files which autosaved recovery files still have a living owner. A Session names
 * its window's file and locks it in hold(); claim() takes the lock, for a window's own file and
 * for an orphan alike. claim_orphans returns the files it could lock, and adopt() hands one of
 * them to a Session, which uses that path from then on. The lock travels inside the Claim, so
 * ownership moves and ends with it.
 */
#include "main/recovery_files.h"

#include "core/file_io.h"
#include "main/recent_lists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <utility>

namespace tavoline::recovery {
namespace {

// Must match what lock_path makes of SUFFIX: "a.autosave.tvl" is locked by "a.autosave.lock".
constexpr char16_t LOCK_SUFFIX[] = u".autosave.lock";

// A lock is judged by its owner alone: a live window may hold it for days.
std::unique_ptr<QLockFile> lock_for(const QString& recovery_file) {
    auto lock = std::make_unique<QLockFile>(lock_path(recovery_file));
    // Zero turns off the limit on age; with QLockFile's default of 30 seconds, another process
    // could take over a lock still in use.
    lock->setStaleLockTime(0);
    return lock;
}

}  // namespace

QString folder() { return QDir(recent_lists::app_data_path()).filePath(QStringLiteral("Recovery")); }

QString legacy_path() { return QDir(folder()).filePath(QString::fromUtf16(LEGACY_NAME)); }

QString lock_path(const QString& recovery_file) {
    QString path = recovery_file;
    if (path.endsWith(u".tvl")) path.chop(4);
    return path + QStringLiteral(".lock");
}

Claim::Claim(QString path, std::unique_ptr<QLockFile> lock) : path_(std::move(path)), lock_(std::move(lock)) {}
Claim::Claim(Claim&&) noexcept = default;
Claim& Claim::operator=(Claim&&) noexcept = default;
Claim::~Claim() = default;  // QLockFile unlocks and removes its file

std::optional<Claim> claim(const QString& recovery_file) {
    std::unique_ptr<QLockFile> lock = lock_for(recovery_file);
    // A timeout of 0 tries without waiting, so a file in use does not hold up the start.
    if (!lock->tryLock(0)) return std::nullopt;
    return Claim(recovery_file, std::move(lock));
}

std::vector<Claim> claim_orphans(const QString& folder_path) {
    // An autosave killed while it wrote left its temporary file, named after a session gone.
    file_io::remove_abandoned_temporaries(folder_path);
    const QDir dir(folder_path);
    const QString suffix = QString::fromUtf16(SUFFIX);
    const QString lock_suffix = QString::fromUtf16(LOCK_SUFFIX);
    QSet<QString> stems;
    for (const QString& name : dir.entryList({QStringLiteral("*") + suffix, QStringLiteral("*") + lock_suffix}, QDir::Files | QDir::Hidden)) {
        // A file and its lock shorten to the same stem and are tried once; a lock left alone gives
        // a stem too, so the loop below can clear it.
        stems.insert(name.left(name.size() - (name.endsWith(suffix) ? suffix.size() : lock_suffix.size())));
    }
    std::vector<std::pair<QDateTime, Claim>> found;
    for (const QString& stem : stems) {
        const QString file = dir.filePath(stem + suffix);
        std::optional<Claim> claimed = claim(file);
        // Claimed, a file removed by its owner just before is no longer there: its lock goes.
        if (!claimed) continue;
        QFile::remove(file + QStringLiteral(".tmp"));  // a write its owner did not live to finish
        // Looked at only under the lock, when no owner can still be removing the file. Leaving the
        // round destroys the claim and with it the lock file.
        if (!QFileInfo(file).isFile()) continue;
        found.emplace_back(QFileInfo(file).lastModified(), std::move(*claimed));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Claim> claims;
    for (auto& [modified, claimed] : found) claims.push_back(std::move(claimed));
    return claims;
}

// The process id may be used again after a crash, so 16 random hexadecimal digits, padded with
// zeros, keep the name apart from files left behind.
Session::Session()
    : name_(QStringLiteral("session-%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')) +
            QString::fromUtf16(SUFFIX)) {}
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

QString Session::path() const { return held_ ? held_->path() : QDir(folder()).filePath(name_); }

bool Session::hold() {
    if (held_) return true;
    if (!QDir().mkpath(folder())) return false;
    // After a failure held_ stays empty, and the next call tries again.
    held_ = claim(path());
    return held_.has_value();
}

// A lock held until now is released by the assignment; hold() then succeeds at once with the
// adopted file.
void Session::adopt(Claim claim) { held_ = std::move(claim); }

}  // namespace tavoline::recovery
