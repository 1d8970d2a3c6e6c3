#pragma once
// The recovery files of running windows. Each window autosaves to a file of its own and holds
// the lock beside it while it lives; the system frees the lock however the process ends, so a
// recovery file whose lock can be taken has no live owner and is left for a start to offer.

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLockFile;

namespace tavoline::recovery {

// What every recovery file's name ends with.
inline constexpr char16_t SUFFIX[] = u".autosave.tvl";
// The one file that earlier versions shared between windows; it has no lock beside it, so
// nothing owns it.
inline constexpr char16_t LEGACY_NAME[] = u"last_session.autosave.tvl";

// "Recovery" in the per-user folder.
QString folder();
// The file of earlier versions in that folder.
QString legacy_path();
// The lock beside a recovery file: its name with ".lock" in place of ".tvl".
QString lock_path(const QString& recovery_file);

// A recovery file under its lock, held until this is destroyed.
class Claim {
public:
    Claim(QString path, std::unique_ptr<QLockFile> lock);
    Claim(Claim&&) noexcept;
    Claim& operator=(Claim&&) noexcept;
    ~Claim();

    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// The lock of `recovery_file`, taken; none while a live process holds it or when it cannot
// be created.
std::optional<Claim> claim(const QString& recovery_file);

// The recovery files of `folder_path` that no live process owns, newest first, each claimed,
// so that no other start offers them while the claims are held. Locks left without their file,
// and the temporary files of autosaves killed while they wrote, are cleared on the way.
std::vector<Claim> claim_orphans(const QString& folder_path);

// A window's own recovery file: a name no other window has, locked from the first save on.
class Session {
public:
    Session();
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    ~Session();

    // The file: the held one, or else the session's name in the present folder().
    QString path() const;
    // Takes the lock before the file is first written; false when it cannot be had.
    bool hold();
    // A recovered orphan becomes this session's file; the session's own unused name is dropped.
    void adopt(Claim claim);

private:
    QString name_;
    std::optional<Claim> held_;
};

}  // namespace tavoline::recovery
