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

}  // namespace tavoline::test
