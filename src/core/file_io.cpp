#include "core/file_io.h"

#include "core/progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

// POSIX calls throughout: Qt's file classes hide errno, and the reason of a failure (a full
// disk above all) is what the user needs to read.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavoline::file_io {
namespace {

constexpr int MAX_LINK_DEPTH = 40;
constexpr int MAX_NAME_ATTEMPTS = 100;
constexpr char TEMPORARY_MARKER[] = "tavoline";

// The system's reasons in Chinese; the system's own text is English whatever the language.
constexpr std::pair<int, const char16_t*> TRANSLATED_ERRORS[] = {
    {ENOSPC, u"磁盘空间不足"},
    {EDQUOT, u"磁盘空间不足（已超出磁盘配额）"},
    {EFBIG, u"磁盘空间不足或文件超过系统允许的大小"},
    {EACCES, u"没有访问权限"},
    {EPERM, u"操作不被允许"},
    {EROFS, u"文件系统为只读"},
    {ENOENT, u"文件或文件夹不存在"},
    {ENOTDIR, u"路径中的某一级不是文件夹"},
    {EISDIR, u"该路径是文件夹"},
    {ENOTEMPTY, u"文件夹不为空"},
    {EEXIST, u"文件已存在"},
    {ENAMETOOLONG, u"文件名过长"},
    {ELOOP, u"符号链接层数过多"},
    {EXDEV, u"不能跨文件系统移动文件"},
    {EIO, u"磁盘读写错误"},
    {EBUSY, u"文件或设备正忙"},
    {ETXTBSY, u"文件正被占用"},
    {EMFILE, u"打开的文件过多"},
    {ENFILE, u"打开的文件过多"},
    {ENOMEM, u"内存不足"},
    {EINVAL, u"文件系统不支持该操作"},
    {ENODEV, u"设备不存在"},
    {ENXIO, u"设备不存在"},
    {ESTALE, u"网络文件已失效"},
    {EAGAIN, u"资源暂时不可用"},
    {EINTR, u"操作被中断"},
    {EOVERFLOW, u"文件过大，无法按此方式读取"},
    {EOPNOTSUPP, u"文件系统不支持该操作"},
    {EBADF, u"文件未以所需方式打开"},
    {ESPIPE, u"该文件不支持随机读写"},
    {EMLINK, u"链接数过多"},
    {ENOLCK, u"无法锁定文件"},
    {ETIMEDOUT, u"操作超时"},
    {ENOTCONN, u"网络连接已断开"},
    {ECONNRESET, u"网络连接已断开"},
    {EHOSTDOWN, u"网络主机不可用"},
    {EHOSTUNREACH, u"网络主机不可用"},
    {ENOSYS, u"系统不支持该操作"},
    {EILSEQ, u"文件名含有无效字符"},
};

QString default_message(Stage stage, const QString& path, const QString& reason, bool original) {
    switch (stage) {
        case Stage::Open:
            return QStringLiteral("无法写入文件：%1（%2）").arg(path, reason);
        case Stage::Write:
            return (original ? QStringLiteral("写入文件失败，原文件保持不变：%1（%2）")
                             : QStringLiteral("写入文件失败，未创建文件：%1（%2）"))
                .arg(path, reason);
        case Stage::Replace:
            break;
    }
    return (original ? QStringLiteral("无法替换文件，原文件保持不变：%1（%2）")
                     : QStringLiteral("无法创建文件，未写入任何内容：%1（%2）"))
        .arg(path, reason);
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The system's rule for links in shared folders: in a folder that everyone may write and
// whose sticky bit is set, only a link of the follower or of the folder's owner is followed.
// The writer follows links itself and renames onto the file they name, so the system never
// applies that rule here: a link another user planted would send the save onto a file of ours.
void refuse_planted_link(const QString& link, const struct stat& link_status, const QString& shown) {
    struct stat folder {};
    if (::stat(native(QFileInfo(link).path()).constData(), &folder) != 0) return;
    constexpr mode_t SHARED = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & SHARED) != SHARED) return;
    if (link_status.st_uid == ::geteuid() || link_status.st_uid == folder.st_uid) return;
    throw WriteError(Stage::Open, shown, QStringLiteral("目标是其他用户在共享文件夹中创建的符号链接，不跟随"));
}

// The file that `path` finally names, following symbolic links (its last link may dangle:
// the write then creates the file the link points to).
QString resolve_links(const QString& path) {
    QString current = path;
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        const QByteArray name = native(current);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        refuse_planted_link(current, st, path);
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(name.constData(), target.data(), target.size());
        if (n < 0) throw WriteError(Stage::Open, path, system_reason(errno));
        if (std::size_t(n) >= target.size()) throw WriteError(Stage::Open, path, system_reason(ENAMETOOLONG));
        target.resize(std::size_t(n));
        current = QFileInfo(current).dir().filePath(QFile::decodeName(QByteArray::fromStdString(target)));
    }
    throw WriteError(Stage::Open, path, system_reason(ELOOP));
}

// An open temporary file that is removed again unless it was renamed into place.
class Temporary {
public:
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        close_quietly();
        if (!name_.isEmpty()) ::unlink(name_.constData());
    }

    // Creates the file exclusively; false with errno set when the name is taken or refused.
    // The mode is filtered by the umask like that of any new file.
    bool create(const QString& path) {
        const QByteArray name = native(path);
        int fd;
        do fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;
        fd_ = fd;
        name_ = name;
        return true;
    }

    int fd() const { return fd_; }
    const QByteArray& name() const { return name_; }

    // Closes the descriptor; a delayed write error (network file systems report them here)
    // comes back as errno.
    bool close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

    // The file now has another name: nothing to remove.
    void release() { name_.clear(); }

private:
    void close_quietly() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

    int fd_ = -1;
    QByteArray name_;
};

// The marker of a temporary file of this program: "tavoline-<pid>-<random hex>". The process
// id lets a later save tell the leftover of a killed save from the file of a save still running.
QString temporary_tag() {
    return QStringLiteral("%1-%2-%3")
        .arg(QLatin1StringView(TEMPORARY_MARKER))
        .arg(qint64(::getpid()))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// A temporary file's name around its tag: hidden and named after the target, so that a
// leftover is recognisable and a later write of the same target finds it.
struct TaggedName {
    QString prefix;
    QString suffix;

    QString with(QStringView tag) const { return prefix + tag.toString() + suffix; }

    // The process id of a name "<prefix><marker>-<pid>-<hex><suffix>"; none for any other name.
    std::optional<pid_t> writer_of(QStringView name) const {
        if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
            return std::nullopt;
        const QStringList parts = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size())
                                      .toString()
                                      .split(u'-');
        if (parts.size() != 3 || parts[0] != QLatin1StringView(TEMPORARY_MARKER) || parts[2].isEmpty()) return std::nullopt;
        bool hex = false;
        parts[2].toULongLong(&hex, 16);
        bool ok = false;
        const qlonglong pid = parts[1].toLongLong(&ok);
        if (!hex || !ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
        return pid_t(pid);
    }
};

// The unique temporary file of `write_file`; the name is shortened to stay within the file
// system's limit.
TaggedName temporary_file_name(const QString& target_name) {
    return {QStringLiteral(".") + target_name.left(64) + QStringLiteral("."), QStringLiteral(".tmp")};
}

// The hidden sibling of a `PartFile`, which keeps the target's suffix last.
TaggedName part_name(const QString& target_name) {
    const QFileInfo info(target_name);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return {QStringLiteral(".") + base + QStringLiteral("."),
            QStringLiteral(".part") + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix)};
}

// Removes what killed saves of the same target left in `folder`: files named by this program's
// tag between `prefix` and `suffix`, regular, owned by this user, and written by a process that
// no longer runs. Anything else is left alone.
void remove_stale_temporaries(const QString& folder, const std::function<std::optional<pid_t>(QStringView)>& writer_of) {
    DIR* dir = ::opendir(native(folder).constData());
    if (!dir) return;
    const QByteArray folder_name = native(folder);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const std::optional<pid_t> pid = writer_of(name);
        if (!pid || *pid == ::getpid()) continue;
        if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
        const QByteArray path = folder_name + '/' + entry->d_name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        ::unlink(path.constData());
    }
    ::closedir(dir);
}

void remove_stale_temporaries(const QString& folder, const TaggedName& names) {
    remove_stale_temporaries(folder, [&names](QStringView name) { return names.writer_of(name); });
}

void create_temporary(Temporary& temporary, const QString& folder, const QString& target_name,
                      const WriteOptions& options, const QString& shown) {
    const QDir dir(folder);
    if (!options.temporary_name.isEmpty()) {
        // Taking over a leftover must never remove the file that is to be replaced.
        if (options.temporary_name == target_name)
            throw WriteError(Stage::Open, shown, QStringLiteral("临时文件名与目标文件相同"));
        const QString path = dir.filePath(options.temporary_name);
        const QByteArray name = native(path);
        struct stat st {};
        if (::lstat(name.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                throw WriteError(Stage::Open, shown,
                                 QStringLiteral("临时文件位置被文件夹占用：%1").arg(path));
            ::unlink(name.constData());  // a leftover of an interrupted write
        }
        if (!temporary.create(path)) throw WriteError(Stage::Open, shown, system_reason(errno));
        return;
    }
    const TaggedName names = temporary_file_name(target_name);
    remove_stale_temporaries(folder, names);
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        if (temporary.create(dir.filePath(names.with(temporary_tag())))) return;
        if (errno != EEXIST) throw WriteError(Stage::Open, shown, system_reason(errno));
    }
    throw WriteError(Stage::Open, shown, system_reason(EEXIST));
}

// Why an existing target that is no regular file is not replaced: renaming over a device or
// a pipe would put a plain file in its place.
QString not_regular_reason(mode_t mode) {
    if (S_ISDIR(mode)) return system_reason(EISDIR);
    if (S_ISFIFO(mode)) return QStringLiteral("目标是命名管道，不是普通文件");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("目标是设备文件，不是普通文件");
    if (S_ISSOCK(mode)) return QStringLiteral("目标是套接字，不是普通文件");
    return QStringLiteral("目标不是普通文件");
}

// The existing file that a write will replace, or none: refused unless it is a regular file
// this process may write. Write permission is the system's answer for this process (group,
// others and access lists included); a file without its owner's write bit counts as read-only
// even for the superuser, whom the system would let write it.
std::optional<struct stat> replaced_file(const QString& target, const QString& shown) {
    const QByteArray name = native(target);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) throw WriteError(Stage::Open, shown, not_regular_reason(st.st_mode));
    if (!(st.st_mode & S_IWUSR)) throw WriteError(Stage::Open, shown, QStringLiteral("文件为只读"));
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        throw WriteError(Stage::Open, shown, errno == EROFS ? system_reason(EROFS) : QStringLiteral("文件为只读"));
    return st;
}

// Gives the new file the owner, group and permission bits of the one it replaces. The owner
// and group are changed only where they differ, which an ordinary user can do for a group of
// theirs alone; the notice says what could not be kept. The mode comes last: a change of
// owner clears the set-user-id bits.
QString adopt_owner_and_mode(int fd, const struct stat& replaced, const QString& shown) {
    QString notice;
    struct stat now {};
    const bool differs = ::fstat(fd, &now) == 0 && (now.st_uid != replaced.st_uid || now.st_gid != replaced.st_gid);
    if (differs && ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        // An ordinary user may still give the file a group of theirs.
        const bool owner = now.st_uid != replaced.st_uid;
        const bool group = now.st_gid != replaced.st_gid && ::fchown(fd, uid_t(-1), replaced.st_gid) != 0;
        if (owner)
            notice = QStringLiteral("无法保留原文件的%1，替换后的文件归当前用户所有")
                         .arg(group ? QStringLiteral("所有者和所属组") : QStringLiteral("所有者"));
        else if (group)
            notice = QStringLiteral("无法保留原文件的所属组，替换后的文件属于当前用户的默认组");
    }
    if (::fchmod(fd, replaced.st_mode & 07777) != 0) throw WriteError(Stage::Open, shown, system_reason(errno));
    return notice;
}

void write_all(int fd, QByteArrayView bytes, ProgressSink* progress, const QString& shown) {
    const char* data = bytes.data();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        progress::check_cancelled(progress);
        std::size_t chunk = std::min(left, CHUNK_BYTES);
        while (chunk > 0) {
            const ssize_t n = ::write(fd, data, chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw WriteError(Stage::Write, shown, system_reason(errno));
            }
            data += n;
            chunk -= std::size_t(n);
            left -= std::size_t(n);
        }
    }
}

// The rename is on disk only once the folder is; a failure here cannot undo the replacement
// and is not reported.
void sync_folder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The part files of running background jobs, by absolute path, with the target each stands
// for. A part file is already a temporary of its own: a writer handed its path writes it in
// place, since a second temporary, named after the part file, is a leftover no later save of
// the target recognises when the job is killed.
class LiveParts {
public:
    void add(const QString& part, const QString& shown) {
        const std::lock_guard lock(mutex_);
        parts_.insert(key(part), shown);
    }
    void remove(const QString& part) {
        const std::lock_guard lock(mutex_);
        parts_.remove(key(part));
    }
    // The target `path` stands for, when it is a live part file.
    std::optional<QString> target_of(const QString& path) const {
        const std::lock_guard lock(mutex_);
        const auto it = parts_.constFind(key(path));
        return it == parts_.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }

private:
    static QString key(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

    mutable std::mutex mutex_;
    QHash<QString, QString> parts_;
};

LiveParts live_parts;

// Writes a live part file in place; errors name the target. The bytes reach the disk when
// the part file is committed.
void write_part_in_place(const QString& part, const QString& shown, QByteArrayView bytes, ProgressSink* progress) {
    const QByteArray name = native(part);
    int fd;
    do fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw WriteError(Stage::Open, shown, system_reason(errno));
    try {
        write_all(fd, bytes, progress, shown);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw WriteError(Stage::Write, shown, system_reason(errno));
}

}  // namespace

// A write that failed has left its target as it was, so whether the target is there now says
// whether there was an original to keep.
WriteError::WriteError(Stage stage, QString path, QString reason)
    : WriteError(stage, path, reason, stage != Stage::Open && QFileInfo::exists(path)) {}

WriteError::WriteError(Stage stage, QString path, QString reason, bool original)
    : FileError(default_message(stage, path, reason, original)),
      stage_(stage),
      path_(std::move(path)),
      reason_(std::move(reason)),
      original_(original) {}

QString system_reason(int error_number) {
    for (const auto& [code, text] : TRANSLATED_ERRORS)
        if (code == error_number) return QString::fromUtf16(text);
    const std::string text = std::system_category().message(error_number);
    if (text.empty() || text.starts_with("Unknown error"))
        return QStringLiteral("系统错误（错误码 %1）").arg(error_number);
    return QStringLiteral("系统错误（错误码 %1，系统信息：%2）").arg(error_number).arg(QString::fromLocal8Bit(text));
}

QString device_reason(const QFileDevice& file) {
    const QString text = file.errorString();
    // Matched against Qt's own words for each code, which follow its loaded translation
    // ("权限被拒绝"), not against the system's.
    for (const auto& [code, chinese] : TRANSLATED_ERRORS)
        if (text == qt_error_string(code))
            return code == EACCES ? QStringLiteral("没有读取权限") : QString::fromUtf16(chinese);
    return text.isEmpty() ? QStringLiteral("未知错误") : QStringLiteral("系统错误（系统信息：%1）").arg(text);
}

QString write_file(const QString& path, QByteArrayView bytes, const WriteOptions& options) {
    if (const std::optional<QString> shown = live_parts.target_of(path)) {
        write_part_in_place(path, *shown, bytes, options.progress);
        return {};
    }
    const QString target = resolve_links(path);
    const QFileInfo target_info(target);
    const std::optional<struct stat> replaced = replaced_file(target, path);

    const QString folder = target_info.path();
    Temporary temporary;
    create_temporary(temporary, folder, target_info.fileName(), options, path);
    const QString notice = replaced ? adopt_owner_and_mode(temporary.fd(), *replaced, path) : QString();

    write_all(temporary.fd(), bytes, options.progress, path);
    // The rename must never publish bytes that are not yet on disk.
    if (::fsync(temporary.fd()) != 0 || !temporary.close())
        throw WriteError(Stage::Write, path, system_reason(errno));
    progress::check_cancelled(options.progress);

    if (::rename(temporary.name().constData(), native(target).constData()) != 0)
        throw WriteError(Stage::Replace, path, system_reason(errno));
    temporary.release();
    sync_folder(folder);
    return notice;
}

QString part_file_name(const QString& target_file_name, QStringView tag) {
    return part_name(target_file_name).with(tag);
}

PartFile::PartFile(const QString& target) : shown_(target), target_(resolve_links(target)) {
    replaced_file(target_, shown_);
    const QFileInfo info(target_);
    const TaggedName names = part_name(info.fileName());
    remove_stale_temporaries(info.path(), names);
    path_ = info.dir().filePath(names.with(temporary_tag()));
    live_parts.add(path_, shown_);
}

PartFile::~PartFile() {
    live_parts.remove(path_);
    if (!committed_) ::unlink(native(path_).constData());  // nothing to do when never written
}

QString PartFile::commit(ProgressSink* progress) {
    const QByteArray name = native(path_);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw WriteError(Stage::Write, shown_, system_reason(errno));
    QString notice;
    try {
        if (const std::optional<struct stat> replaced = replaced_file(target_, shown_))
            notice = adopt_owner_and_mode(fd, *replaced, shown_);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // The rename must never publish bytes that are not yet on disk.
    const bool synced = ::fsync(fd) == 0;
    const int sync_error = errno;
    ::close(fd);
    if (!synced) throw WriteError(Stage::Write, shown_, system_reason(sync_error));
    progress::check_cancelled(progress);

    const QByteArray target = native(target_);
    if (::rename(name.constData(), target.constData()) != 0)
        throw WriteError(Stage::Replace, shown_, system_reason(errno));
    committed_ = true;
    if (progress) progress->mark_committed();
    sync_folder(QFileInfo(target_).path());
    return notice;
}

void remove_abandoned_temporaries(const QString& folder) {
    remove_stale_temporaries(folder, [](QStringView name) -> std::optional<pid_t> {
        // ".<target>.<tag>.tmp": the tag is the last one in the name, the target any name.
        const qsizetype tag = name.lastIndexOf(u'.' + QString::fromLatin1(TEMPORARY_MARKER) + u'-');
        if (!name.startsWith(u'.') || tag < 1) return std::nullopt;
        const TaggedName names{name.left(tag + 1).toString(), QStringLiteral(".tmp")};
        return names.writer_of(name);
    });
}

QByteArray read_at_most(QFile& file, qint64 limit) {
    const qint64 expected = std::clamp<qint64>(file.size() - file.pos(), 0, limit);
    QByteArray bytes = file.read(expected + 1);
    if (bytes.size() == expected + 1 && bytes.size() <= limit) bytes += file.read(limit + 1 - bytes.size());
    return bytes;
}

ReadError::ReadError(ReadRefusal refusal, QString reason) : FileError(std::move(reason)), refusal_(refusal) {}

namespace {

// A refused access while reading is a missing read permission, which says more than the
// system's "access denied".
QString read_reason(int error_number) {
    return error_number == EACCES ? QStringLiteral("没有读取权限") : system_reason(error_number);
}

}  // namespace

RegularFile::RegularFile(const QString& path) {
    do fd_ = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw ReadError(errno == ENOENT ? ReadRefusal::Missing : ReadRefusal::Failed, read_reason(errno));
    auto close_fd = qScopeGuard([this] { ::close(fd_); });
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ReadError(ReadRefusal::Failed, read_reason(errno));
    if (!S_ISREG(st.st_mode))
        throw ReadError(ReadRefusal::NotRegular,
                        S_ISDIR(st.st_mode) ? system_reason(EISDIR) : QStringLiteral("不是普通文件"));
    size_ = qint64(st.st_size);
    close_fd.dismiss();
}

RegularFile::~RegularFile() { ::close(fd_); }

qint64 RegularFile::read(char* buffer, qint64 max) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, std::size_t(std::max<qint64>(max, 0)));
        if (n >= 0) return qint64(n);
        if (errno != EINTR) throw ReadError(ReadRefusal::Failed, read_reason(errno));
    }
}

QByteArray RegularFile::read_at_most(qint64 limit) {
    QByteArray bytes(std::clamp<qint64>(size_, 0, limit) + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit) break;
            // Grown since it was measured: read on, in steps, up to one byte past the limit.
            bytes.resize(std::min<qint64>(limit + 1, got + std::max<qint64>(got, qint64(CHUNK_BYTES))));
        }
        const qint64 n = read(bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

QByteArray read_file(const QString& path, qint64 limit) {
    RegularFile file(path);
    const auto too_large = [limit] {
        constexpr qint64 MIB = qint64(1) << 20;
        return ReadError(ReadRefusal::TooLarge,
                         limit % MIB == 0 ? QStringLiteral("文件超过 %1 MB 上限").arg(limit / MIB)
                                          : QStringLiteral("文件超过 %1 字节上限").arg(limit));
    };
    if (file.size() > limit) throw too_large();
    QByteArray bytes = file.read_at_most(limit);
    if (bytes.size() > limit) throw too_large();
    return bytes;
}

void check_replaceable(const QString& path) { replaced_file(resolve_links(path), path); }

}  // namespace tavoline::file_io
