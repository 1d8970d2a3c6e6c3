#pragma once
// Arrays in the published NPY format and archives of them (NPZ), with the ZIP reading they and
// the project container share and their writing through zip_writer. Only plain numeric and
// text arrays exist here: the header is parsed strictly as the literal it is, and object
// arrays, structured and unknown element types are refused. Every size is checked before
// anything is allocated.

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

struct zip_file;  // libzip's

namespace tavoline::npy_io {

// A damaged archive or array; message() is the Chinese reason.
class FormatError : public ValueError {
public:
    using ValueError::ValueError;
};

// ---------------------------------------------------------------------------------------
// NPY

enum class Kind : unsigned char { Int, UInt, Float, Unicode, Bytes };

// What an array's header says of it.
struct NpyHeader {
    Kind kind = Kind::Int;
    int itemsize = 0;  // bytes per element (4 per character for Unicode)
    bool big_endian = false;
    bool fortran_order = false;
    std::vector<std::int64_t> shape;

    std::int64_t element_count() const;
};

// A whole array in memory, its elements as stored.
struct NpyArray : NpyHeader {
    QByteArray payload;  // exactly element_count() * itemsize bytes
};

// Writes version 1.0 with the header padded so that the data start at a multiple of 64.
// The header alone, which the elements of `descr` and `shape` follow.
QByteArray npy_header(const std::string& descr, const std::vector<std::int64_t>& shape);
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

// The conversions, each element read in its stored type straight into the result, in logical
// (C) order. to_int64: none unless every element converts without loss (integers, or whole
// finite reals in range). to_float64 and to_matrix (two dimensions) take numeric arrays, to_texts
// text (trailing NUL characters are dropped, as the format's readers do).
std::optional<IntColumn> to_int64(const NpyArray& array);
Eigen::ArrayXd to_float64(const NpyArray& array);
DataMatrix to_matrix(const NpyArray& array);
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

// A ZIP archive built in memory (zip_writer.h): members in the given order, each deflated at
// its own level or else at `level` (1..9), dated 1980-01-01 00:00:00, permissions 0600.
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

    // One member's data as they are decompressed, for reading piece by piece; it must not
    // outlive its reader.
    class Stream {
    public:
        Stream(Stream&&) noexcept;
        Stream& operator=(Stream&&) noexcept;
        ~Stream();

        std::uint64_t size() const { return size_; }  // as the directory records it
        // The next `count` bytes; FormatError when the data end before them.
        void read_exact(char* out, std::size_t count);
        // Reads what is left and checks that the data end at the recorded size and match
        // their checksum.
        void finish();

    private:
        friend class ZipReader;
        struct Close {
            void operator()(zip_file* file) const;
        };
        Stream(std::string name, std::uint64_t size, zip_file* file);
        std::size_t read_some(char* out, std::size_t count);  // 0 at the end

        std::string name_;
        std::uint64_t size_ = 0;
        std::uint64_t read_ = 0;
        std::unique_ptr<zip_file, Close> file_;
    };
    struct Opened {
        Status status = Status::Missing;
        std::optional<Stream> stream;  // when Ok
    };

    static ZipReader open_file(const QString& path);
    static ZipReader open_bytes(QByteArray bytes);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    // The member, checked against `limit` on the size the central directory records before
    // anything is decompressed; a member whose data do not match that size is damage.
    Member read(const std::string& name, std::uint64_t limit);
    // The same check; the data are left to the stream.
    Opened open(const std::string& name, std::uint64_t limit);

private:
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The arrays of an NPZ archive (a member "name" or "name.npy"), read in two steps: headers
// first, so that every member's kind and shape can be judged before any data are
// decompressed; then each member's elements, decompressed a piece at a time straight into
// their destination, so that no member's data are ever held whole, neither in their stored
// width nor beside the destination. FormatError with a Chinese reason throughout.
class NpzReader {
public:
    // The members read through this reader may take `max_total_bytes` together, by the sizes
    // the archive records, and `max_elements` elements each.
    NpzReader(QByteArray bytes, std::uint64_t max_total_bytes, std::int64_t max_elements);
    NpzReader(NpzReader&&) noexcept;
    ~NpzReader();

    // The header of the member, none when the archive has no such member. A member beyond what
    // is left of the total: "数组 <name> 超出快照大小上限"; a damaged header "数组 <name>：<reason>".
    // `max_elements` in place of the reader's own, for a member of small elements.
    std::optional<NpyHeader> header(const std::string& name, std::optional<std::int64_t> max_elements = std::nullopt);

    // The elements of a member whose header was read, as the conversions of NpyArray give them.
    std::optional<IntColumn> int64_values(const std::string& name);
    DataMatrix matrix(const std::string& name);
    QStringList texts(const std::string& name);
    // The UTF-16 code units of a one-dimensional member of 2-byte unsigned integers, as one text.
    QString utf16_text(const std::string& name);
    // The elements of a member of 1-byte unsigned integers, in stored order.
    std::vector<std::uint8_t> bytes(const std::string& name);

private:
    struct Member {
        NpyHeader header;
        ZipReader::Stream stream;  // at the first element
    };
    Member& member(const std::string& name);

    ZipReader archive_;  // outlives the members' streams
    std::map<std::string, Member> members_;
    std::uint64_t budget_;
    std::int64_t max_elements_;
};

}  // namespace tavoline::npy_io
