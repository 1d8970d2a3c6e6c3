#include "core/file_io.h"

#include "core/progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

// POSIX calls throughout: Qt's file classes hide errno, and the reason of a failure (a full
// disk above all) is what the user needs to read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavoline::file_io {
namespace {

constexpr int MAX_LINK_DEPTH = 40;
constexpr int MAX_NAME_ATTEMPTS = 100;

QString default_message(Stage stage, const QString& path, const QString& reason) {
    switch (stage) {
        case Stage::Open:
            return QStringLiteral("无法写入文件：%1（%2）").arg(path, reason);
        case Stage::Write:
            return QStringLiteral("写入文件失败，原文件保持不变：%1（%2）").arg(path, reason);
        case Stage::Replace:
            break;
    }
    return QStringLiteral("无法替换文件，原文件保持不变：%1（%2）").arg(path, reason);
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The file that `path` finally names, following symbolic links (its last link may dangle:
// the write then creates the file the link points to).
QString resolve_links(const QString& path) {
    QString current = path;
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        const QByteArray name = native(current);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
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
    // Hidden, named after the target so that a leftover of a crash is recognisable; the name is
    // shortened to stay within the file system's limit.
    const QString stem = QStringLiteral(".") + target_name.left(64) + QStringLiteral(".");
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        const QString random = QString::number(QRandomGenerator::global()->generate(), 16);
        if (temporary.create(dir.filePath(stem + random + QStringLiteral(".tmp")))) return;
        if (errno != EEXIST) throw WriteError(Stage::Open, shown, system_reason(errno));
    }
    throw WriteError(Stage::Open, shown, system_reason(EEXIST));
}

void write_all(const Temporary& temporary, QByteArrayView bytes, ProgressSink* progress, const QString& shown) {
    const char* data = bytes.data();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        progress::check_cancelled(progress);
        std::size_t chunk = std::min(left, CHUNK_BYTES);
        while (chunk > 0) {
            const ssize_t n = ::write(temporary.fd(), data, chunk);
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

}  // namespace

WriteError::WriteError(Stage stage, QString path, QString reason)
    : FileError(default_message(stage, path, reason)),
      stage_(stage),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

QString system_reason(int error_number) {
    switch (error_number) {
        case ENOSPC: return QStringLiteral("磁盘空间不足");
        case EDQUOT: return QStringLiteral("磁盘空间不足（已超出磁盘配额）");
        case EFBIG: return QStringLiteral("磁盘空间不足或文件超过系统允许的大小");
        case EACCES: return QStringLiteral("没有访问权限");
        case EPERM: return QStringLiteral("操作不被允许");
        case EROFS: return QStringLiteral("文件系统为只读");
        case ENOENT: return QStringLiteral("文件或文件夹不存在");
        case ENOTDIR: return QStringLiteral("路径中的某一级不是文件夹");
        case EISDIR: return QStringLiteral("该路径是文件夹");
        case ENOTEMPTY: return QStringLiteral("文件夹不为空");
        case EEXIST: return QStringLiteral("文件已存在");
        case ENAMETOOLONG: return QStringLiteral("文件名过长");
        case ELOOP: return QStringLiteral("符号链接层数过多");
        case EXDEV: return QStringLiteral("不能跨文件系统移动文件");
        case EIO: return QStringLiteral("磁盘读写错误");
        case EBUSY: return QStringLiteral("文件或设备正忙");
        case ETXTBSY: return QStringLiteral("文件正被占用");
        case EMFILE:
        case ENFILE: return QStringLiteral("打开的文件过多");
        case ENOMEM: return QStringLiteral("内存不足");
        case EINVAL: return QStringLiteral("文件系统不支持该操作");
        case ENODEV:
        case ENXIO: return QStringLiteral("设备不存在");
        case ESTALE: return QStringLiteral("网络文件已失效");
        case EAGAIN: return QStringLiteral("资源暂时不可用");
        case EINTR: return QStringLiteral("操作被中断");
        default: break;
    }
    const std::string text = std::system_category().message(error_number);
    if (text.empty() || text.starts_with("Unknown error"))
        return QStringLiteral("系统错误（错误码 %1）").arg(error_number);
    return QStringLiteral("系统错误（错误码 %1：%2）").arg(error_number).arg(QString::fromLocal8Bit(text));
}

void write_file(const QString& path, QByteArrayView bytes, const WriteOptions& options) {
    const QString target = resolve_links(path);
    const QFileInfo target_info(target);

    struct stat st {};
    const bool exists = ::stat(native(target).constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (exists && !(st.st_mode & S_IWUSR)) throw WriteError(Stage::Open, path, QStringLiteral("文件为只读"));

    const QString folder = target_info.path();
    Temporary temporary;
    create_temporary(temporary, folder, target_info.fileName(), options, path);
    if (exists && ::fchmod(temporary.fd(), st.st_mode & 07777) != 0)
        throw WriteError(Stage::Open, path, system_reason(errno));

    write_all(temporary, bytes, options.progress, path);
    // The rename must never publish bytes that are not yet on disk.
    if (::fsync(temporary.fd()) != 0 || !temporary.close())
        throw WriteError(Stage::Write, path, system_reason(errno));
    progress::check_cancelled(options.progress);

    if (::rename(temporary.name().constData(), native(target).constData()) != 0)
        throw WriteError(Stage::Replace, path, system_reason(errno));
    temporary.release();
    sync_folder(folder);
}

QString part_file_name(const QString& target_file_name, QStringView hex12) {
    const QFileInfo info(target_file_name);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    QString name = QStringLiteral(".") + base + QStringLiteral(".") + hex12.toString() + QStringLiteral(".part");
    if (!suffix.isEmpty()) name += QStringLiteral(".") + suffix;
    return name;
}

PartFile::PartFile(const QString& target) : shown_(target), target_(resolve_links(target)) {
    const QFileInfo info(target_);
    const QString hex = QUuid::createUuid().toString(QUuid::Id128).left(12).toLower();
    path_ = info.dir().filePath(part_file_name(info.fileName(), hex));
}

PartFile::~PartFile() {
    if (!committed_) ::unlink(native(path_).constData());  // nothing to do when never written
}

void PartFile::commit(ProgressSink* progress) {
    const QByteArray name = native(path_);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw WriteError(Stage::Write, shown_, system_reason(errno));
    struct stat st {};
    const QByteArray target = native(target_);
    if (::stat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (!(st.st_mode & S_IWUSR)) {
            ::close(fd);
            throw WriteError(Stage::Open, shown_, QStringLiteral("文件为只读"));
        }
        ::fchmod(fd, st.st_mode & 07777);
    }
    // The rename must never publish bytes that are not yet on disk.
    const bool synced = ::fsync(fd) == 0;
    const int sync_error = errno;
    ::close(fd);
    if (!synced) throw WriteError(Stage::Write, shown_, system_reason(sync_error));
    progress::check_cancelled(progress);

    if (::rename(name.constData(), target.constData()) != 0)
        throw WriteError(Stage::Replace, shown_, system_reason(errno));
    committed_ = true;
    if (progress) progress->mark_committed();
    sync_folder(QFileInfo(target_).path());
}

QByteArray read_at_most(QFile& file, qint64 limit) {
    const qint64 expected = std::clamp<qint64>(file.size() - file.pos(), 0, limit);
    QByteArray bytes = file.read(expected + 1);
    if (bytes.size() == expected + 1 && bytes.size() <= limit) bytes += file.read(limit + 1 - bytes.size());
    return bytes;
}

}  // namespace tavoline::file_io
