#pragma once
// What a write of a file changes as the disk sees it: every save replaces the file, so its
// inode changes with its size and time.

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <cstdint>

namespace tavoline::test {

struct FileStamp {
    ino_t inode = 0;  // 0: no such file
    off_t size = 0;
    std::int64_t modified_ns = 0;

    static FileStamp of(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
        return {st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
    bool operator==(const FileStamp&) const = default;
};

}  // namespace tavoline::test
