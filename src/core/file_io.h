#pragma once
// Atomic file replacement, the one way the program writes a file: the bytes go to a temporary
// file beside the target, reach the disk, and only then take the target's place in one rename.
// A failed or cancelled write leaves the target as it was and no temporary file behind.

#include "core/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

class QFile;
class QFileDevice;

namespace tavoline {

class ProgressSink;

namespace file_io {

// Bytes written between two cancellation points.
inline constexpr std::size_t CHUNK_BYTES = std::size_t(1) << 20;

// Where a write failed, so that a caller can word its own message around the reason.
enum class Stage {
    Open,     // before any byte was written: the target refused, the temporary file not created
    Write,    // writing the temporary file or bringing it to disk
    Replace,  // renaming the temporary file over the target
};

class WriteError : public FileError {
public:
    // `path` is the target as the caller named it, `reason` what the system said, in Chinese.
    WriteError(Stage stage, QString path, QString reason);

    Stage stage() const noexcept { return stage_; }
    const QString& path() const noexcept { return path_; }
    const QString& reason() const noexcept { return reason_; }
    // Whether a file stood at the target before the write, which it left as it was; the
    // message says it is kept only then.
    bool kept_original() const noexcept { return original_; }

private:
    WriteError(Stage stage, QString path, QString reason, bool original);

    Stage stage_;
    QString path_;
    QString reason_;
    bool original_;
};

struct WriteOptions {
    // File name (no folder) of the temporary file, in the folder of the file replaced; empty
    // gives a unique hidden name that carries the writing process's id, and the leftovers
    // of earlier writes of the same target whose process is gone are removed first. A stale
    // file of a fixed name, left by a crash, is replaced.
    QString temporary_name{};
    // Cancellation is checked before every chunk and once more before the rename; a cancelled
    // write throws TaskCancelled.
    ProgressSink* progress = nullptr;
};

// Replaces the file at `path` by `bytes`. An existing target must be a regular file that this
// process may write, and with its owner's write bit; it keeps its permission bits, owner and
// group. A new file gets the usual mode of new files. When `path` is a symbolic link, the file
// it names is replaced and the link stays, unless another user planted it in a folder everyone
// may write whose sticky bit is set: only this user's links and those of the folder's owner
// are followed there. The path of a live `PartFile` is written in place, and its errors name
// the part file's target. Returns a notice in Chinese, empty unless the
// owner or group of the replaced file could not be kept. Throws WriteError, at Stage::Open
// before anything is written when the target is refused.
QString write_file(const QString& path, QByteArrayView bytes, const WriteOptions& options = {});

// Removes from `folder` the temporary files that writes of any target there left behind when
// their process was killed: hidden, named by this program's tag, regular, this user's, and of
// a process that no longer runs. A write still running keeps its file.
void remove_abandoned_temporaries(const QString& folder);

// The rest of an open file, but never more than `limit` + 1 bytes, so that a caller sees a file
// over its limit. The buffer follows the file's size rather than the limit (a buffer of the
// limit costs its pages on every read); a file that grew since it was measured is read on.
QByteArray read_at_most(QFile& file, qint64 limit);

// Why read_file gave no bytes.
enum class ReadRefusal {
    Missing,     // nothing at the path (a dangling link included)
    NotRegular,  // a folder, FIFO, device or socket
    TooLarge,    // beyond the caller's limit
    Failed,      // the system refused to open or read it
};

class ReadError : public FileError {
public:
    // The message is `reason`, in Chinese, for the caller to word around.
    ReadError(ReadRefusal refusal, QString reason);

    ReadRefusal refusal() const noexcept { return refusal_; }

private:
    ReadRefusal refusal_;
};

// The regular file at `path`, links followed, open for reading. It is opened without blocking
// and judged on the open descriptor, so that a FIFO or device at the path, even one put there
// after any check by name, never stalls the reader or feeds it without end. Throws ReadError
// (Missing, NotRegular or Failed).
class RegularFile {
public:
    explicit RegularFile(const QString& path);
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // The size when opened.
    qint64 size() const noexcept { return size_; }
    // Up to `max` bytes of what follows; 0 at the end. ReadError (Failed) when the system
    // refuses, and for a file that would block: that is no file at rest.
    qint64 read(char* buffer, qint64 max);
    // What is left, but never more than `limit` + 1 bytes, so that a caller sees a file over
    // its limit; the buffer follows the file's size rather than the limit.
    QByteArray read_at_most(qint64 limit);

private:
    int fd_ = -1;
    qint64 size_ = 0;
};

// The bytes of the regular file at `path`, links followed, at most `limit`: the one reader of
// files named from outside, opened as RegularFile opens them. A file over the limit is refused
// by its size before a byte is read, one that grows while read at `limit` + 1. Throws ReadError.
QByteArray read_file(const QString& path, qint64 limit);

// Throws the WriteError that write_file would throw for `path` before writing anything (no
// regular file, read-only, not this process's to write); returns when the file may be
// replaced or does not exist. For stores that write through a writer of their own.
void check_replaceable(const QString& path);

// The Chinese text for an errno value; never empty, never "Unknown error". A value without a
// Chinese text keeps the system's own words as a detail.
QString system_reason(int error_number);
// The Chinese text for the last error of a Qt file the program reads (every write goes through
// write_file, so a refused access is a missing read permission). The file's own text is
// Qt's wording of the system's error, translated by Qt when its translations are loaded; it
// stays only as a detail when it has no Chinese text of ours.
QString device_reason(const QFileDevice& file);

// The hidden sibling a background export writes before it replaces `target_file_name`:
// "." + base name without suffix + "." + `tag` + ".part" + the suffix with its dot, so that
// the target's suffix stays last (".report.tavoline-4711-1f0c9a7e.part.pdf"); a name without
// suffix ends in ".part".
QString part_file_name(const QString& target_file_name, QStringView tag);

// The output of a background job whose writer makes the file itself (a workbook, a PDF, a
// long text): it writes `path()`, a hidden sibling of the target, and `commit` puts it in the
// target's place. Until then the target is untouched; the sibling is removed on every exit
// that did not commit. Writers handed `path()` may write it with write_file, which writes it
// in place: a killed job leaves the part file alone, which the next job for the target removes.
class PartFile {
public:
    // Links in `target` are followed, and the target refused, as write_file does; leftovers of
    // killed jobs for the same target are removed.
    explicit PartFile(const QString& target);
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile();

    const QString& path() const noexcept { return path_; }

    // A last cancellation point, then the sibling reaches the disk and replaces the target,
    // which keeps its permission bits, owner and group. From then on `progress` raises no
    // cancellation: the replaced target cannot be taken back, so the job must not be reported
    // as cancelled. Returns the notice write_file gives. Throws WriteError (the target as the
    // caller named it) or TaskCancelled.
    QString commit(ProgressSink* progress = nullptr);

private:
    QString shown_;   // the target as named
    QString target_;  // the file it finally names
    QString path_;
    bool committed_ = false;
};

}  // namespace file_io
}  // namespace tavoline
