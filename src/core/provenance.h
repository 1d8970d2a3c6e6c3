#pragma once
// Lower-case SHA-256 digests that the comfort reports record: of a file, of raw arrays and of
// one analysis (data digest, selected records, settings and scenarios).

#include "core/epw_io.h"

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace tavoline::file_io {
class RegularFile;
}

namespace tavoline::provenance {

inline constexpr qint64 DEFAULT_CHUNK_SIZE = 1 << 20;

// Lower-case hexadecimal SHA-256 of what is left of an open file, read `chunk_size` bytes at a
// time. file_io::ReadError when the system refuses a read.
QString sha256_lower(file_io::RegularFile& file, qint64 chunk_size = DEFAULT_CHUNK_SIZE);

// Lower-case hexadecimal SHA-256 of the file's bytes, read `chunk_size` bytes at a time; empty
// text when the path is empty or does not name a regular file (a directory, FIFO or device is
// never opened). FileError when an existing file cannot be read.
QString sha256_file_lower(const QString& path, qint64 chunk_size = DEFAULT_CHUNK_SIZE);

// One array as the digest sees it: its element type name, its shape and its raw bytes in
// record-major order. The views borrow the array's storage.
struct ArrayBytes {
    std::string dtype;
    std::vector<std::int64_t> shape;
    QByteArrayView bytes;

    ArrayBytes(std::string dtype, std::vector<std::int64_t> shape, QByteArrayView bytes);
    ArrayBytes(const IntColumn& column);         // "int64", [n]
    ArrayBytes(const Eigen::ArrayXd& column);    // "float64", [n]
    ArrayBytes(const DataMatrix& data);          // "float64", [n, 29]
};

// Lower-case SHA-256 over each array in order: its type name (non-ASCII as "?"), its shape as
// a JSON list ("[8760]", "[8760, 29]", "[]"), its bytes.
QString sha256_arrays(std::span<const ArrayBytes> arrays);
QString sha256_arrays(std::initializer_list<ArrayBytes> arrays);

// Lower-case SHA-256 of the ASCII digest text (non-ASCII as "?"), the record indices as
// little-endian int64 and the compact sorted JSON of {"settings", "scenarios"} with
// non-finite numbers as NaN, Infinity and -Infinity.
QString analysis_fingerprint(const QString& data_digest, std::span<const std::int64_t> indices,
                             const nlohmann::json& settings, const nlohmann::json& scenarios);

}  // namespace tavoline::provenance
