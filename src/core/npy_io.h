#pragma once
// Arrays in the published NPY format and archives of them (NPZ), with the ZIP reading and
// writing they and the project container share. Only plain numeric and text arrays exist
// here: the header is parsed strictly as the literal it is, and object arrays, structured
// and unknown element types are refused. Every size is checked before anything is allocated.

#include "core/epw_io.h"
#include "core/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavoline::npy_io {

// A damaged archive or array; message() is the Chinese reason.
class FormatError : public ValueError {
public:
    using ValueError::ValueError;
};

// ---------------------------------------------------------------------------------------
// NPY

enum class Kind : unsigned char { Int, UInt, Float, Unicode, Bytes };

struct NpyArray {
    Kind kind = Kind::Int;
    int itemsize = 0;  // bytes per element (4 per character for Unicode)
    bool big_endian = false;
    bool fortran_order = false;
    std::vector<std::int64_t> shape;
    QByteArray payload;  // exactly element_count() * itemsize bytes

    std::int64_t element_count() const;
};

// Writes version 1.0 with the header padded so that the data start at a multiple of 64.
QByteArray npy_ints(const IntColumn& values, int itemsize);  // "|i1", "<i2", "<i4", "<i8"; (n,)
QByteArray npy_matrix(const DataMatrix& data);               // "<f8"; (n, cols), row by row
QByteArray npy_texts(const QStringList& texts);              // "<U{w}"; (n,), w >= 1 code points
// Any array: `payload` holds the elements of type `descr` ("|u1", ">f4", …) and `shape`
// exactly as they are to be stored.
QByteArray npy_array(const std::string& descr, const std::vector<std::int64_t>& shape, QByteArrayView payload);
// The element width npy_texts gives: the longest text in code points, at least 1.
qsizetype text_width(const QStringList& texts);

// Whether every value fits a signed integer of `itemsize` bytes; the first that does not.
std::optional<Eigen::Index> first_out_of_range(const IntColumn& values, int itemsize);

// Reads versions 1.0, 2.0 and 3.0, either byte order, integers of 1 to 8 bytes, reals of 4
// and 8 bytes and fixed-width text. An array of more than `max_elements` elements is refused
// before its data are touched. FormatError otherwise.
NpyArray parse_npy(QByteArray bytes, std::int64_t max_elements);

// Whether the array converts to int64 without loss (integers, or whole finite reals in range).
bool converts_to_int64(const NpyArray& array);
// The conversions; the array must be numeric (and, for to_int64, converts_to_int64), text for
// to_texts (trailing NUL characters are dropped, as the format's readers do).
IntColumn to_int64(const NpyArray& array);
Eigen::ArrayXd to_float64(const NpyArray& array);  // all elements in logical (C) order
DataMatrix to_matrix(const NpyArray& array);       // a numeric array of two dimensions
QStringList to_texts(const NpyArray& array);

// ---------------------------------------------------------------------------------------
// ZIP

inline constexpr int DEFAULT_DEFLATE_LEVEL = 6;  // zlib's default
inline constexpr int STORED = 0;                 // kept as it is: for data already deflated

struct ZipMember {
    std::string name;
    QByteArray data;
    // Deflate level 1..9 or STORED for this member alone; the archive's level when absent.
    std::optional<int> level = std::nullopt;
};

// A ZIP archive built in memory: members in the given order, each deflated at its own level
// or else at `level` (1..9), dated 1980-01-01 00:00:00, permissions 0600. FileError when
// libzip fails.
QByteArray zip_archive(const std::vector<ZipMember>& members, int level = DEFAULT_DEFLATE_LEVEL);

// An NPZ archive of NPY members, each stored as its name followed by ".npy".
QByteArray npz_archive(const std::vector<ZipMember>& arrays, int level = DEFAULT_DEFLATE_LEVEL);

// Read access to one ZIP archive. Opening and reading raise FormatError with a Chinese reason.
class ZipReader {
public:
    enum class Status { Ok, Missing, TooLarge };
    struct Member {
        Status status = Status::Missing;
        QByteArray data;
    };

    static ZipReader open_file(const QString& path);
    static ZipReader open_bytes(QByteArray bytes);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // The member, checked against `limit` on the size the central directory records before
    // anything is decompressed; a member whose data do not match that size is damage.
    Member read(const std::string& name, std::uint64_t limit);

private:
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The named arrays of an NPZ archive (a member "name" or "name.npy"), each checked against
// what is left of `max_total_bytes` before it is decompressed and against `max_elements`
// before it is parsed. Missing names are absent from the result.
std::map<std::string, NpyArray> read_npz(QByteArray bytes, const std::vector<std::string>& names,
                                         std::uint64_t max_total_bytes, std::int64_t max_elements);

}  // namespace tavoline::npy_io
