#pragma once
// Hand-made NPY members and doctored ZIP directories for the tests of the array and project
// readers.

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace tavoline::test {

// An NPY member with the header text exactly as given (no padding is added).
inline QByteArray raw_npy(const std::string& header, const QByteArray& payload, int major = 1) {
    QByteArray out("\x93NUMPY", 6);
    out.append(char(major));
    out.append('\0');
    const auto n = std::uint32_t(header.size());
    out.append(char(n & 0xFF));
    out.append(char((n >> 8) & 0xFF));
    if (major >= 2) {
        out.append(char((n >> 16) & 0xFF));
        out.append(char(n >> 24));
    }
    out.append(header.data(), qsizetype(header.size()));
    return out + payload;
}

// The values' bytes, little- or big-endian.
template <class T>
QByteArray raw_values(std::initializer_list<T> values, bool big_endian = false) {
    QByteArray out;
    for (T v : values) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        if (big_endian) std::reverse(bytes, bytes + sizeof(T));
        out.append(bytes, sizeof(T));
    }
    return out;
}

// The archive with the central directory's record of one member's uncompressed size
// rewritten; the member's data stay as they are.
inline QByteArray with_declared_size(QByteArray archive, const QByteArray& name, std::uint32_t size) {
    qsizetype at = archive.indexOf("PK\x01\x02");
    while (at >= 0 && archive.mid(at + 46, name.size()) != name) at = archive.indexOf("PK\x01\x02", at + 4);
    if (at < 0) return archive;
    for (int k = 0; k < 4; ++k) archive[at + 24 + k] = char((size >> (8 * k)) & 0xFF);
    return archive;
}

// One member as the archive holds it, read from the directory by hand rather than by the
// library that wrote it: the compression method and the bytes exactly as stored.
struct RawMember {
    int method = -1;  // 0 stored, 8 deflated; -1 when absent
    QByteArray bytes;
};

inline RawMember raw_member(const QByteArray& archive, const QByteArray& name) {
    const auto u16 = [&](qsizetype at) { return int(std::uint8_t(archive[at]) | std::uint8_t(archive[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return qsizetype(std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16); };
    // The directory that counts is the one the end record names, not one inside a member.
    const qsizetype end = archive.lastIndexOf("PK\x05\x06");
    if (end < 0 || end + 22 > archive.size()) return {};
    for (qsizetype at = u32(end + 16); at >= 0 && at + 46 <= end && archive.mid(at, 4) == "PK\x01\x02";
         at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32)) {
        if (archive.mid(at + 46, u16(at + 28)) != name) continue;
        const qsizetype local = u32(at + 42);
        return {u16(at + 10), archive.mid(local + 30 + u16(local + 26) + u16(local + 28), u32(at + 20))};
    }
    return {};
}

}  // namespace tavoline::test
