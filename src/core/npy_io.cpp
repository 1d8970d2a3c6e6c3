/*
 * Writes and reads NumPy arrays and the ZIP archives that hold them. Writing puts a padded header
 * before the payload and hands named members to zip_writer. Reading judges the version, the
 * header's length and the header text in that order, then a conversion such as int64_from takes
 * the elements from a feed: payload_of for an array in memory, stream_of for a member being
 * decompressed. NpzReader needs header() called for a name before its values, because that call
 * opens the stream which the value call drains. Damaged or unsupported input raises FormatError,
 * values that cannot be written raise ValueError.
 */
#include "core/npy_io.h"

#include "core/errors.h"
#include "core/zip_writer.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_set>

namespace tavoline::npy_io {
namespace {

// npy_ints, npy_matrix and npy_texts copy memory as it stands under type names marked "<", and
// load() swaps only elements marked big-endian. Both would be wrong on a big-endian machine.
static_assert(std::endian::native == std::endian::little,
              "arrays are written from and read into little-endian memory");

constexpr char MAGIC[] = "\x93NUMPY";
// The literal also ends in a zero byte, so sizeof MAGIC would be one too many.
constexpr std::size_t MAGIC_SIZE = 6;
// Lead and header text together are padded to a multiple of this, so the data starts on such a
// boundary of the array.
constexpr std::size_t ALIGNMENT = 64;
// Wider elements than this are no plain array of ours.
constexpr int MAX_ITEMSIZE = 1 << 20;

[[noreturn]] void fail(const QString& reason) { throw FormatError(reason); }

// ---------------------------------------------------------------------------------------
// Writing

std::string shape_tuple(const std::vector<std::int64_t>& shape) {
    std::string out = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(shape[i]);
    }
    // One dimension needs the comma: {5} gives "(5,)", {2, 3} gives "(2, 3)" and an empty shape
    // "()". Without it the text would be a number in parentheses, which tuple() refuses.
    if (shape.size() == 1) out += ',';
    return out + ')';
}

QByteArray with_header(const std::string& descr, const std::vector<std::int64_t>& shape,
                       QByteArrayView payload) {
    QByteArray out = npy_header(descr, shape);
    out.reserve(out.size() + payload.size());
    out.append(payload);
    return out;
}

// Whether the value lies in the signed range of itemsize bytes. One byte gives the bound 1 << 7 =
// 128, so -128 to 127 fit. Eight bytes return early, as int64 cannot hold 2^63 as a positive
// bound.
bool fits(std::int64_t value, int itemsize) {
    if (itemsize >= 8) return true;
    const std::int64_t bound = std::int64_t(1) << (8 * itemsize - 1);
    return value >= -bound && value < bound;
}

// ---------------------------------------------------------------------------------------
// Reading the header literal

class HeaderParser {
public:
    // Keeps only a view, so the text must outlive the parser.
    explicit HeaderParser(std::string_view text) : s_(text) {}

    // What the literal says, before the type name and the sizes are judged.
    struct Header {
        std::string descr;
        bool fortran_order = false;
        std::vector<std::int64_t> shape;
    };

    // Takes the three keys in whatever order they come. A branch is entered only while its flag is
    // unset, so a repeated key falls through to the last branch like an unknown one. A comma
    // before the closing brace is accepted, since the loop looks for the brace first.
    Header parse() {
        Header header;
        bool seen_descr = false, seen_order = false, seen_shape = false;
        expect('{');
        for (;;) {
            skip_blank();
            if (peek() == '}') break;
            const std::string key = quoted();
            expect(':');
            skip_blank();
            if (key == "descr" && !seen_descr) {
                // A structured type is written as a list. Testing for it before quoted() gives it
                // a message of its own.
                if (peek() == '[') fail(QStringLiteral("不支持结构化数组"));
                header.descr = quoted();
                seen_descr = true;
            } else if (key == "fortran_order" && !seen_order) {
                header.fortran_order = boolean();
                seen_order = true;
            } else if (key == "shape" && !seen_shape) {
                header.shape = tuple();
                seen_shape = true;
            } else {
                fail(QStringLiteral("NPY 头含有未知或重复的键"));
            }
            skip_blank();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            skip_blank();
            if (peek() != '}') bad();
        }
        ++i_;
        skip_blank();
        // Only blanks may follow the brace, which covers the padding and line end that npy_header
        // writes.
        if (i_ != s_.size()) bad();
        if (!seen_descr || !seen_order || !seen_shape) fail(QStringLiteral("NPY 头缺少必要的键"));
        return header;
    }

private:
    [[noreturn]] static void bad() { fail(QStringLiteral("NPY 头不是有效的字面量")); }

    // A zero stands for the end of the text, so callers can compare without a bounds test; none of
    // them looks for a zero.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    void skip_blank() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    void expect(char c) {
        skip_blank();
        if (peek() != c) bad();
        ++i_;
    }

    // A quoted text without escapes: the header's keys and type names never hold any.
    std::string quoted() {
        skip_blank();
        const char quote = peek();
        if (quote != '\'' && quote != '"') bad();
        // The text ends at the next quote of the kind that opened it, so the other kind may occur
        // inside.
        const std::size_t end = s_.find(quote, i_ + 1);
        if (end == std::string_view::npos) bad();
        const std::string_view text = s_.substr(i_ + 1, end - i_ - 1);
        if (text.find('\\') != std::string_view::npos) bad();
        i_ = end + 1;
        return std::string(text);
    }

    // Looks only at the next few characters. Anything left over, as in "Truex", fails in parse(),
    // which then wants a comma or the closing brace.
    bool boolean() {
        if (s_.substr(i_, 4) == "True") {
            i_ += 4;
            return true;
        }
        if (s_.substr(i_, 5) == "False") {
            i_ += 5;
            return false;
        }
        bad();
    }

    // "()", "(n,)", "(n, m)" and a trailing comma; "(n)" is a number, not a shape.
    std::vector<std::int64_t> tuple() {
        expect('(');
        std::vector<std::int64_t> out;
        bool trailing_comma = false;
        for (;;) {
            skip_blank();
            if (peek() == ')') break;
            std::int64_t value = 0;
            // from_chars accepts no plus sign and reports a number beyond int64 through ec. A
            // minus does parse, hence the test for negative values.
            const auto [ptr, ec] = std::from_chars(s_.data() + i_, s_.data() + s_.size(), value);
            if (ec != std::errc() || ptr == s_.data() + i_ || value < 0)
                fail(QStringLiteral("NPY 头中的数组形状无效"));
            i_ = std::size_t(ptr - s_.data());
            if (peek() == 'L') ++i_;  // long literals of old writers
            out.push_back(value);
            // Tested after the push, so 32 dimensions pass and the 33rd fails.
            if (out.size() > 32) fail(QStringLiteral("NPY 头中的数组维数过多"));
            skip_blank();
            trailing_comma = peek() == ',';
            if (trailing_comma) {
                ++i_;
                continue;
            }
            if (peek() != ')') bad();
        }
        ++i_;
        // In "(5,)" the comma leads back to the top of the loop, which meets the parenthesis with
        // the flag still set. In "(5)" the flag is unset when the loop ends.
        if (out.size() == 1 && !trailing_comma) fail(QStringLiteral("NPY 头中的数组形状无效"));
        return out;
    }

    std::string_view s_;
    // Index of the next unread character. It never passes s_.size(), which the substr calls rely
    // on.
    std::size_t i_ = 0;
};

// A type name taken apart. The itemsize is in bytes for text as well.
struct ElementType {
    Kind kind;
    int itemsize;
    bool big_endian;
};

[[noreturn]] void unsupported_type(const std::string& descr) {
    fail(QStringLiteral("不支持的数组元素类型：%1").arg(QString::fromLatin1(descr)));
}

// Splits a name into order mark, kind letter and count: ">u2" gives UInt, 2 bytes, big-endian, and
// "<U7" gives Unicode with 28 bytes, as its count is of 4-byte characters. A missing mark, "|" and
// "=" are taken as the machine's own little-endian order.
ElementType element_type(const std::string& descr) {
    std::string_view d = descr;
    bool big = false;
    if (!d.empty() && (d[0] == '<' || d[0] == '>' || d[0] == '|' || d[0] == '=')) {
        big = d[0] == '>';
        d.remove_prefix(1);
    }
    if (d.empty()) unsupported_type(descr);
    // Asked before the count is read, because a plain "O" has none and would be reported as merely
    // unsupported.
    if (d[0] == 'O') fail(QStringLiteral("不允许对象数组"));
    const char code = d[0];
    int count = 0;
    const auto [ptr, ec] = std::from_chars(d.data() + 1, d.data() + d.size(), count);
    // The limit divided by 4 keeps 4 * count within MAX_ITEMSIZE in the 'U' case below. The
    // pointer test refuses text after the number, as in "f8x".
    if (ec != std::errc() || ptr != d.data() + d.size() || count <= 0 || count > MAX_ITEMSIZE / 4)
        unsupported_type(descr);
    switch (code) {
    case 'i':
    case 'u':
        if (count != 1 && count != 2 && count != 4 && count != 8) unsupported_type(descr);
        return {code == 'i' ? Kind::Int : Kind::UInt, count, big};
    case 'f':
        if (count != 4 && count != 8) unsupported_type(descr);
        return {Kind::Float, count, big};
    case 'U': return {Kind::Unicode, 4 * count, big};
    case 'S': return {Kind::Bytes, count, big};
    default: unsupported_type(descr);
    }
}

// The steps of reading a header, shared by arrays in memory and members read as they are
// decompressed: the first bytes give the version and the header's length, then the header
// text. `size` counts the whole array, header and data.

constexpr std::size_t LEAD_SIZE = MAGIC_SIZE + 4;  // magic, version, length of a 1.0 header

// The major version, from the first LEAD_SIZE bytes (fewer when there are no more).
int major_version(std::string_view lead, std::uint64_t size) {
    // The length tests come first, so that memcmp and the two version bytes stay within lead.
    if (size < LEAD_SIZE || lead.size() < LEAD_SIZE || std::memcmp(lead.data(), MAGIC, MAGIC_SIZE) != 0)
        fail(QStringLiteral("不是 NPY 数组"));
    const auto major = std::uint8_t(lead[6]);
    const auto minor = std::uint8_t(lead[7]);
    if (major < 1 || major > 3 || minor != 0)
        fail(QStringLiteral("不支持的 NPY 版本 %1.%2").arg(major).arg(minor));
    // From 2.0 on the length field is two bytes longer. With this test passed, header_length can
    // subtract the header's start from size without wrapping below zero.
    if (major >= 2 && size < LEAD_SIZE + 2) fail(QStringLiteral("NPY 头不完整"));
    return major;
}

// Where the header text starts: versions from 2.0 on give its length in 4 bytes, not 2.
std::size_t header_start(int major) { return major >= 2 ? LEAD_SIZE + 2 : LEAD_SIZE; }

// The header text's length, from the first header_start(major) bytes.
std::size_t header_length(std::string_view lead, int major, std::uint64_t size) {
    // Through uint8_t first: where char is signed, a byte from 0x80 up would otherwise be
    // sign-extended and set the higher bits of the length.
    const auto byte = [&](std::size_t i) { return std::size_t(std::uint8_t(lead[i])); };
    // The low byte comes first: 0x76, 0x00 is a length of 118.
    std::size_t length = byte(8) | byte(9) << 8;
    if (major >= 2) length |= byte(10) << 16 | byte(11) << 24;
    if (length > size - header_start(major)) fail(QStringLiteral("NPY 头不完整"));
    return length;
}

// The header text judged, with `data_size` bytes after it.
NpyHeader parse_header(std::string_view text, std::uint64_t data_size, std::int64_t max_elements) {
    // This holds for version 3 headers too, although that version permits UTF-8 in its header.
    if (std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c >= 0x80; }))
        fail(QStringLiteral("NPY 头不是有效的字面量"));
    HeaderParser::Header header = HeaderParser(text).parse();
    const ElementType type = element_type(header.descr);

    // An empty shape leaves this at 1, a single scalar.
    std::int64_t count = 1;
    // The product is tested after each factor, so a dimension above the limit fails even when a
    // later one is 0. It also means that element_count(), which multiplies in the same order,
    // cannot overflow for a header returned from here.
    for (const std::int64_t d : header.shape)
        if (__builtin_mul_overflow(count, d, &count) || count > max_elements)
            fail(QStringLiteral("数组元素过多"));
    // The data may be longer than needed but not shorter. parse_npy cuts the surplus off, and a
    // streamed member reads through it in finish().
    std::int64_t needed = 0;
    if (__builtin_mul_overflow(count, std::int64_t(type.itemsize), &needed) || std::uint64_t(needed) > data_size)
        fail(QStringLiteral("数组数据不完整"));
    return {type.kind, type.itemsize, type.big_endian, header.fortran_order, std::move(header.shape)};
}

// Copies the bytes out instead of casting the pointer, since an element in a file's buffer need
// not be aligned for T. One-byte types match none of the sizes and come back as read.
template <class T>
T load(const char* p, bool big_endian) {
    T value;
    std::memcpy(&value, p, sizeof value);
    if (big_endian) {
        if constexpr (sizeof(T) == 2) value = std::bit_cast<T>(__builtin_bswap16(std::bit_cast<std::uint16_t>(value)));
        if constexpr (sizeof(T) == 4) value = std::bit_cast<T>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
        if constexpr (sizeof(T) == 8) value = std::bit_cast<T>(__builtin_bswap64(std::bit_cast<std::uint64_t>(value)));
    }
    return value;
}

// Where each element, met in storage order, goes in logical (C) order: the same place unless
// an array of two or more dimensions is stored column-major.
class LogicalOrder {
public:
    explicit LogicalOrder(const NpyHeader& h) : shape_(h.shape) {
        if (!h.fortran_order || shape_.size() < 2) return;
        transposed_ = true;
        stride_.assign(shape_.size(), 1);
        // Worked from the last dimension back, each stride is how far one step of that index moves
        // in C order: shape (2, 3, 4) gives 12, 4, 1.
        for (std::size_t k = shape_.size() - 1; k-- > 0;) stride_[k] = stride_[k + 1] * shape_[k + 1];
        index_.assign(shape_.size(), 0);
    }

    // Returns the place of the current element and then moves on, so it must be called exactly
    // once for each element, in storage order. A column-major array of shape (2, 3) has strides 3,
    // 1 and yields 0, 3, 1, 4, 2, 5.
    std::int64_t next() {
        const std::int64_t at = position_;
        if (!transposed_) {
            ++position_;
            return at;
        }
        // Column-major storage: the first index runs fastest.
        for (std::size_t k = 0; k < shape_.size(); ++k) {
            position_ += stride_[k];
            if (++index_[k] < shape_[k]) break;
            // This index has run out: its whole run is taken back and the next index is stepped.
            // In shape (2, 3), after place 3 the position goes to 6, back to 0 and on to 1.
            position_ -= stride_[k] * shape_[k];
            index_[k] = 0;
        }
        return at;
    }

private:
    // The strides and indices stay empty unless the order is transposed.
    std::vector<std::int64_t> shape_, stride_, index_;
    std::int64_t position_ = 0;
    bool transposed_ = false;
};

template <class T, class F>
void each_value_as(const char* p, std::int64_t count, bool big_endian, F& f) {
    for (std::int64_t k = 0; k < count; ++k) f(load<T>(p + k * std::int64_t(sizeof(T)), big_endian));
}

// f(value) for `count` numeric elements at p, each as its stored type: the type is chosen once
// for all of them.
template <class F>
void each_value(const NpyHeader& h, const char* p, std::int64_t count, F&& f) {
    const bool big = h.big_endian;
    switch (h.kind) {
    case Kind::Int:
        switch (h.itemsize) {
        case 1: return each_value_as<std::int8_t>(p, count, big, f);
        case 2: return each_value_as<std::int16_t>(p, count, big, f);
        case 4: return each_value_as<std::int32_t>(p, count, big, f);
        // element_type lets only 1, 2, 4 and 8 through for integers, so what remains is 8.
        default: return each_value_as<std::int64_t>(p, count, big, f);
        }
    case Kind::UInt:
        switch (h.itemsize) {
        case 1: return each_value_as<std::uint8_t>(p, count, big, f);
        case 2: return each_value_as<std::uint16_t>(p, count, big, f);
        case 4: return each_value_as<std::uint32_t>(p, count, big, f);
        default: return each_value_as<std::uint64_t>(p, count, big, f);
        }
    case Kind::Float:
        if (h.itemsize == 4) return each_value_as<float>(p, count, big, f);
        return each_value_as<double>(p, count, big, f);
    // Text has no numeric value, so f is not called. int64_from turns such arrays away by its own
    // flag.
    case Kind::Unicode:
    case Kind::Bytes: break;
    }
}

// The value as int64 when it converts without loss.
template <class T>
std::optional<std::int64_t> as_int64(T value) {
    // A float passes only as a finite whole number: 3.0 gives 3, while 3.5 and NaN give nothing.
    if constexpr (std::is_floating_point_v<T>) {
        const double x = value;
        // 2^63 is exact as a double; whole values in [-2^63, 2^63) convert exactly.
        if (!std::isfinite(x) || std::trunc(x) != x || x < -0x1p63 || x >= 0x1p63) return std::nullopt;
        return std::int64_t(x);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        // Of the integer types read here, only uint64 has values beyond int64; the others widen
        // without a test.
        if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(value);
    } else {
        return std::int64_t(value);
    }
}

// The conversions below take the elements in storage order from `feed`, which calls its
// argument with (bytes, count) for each run of whole elements it has: the whole payload of
// an array in memory, or one buffer after another of a member being decompressed.

template <class Feed>
std::optional<IntColumn> int64_from(const NpyHeader& h, Feed&& feed) {
    // One value that does not convert spoils the whole array: the flag falls and the result is
    // nullopt. Later runs are then skipped, but the feed still goes on to its end, so a streamed
    // member has all its data checked either way.
    IntColumn out(h.element_count());
    LogicalOrder order(h);
    bool whole = h.kind != Kind::Unicode && h.kind != Kind::Bytes;
    feed([&](const char* p, std::int64_t count) {
        if (!whole) return;
        each_value(h, p, count, [&](auto value) {
            const std::optional<std::int64_t> x = as_int64(value);
            whole = whole && x;
            out[order.next()] = x.value_or(0);
        });
    });
    if (!whole) return std::nullopt;
    return out;
}

// The caller provides room for element_count() doubles at out. Integers of 64 bits may be rounded
// once they pass 2^53.
template <class Feed>
void doubles_from(const NpyHeader& h, double* out, Feed&& feed) {
    LogicalOrder order(h);
    feed([&](const char* p, std::int64_t count) {
        each_value(h, p, count, [&](auto value) { out[order.next()] = double(value); });
    });
}

// Needs a numeric array of two dimensions: the matrix is sized from the first two, and
// doubles_from then writes element_count() values into it.
template <class Feed>
DataMatrix matrix_from(const NpyHeader& h, Feed&& feed) {
    DataMatrix out(Eigen::Index(h.shape.at(0)), Eigen::Index(h.shape.at(1)));
    doubles_from(h, out.data(), feed);  // row by row, the logical order
    return out;
}

// Equal neighbours share one text, as the flags of consecutive hours mostly are.
template <class Feed>
QStringList texts_from(const NpyHeader& h, Feed&& feed) {
    QStringList out(qsizetype(h.element_count()));
    LogicalOrder order(h);
    const auto size = std::size_t(h.itemsize);
    QByteArray previous;
    QString previous_text;
    std::vector<char32_t> cps;
    feed([&](const char* p, std::int64_t count) {
        for (std::int64_t k = 0; k < count; ++k, p += size) {
            // The sizes differ only before the first element, while previous is still empty. From
            // then on the raw bytes are compared, and text is converted only where they change.
            if (std::size_t(previous.size()) != size || std::memcmp(previous.constData(), p, size) != 0) {
                previous = QByteArray(p, qsizetype(size));
                if (h.kind == Kind::Unicode) {
                    cps.resize(size / 4);
                    // Read through load() for the byte order, and because p has no alignment to
                    // count on.
                    for (std::size_t c = 0; c < cps.size(); ++c) cps[c] = load<std::uint32_t>(p + 4 * c, h.big_endian);
                    while (!cps.empty() && cps.back() == 0) cps.pop_back();
                    previous_text = QString::fromUcs4(cps.data(), qsizetype(cps.size()));
                } else {
                    // Only the zeros at the end are padding. A zero between other bytes stays in
                    // the text.
                    qsizetype n = qsizetype(size);
                    while (n > 0 && p[n - 1] == '\0') --n;
                    previous_text = QString::fromUtf8(p, n);
                }
            }
            out[qsizetype(order.next())] = previous_text;
        }
    });
    return out;
}

// The whole payload of an array in memory at once.
auto payload_of(const NpyArray& a) {
    // Holds the array by reference, so the array must outlive the feed. The payload must hold
    // element_count() whole elements, which parse_npy ensures by cutting it to that length.
    return [&a](auto&& take) { take(a.payload.constData(), a.element_count()); };
}

// A member's elements a buffer at a time, then the rest of its data checked.
auto stream_of(const NpyHeader& h, ZipReader::Stream& stream) {
    // Good for one pass: the feed drains the stream, and finish() closes it. Header and stream are
    // held by reference and must outlive it.
    return [&h, &stream](auto&& take) {
        constexpr std::int64_t BUFFER_BYTES = 1 << 16;
        // Whole elements only: 8-byte values go 8192 to a buffer, and an element wider than
        // BUFFER_BYTES still gets a buffer of its own size. The buffer is no larger than a short
        // array needs.
        const std::int64_t per_buffer = std::max<std::int64_t>(1, BUFFER_BYTES / h.itemsize);
        const std::int64_t n = h.element_count();
        std::vector<char> buffer(std::size_t(std::min(per_buffer, std::max<std::int64_t>(n, 1)) * h.itemsize));
        for (std::int64_t first = 0; first < n; first += per_buffer) {
            const std::int64_t count = std::min(per_buffer, n - first);
            stream.read_exact(buffer.data(), std::size_t(count * h.itemsize));
            take(static_cast<const char*>(buffer.data()), count);
        }
        stream.finish();
    };
}

// ---------------------------------------------------------------------------------------
// ZIP

QString zip_reason(int code) {
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("不是 ZIP 文件");
    case ZIP_ER_OPEN: return QStringLiteral("无法打开文件");
    // Opening an existing archive gives this for a directory entry whose sizes call for
    // records that are not there (a size of 0xFFFFFFFF without its ZIP64 record).
    case ZIP_ER_NOENT: return QStringLiteral("ZIP 目录记录已损坏");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: return QStringLiteral("读取失败");
    case ZIP_ER_EOF: return QStringLiteral("ZIP 数据不完整");
    case ZIP_ER_CRC: return QStringLiteral("CRC 校验失败");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("压缩数据已损坏");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("不支持的压缩方式");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("内容已加密");
    case ZIP_ER_MULTIDISK: return QStringLiteral("不支持分卷 ZIP");
    case ZIP_ER_INCONS: return QStringLiteral("ZIP 结构不一致");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    default: return QStringLiteral("ZIP 数据已损坏（错误 %1）").arg(code);
    }
}

// The code is copied out before zip_error_fini releases what the error holds, since fail() throws
// and nothing after it would run.
[[noreturn]] void zip_fail(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    zip_error_fini(error);
    fail(zip_reason(code));
}

// Discarding suits archives opened read-only: there is nothing to write back.
struct ZipDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// Frees a source that no archive has taken over. Once zip_open_from_source succeeds the handle
// must be released, or the source would be freed twice.
struct SourceFree {
    void operator()(zip_source_t* src) const { zip_source_free(src); }
};
using SourceHandle = std::unique_ptr<zip_source_t, SourceFree>;

// Readers disagree on which of two members of one name they take; such an archive is damaged.
void refuse_duplicate_names(zip_t* za) {
    // Done once at opening, so that a later lookup by name has a single candidate.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::unordered_set<std::string> seen;
    seen.reserve(std::size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(za, zip_uint64_t(i), 0);
        if (!name) zip_fail(zip_get_error(za));
        if (!seen.insert(name).second)
            fail(QStringLiteral("ZIP 中有重名的成员：%1").arg(QString::fromUtf8(name)));
    }
}

}  // namespace

QByteArray npy_header(const std::string& descr, const std::vector<std::int64_t>& shape) {
    std::string header =
        "{'descr': '" + descr + "', 'fortran_order': False, 'shape': " + shape_tuple(shape) + ", }";
    // Counts the magic, four bytes of version and length, the text and its line end. For "<f8" and
    // shape (2, 3) the text has 59 characters, so this is 70. 58 blanks bring the whole to 128
    // bytes, 118 of them header text.
    const std::size_t unpadded = MAGIC_SIZE + 4 + header.size() + 1;
    // The outer remainder turns a padding of 64 into 0 when the size is already a multiple.
    header.append((ALIGNMENT - unpadded % ALIGNMENT) % ALIGNMENT, ' ');
    header += '\n';
    QByteArray out;
    out.reserve(qsizetype(MAGIC_SIZE + 4 + header.size()));
    out.append(MAGIC, MAGIC_SIZE);
    out.append('\x01');
    out.append('\x00');
    // Version 1.0 has two bytes for the length, the low one first.
    out.append(char(header.size() & 0xFF));
    out.append(char(header.size() >> 8));
    out.append(header.data(), qsizetype(header.size()));
    return out;
}

// No dimensions give 1, and a dimension of 0 gives 0.
std::int64_t NpyHeader::element_count() const {
    std::int64_t n = 1;
    for (const std::int64_t d : shape) n *= d;
    return n;
}

// The whole column is tested before anything is built, so the narrowing casts below keep each
// value. The test asks whether there is an index at all, so a misfit at index 0 counts too. The
// itemsize must be 1, 2, 4 or 8.
QByteArray npy_ints(const IntColumn& values, int itemsize) {
    if (first_out_of_range(values, itemsize))
        throw ValueError(QStringLiteral("数值超出 %1 位整数范围").arg(8 * itemsize));
    QByteArray payload(qsizetype(values.size()) * itemsize, Qt::Uninitialized);
    char* out = payload.data();
    for (Eigen::Index i = 0; i < values.size(); ++i, out += itemsize) {
        const std::int64_t v = values[i];
        switch (itemsize) {
        case 1: *out = char(std::int8_t(v)); break;
        case 2: {
            const auto x = std::int16_t(v);
            std::memcpy(out, &x, 2);
            break;
        }
        case 4: {
            const auto x = std::int32_t(v);
            std::memcpy(out, &x, 4);
            break;
        }
        default: std::memcpy(out, &v, 8); break;
        }
    }
    // A single byte has no byte order, hence "|i1" beside "<i2", "<i4" and "<i8".
    const std::string descr = (itemsize == 1 ? "|i" : "<i") + std::to_string(itemsize);
    return with_header(descr, {std::int64_t(values.size())}, payload);
}

// The memory is copied as it stands under a header that says C order, so this relies on DataMatrix
// being stored row by row, as matrix_from does.
QByteArray npy_matrix(const DataMatrix& data) {
    return with_header("<f8", {std::int64_t(data.rows()), std::int64_t(data.cols())},
                       QByteArrayView(reinterpret_cast<const char*>(data.data()),
                                      qsizetype(data.size() * sizeof(double))));
}

// The payload is appended as given, so it must already be in C order, in the byte order descr
// names and as long as descr and shape call for.
QByteArray npy_array(const std::string& descr, const std::vector<std::int64_t>& shape, QByteArrayView payload) {
    return with_header(descr, shape, payload);
}

// The longest text in code points, and at least 1: an empty list or only empty texts give "<U1",
// as element_type refuses a count of 0.
qsizetype text_width(const QStringList& texts) {
    qsizetype width = 1;
    for (const QString& text : texts) {
        qsizetype points = text.size();
        // A surrogate pair is two UTF-16 units but one code point, so one is taken off and its
        // second half is stepped over. The count has to cover what toUcs4 yields in npy_texts,
        // which copies that many into a slot of this width.
        for (qsizetype i = 0; i + 1 < text.size(); ++i)
            if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) --points, ++i;
        width = std::max(width, points);
    }
    return width;
}

QByteArray npy_texts(const QStringList& texts) {
    const qsizetype width = text_width(texts);
    qsizetype size = 0;
    if (__builtin_mul_overflow(texts.size(), width, &size) || __builtin_mul_overflow(size, qsizetype(4), &size))
        throw ValueError(QStringLiteral("文本数组过大，无法写出"));
    // Filled with zeros, which pad the shorter texts: at width 3, "ab" takes 12 bytes, the last
    // four zero. texts_from strips them again.
    QByteArray payload(size, '\0');
    char* out = payload.data();
    for (const QString& text : texts) {
        const QList<uint> cps = text.toUcs4();
        if (!cps.isEmpty()) std::memcpy(out, cps.constData(), std::size_t(cps.size()) * 4);
        out += width * 4;
    }
    return with_header("<U" + std::to_string(width), {std::int64_t(texts.size())}, payload);
}

// Gives the index of the first misfit, or nullopt when all values fit, as in an empty column.
std::optional<Eigen::Index> first_out_of_range(const IntColumn& values, int itemsize) {
    for (Eigen::Index i = 0; i < values.size(); ++i)
        if (!fits(values[i], itemsize)) return i;
    return std::nullopt;
}

NpyArray parse_npy(QByteArray bytes, std::int64_t max_elements) {
    const auto size = std::uint64_t(bytes.size());
    const std::string_view all(bytes.constData(), std::size_t(size));
    // substr clips at the end, so short input gives a short lead, which major_version refuses.
    const int major = major_version(all.substr(0, LEAD_SIZE), size);
    const std::size_t start = header_start(major);
    const std::size_t length = header_length(all, major, size);
    const std::size_t data_start = start + length;
    NpyArray array;
    // The header must be judged before the buffer is cut, because `all` is a view into it.
    static_cast<NpyHeader&>(array) = parse_header(all.substr(start, length), size - data_start, max_elements);
    // In place: the payload can be most of a 256 MiB snapshot.
    bytes.remove(0, qsizetype(data_start));
    // Drops whatever follows the last element. parse_header has made sure that at least this much
    // is there.
    bytes.truncate(qsizetype(array.element_count() * array.itemsize));
    array.payload = std::move(bytes);
    return array;
}

std::optional<IntColumn> to_int64(const NpyArray& array) { return int64_from(array, payload_of(array)); }

DataMatrix to_matrix(const NpyArray& array) { return matrix_from(array, payload_of(array)); }

// An array of several dimensions comes out flat, in C order.
Eigen::ArrayXd to_float64(const NpyArray& array) {
    Eigen::ArrayXd out(array.element_count());
    doubles_from(array, out.data(), payload_of(array));
    return out;
}

QStringList to_texts(const NpyArray& array) { return texts_from(array, payload_of(array)); }

// ---------------------------------------------------------------------------------------

QByteArray zip_archive(const std::vector<ZipMember>& members, int level) {
    std::vector<zip_writer::Entry> entries;
    entries.reserve(members.size());
    for (const ZipMember& member : members) {
        // A member's own level goes before the common one. STORED is never passed to Deflated but
        // picks the other kind of entry.
        const int member_level = member.level.value_or(level);
        entries.push_back(member_level == STORED
                              ? zip_writer::stored_entry(member.name, {zip_writer::piece(member.data)})
                              : zip_writer::deflated_entry(member.name, zip_writer::Deflated::of({member.data}, member_level)));
    }
    return zip_writer::joined(zip_writer::archive(entries));
}

// The suffix is what NumPy gives the members of an archive, and what NpzReader::header tries once
// the bare name is not found.
QByteArray npz_archive(const std::vector<ZipMember>& arrays, int level) {
    std::vector<ZipMember> members;
    members.reserve(arrays.size());
    for (const ZipMember& a : arrays) members.push_back({a.name + ".npy", a.data});
    return zip_archive(members, level);
}

struct ZipReader::Impl {
    QByteArray bytes;  // the buffer an in-memory archive reads from
    // Declared after bytes and so destroyed before it: the archive must be gone before the buffer
    // it reads from.
    ZipHandle za;
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
ZipReader::~ZipReader() = default;

ZipReader ZipReader::open_file(const QString& path) {
    // Without this test a missing file would end as ZIP_ER_NOENT, which zip_reason words as a
    // damaged directory.
    if (!QFileInfo::exists(path)) fail(QStringLiteral("文件不存在"));
    zip_error_t error;
    zip_error_init(&error);
#ifdef _WIN32
    SourceHandle source(zip_source_win32w_create(reinterpret_cast<const wchar_t*>(path.utf16()), 0, 0, &error));
#else
    SourceHandle source(zip_source_file_create(QFile::encodeName(path).constData(), 0, 0, &error));
#endif
    if (!source) zip_fail(&error);
    auto impl = std::make_unique<Impl>();
    // On success the archive owns the source. On failure the handle still does, and frees it when
    // zip_fail throws.
    impl->za.reset(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
    if (!impl->za) zip_fail(&error);
    source.release();  // owned by the archive now
    refuse_duplicate_names(impl->za.get());
    return ZipReader(std::move(impl));
}

ZipReader ZipReader::open_bytes(QByteArray bytes) {
    zip_error_t error;
    zip_error_init(&error);
    auto impl = std::make_unique<Impl>();
    // The bytes move into Impl before the source is made, as libzip keeps the pointer it is given.
    // Impl stays at its place on the heap when the reader is moved, so that pointer remains valid.
    impl->bytes = std::move(bytes);
    SourceHandle source(zip_source_buffer_create(impl->bytes.constData(),
                                                 zip_uint64_t(impl->bytes.size()), 0, &error));
    if (!source) zip_fail(&error);
    impl->za.reset(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
    if (!impl->za) zip_fail(&error);
    source.release();
    refuse_duplicate_names(impl->za.get());
    return ZipReader(std::move(impl));
}

void ZipReader::Stream::Close::operator()(zip_file* file) const { zip_fclose(file); }

// Takes ownership of the file. The size is the directory's figure, which read_some and finish()
// hold the data against.
ZipReader::Stream::Stream(std::string name, std::uint64_t size, zip_file* file)
    : name_(std::move(name)), size_(size), file_(file) {}
ZipReader::Stream::Stream(Stream&&) noexcept = default;
ZipReader::Stream& ZipReader::Stream::operator=(Stream&&) noexcept = default;
ZipReader::Stream::~Stream() = default;

std::size_t ZipReader::Stream::read_some(char* out, std::size_t count) {
    // zip_fread may give fewer bytes than asked for; 0 is the end of the data and a negative
    // result an error.
    const zip_int64_t n = zip_fread(file_.get(), out, zip_uint64_t(count));
    if (n < 0) zip_fail(zip_file_get_error(file_.get()));
    read_ += zip_uint64_t(n);
    // One byte beyond the recorded size is damage.
    if (read_ > size_) fail(QStringLiteral("成员 %1 的数据比目录记录的更长").arg(QString::fromStdString(name_)));
    return std::size_t(n);
}

// Repeats short reads until count bytes are there. Data that ends sooner raises an error, and a
// count of 0 reads nothing.
void ZipReader::Stream::read_exact(char* out, std::size_t count) {
    while (count > 0) {
        const std::size_t n = read_some(out, count);
        if (n == 0) fail(QStringLiteral("成员 %1 的数据不完整").arg(QString::fromStdString(name_)));
        out += n;
        count -= n;
    }
}

// Reads on to the end even when the caller has all it wants, because libzip compares the CRC only
// there. The total must then equal the recorded size, so data that is too short fails here and
// data that is too long in read_some.
void ZipReader::Stream::finish() {
    std::array<char, 1 << 12> rest;
    while (read_some(rest.data(), rest.size()) > 0) {
    }
    if (read_ != size_) fail(QStringLiteral("成员 %1 的数据不完整").arg(QString::fromStdString(name_)));
    // Released before closing, so that the deleter does not close the file again. Nothing can be
    // read from the stream afterwards.
    const int closed = zip_fclose(file_.release());
    if (closed != 0) fail(zip_reason(closed));
}

// A missing member and one above the limit come back as a status for the caller to judge; other
// failures throw. A size equal to the limit still opens.
ZipReader::Opened ZipReader::open(const std::string& name, std::uint64_t limit) {
    zip_t* za = impl_->za.get();
    const zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
    if (index < 0) return {Status::Missing, std::nullopt};
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0) zip_fail(zip_get_error(za));
    // libzip marks which fields it could fill in, and st.size means nothing without its mark.
    if (!(st.valid & ZIP_STAT_SIZE)) fail(QStringLiteral("ZIP 目录缺少成员大小"));
    if (st.size > limit) return {Status::TooLarge, std::nullopt};
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        fail(zip_reason(ZIP_ER_NOPASSWD));
    zip_file_t* file = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (!file) zip_fail(zip_get_error(za));
    return {Status::Ok, Stream(name, st.size, file)};
}

ZipReader::Member ZipReader::read(const std::string& name, std::uint64_t limit) {
    Opened opened = open(name, limit);
    if (opened.status != Status::Ok) return {opened.status, {}};
    Stream& stream = *opened.stream;
    // The buffer grows with the data actually decompressed, never to a size the directory
    // merely claims.
    QByteArray data;
    data.reserve(qsizetype(std::min<std::uint64_t>(stream.size(), 1 << 20)));
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    // Stops at the 0 that marks the end of the data.
    while (const std::size_t n = stream.read_some(chunk.data(), std::size_t(chunk.size())))
        data.append(chunk.constData(), qsizetype(n));
    stream.finish();
    return {Status::Ok, std::move(data)};
}

// ---------------------------------------------------------------------------------------

NpzReader::NpzReader(QByteArray bytes, std::uint64_t max_total_bytes, std::int64_t max_elements)
    : archive_(ZipReader::open_bytes(std::move(bytes))), budget_(max_total_bytes), max_elements_(max_elements) {}
NpzReader::NpzReader(NpzReader&&) noexcept = default;
NpzReader::~NpzReader() = default;

// Opens an array, judges its header and keeps the stream, by then standing at the first element,
// for a later value call. The bare name is tried before the one with the suffix, and the array is
// kept under the name asked for. nullopt means that neither exists.
std::optional<NpyHeader> NpzReader::header(const std::string& name, std::optional<std::int64_t> max_elements) {
    ZipReader::Opened opened = archive_.open(name, budget_);
    if (opened.status == ZipReader::Status::Missing) opened = archive_.open(name + ".npy", budget_);
    if (opened.status == ZipReader::Status::Missing) return std::nullopt;
    const QString label = QString::fromStdString(name);
    if (opened.status == ZipReader::Status::TooLarge) fail(QStringLiteral("数组 %1 超出快照大小上限").arg(label));
    ZipReader::Stream& stream = *opened.stream;
    // Each opened member is charged its full decompressed size, so all arrays share one allowance:
    // with 100 left, a member of 60 leaves 40, and one of 41 is then refused. This cannot wrap,
    // because open() has turned away sizes above the budget.
    budget_ -= stream.size();
    const std::uint64_t size = stream.size();
    // What the bytes say is named with the array; damage of the stream is the archive's.
    const auto judged = [&label](auto&& step) {
        try {
            return step();
        } catch (const FormatError& e) {
            fail(QStringLiteral("数组 %1：%2").arg(label, e.message()));
        }
    };
    // A member shorter than this gets a shorter lead, so that major_version can say it is no
    // array, where a read of the full length would report incomplete data.
    std::string lead(std::size_t(std::min<std::uint64_t>(size, LEAD_SIZE)), '\0');
    stream.read_exact(lead.data(), lead.size());
    const int major = judged([&] { return major_version(lead, size); });
    // Only now is the start of the text known. Version 1.0 leaves the lead as it is and reads
    // nothing more; later ones add two bytes of length.
    lead.resize(header_start(major));
    stream.read_exact(lead.data() + LEAD_SIZE, lead.size() - LEAD_SIZE);
    const std::size_t length = judged([&] { return header_length(lead, major, size); });
    // Allocated only after header_length has held the length against the member's size.
    std::string text(length, '\0');
    stream.read_exact(text.data(), length);
    NpyHeader header =
        judged([&] { return parse_header(text, size - lead.size() - length, max_elements.value_or(max_elements_)); });
    // A second call for the same name replaces the kept stream with a fresh one, so the values can
    // be read again, at a further charge to the budget.
    members_.insert_or_assign(name, Member{header, std::move(stream)});
    return header;
}

// Finds what header() has kept. A name it was not asked for, or did not find, raises StateError
// instead of being opened here.
NpzReader::Member& NpzReader::member(const std::string& name) {
    const auto it = members_.find(name);
    if (it == members_.end())
        throw StateError(QStringLiteral("项目快照中的数组 %1 未能读取：项目文件可能已损坏，请用源 EPW 文件重新建立项目。")
                             .arg(QString::fromStdString(name)));
    return it->second;
}

// Like the other value methods this uses up the kept stream, so one header() call serves one value
// call.
std::optional<IntColumn> NpzReader::int64_values(const std::string& name) {
    Member& m = member(name);
    return int64_from(m.header, stream_of(m.header, m.stream));
}

DataMatrix NpzReader::matrix(const std::string& name) {
    Member& m = member(name);
    return matrix_from(m.header, stream_of(m.header, m.stream));
}

QStringList NpzReader::texts(const std::string& name) {
    Member& m = member(name);
    return texts_from(m.header, stream_of(m.header, m.stream));
}

QString NpzReader::utf16_text(const std::string& name) {
    Member& m = member(name);
    const NpyHeader& h = m.header;
    // Each element is one UTF-16 unit, so surrogate pairs carry over as they are. With a single
    // dimension, storage order is already the logical order.
    if (h.kind != Kind::UInt || h.itemsize != 2 || h.shape.size() != 1)
        fail(QStringLiteral("数组 %1 不是 UTF-16 文本").arg(QString::fromStdString(name)));
    QString out(qsizetype(h.element_count()), Qt::Uninitialized);
    char16_t* at = reinterpret_cast<char16_t*>(out.data());
    stream_of(h, m.stream)([&](const char* p, std::int64_t count) {
        for (std::int64_t k = 0; k < count; ++k) *at++ = char16_t(load<std::uint16_t>(p + 2 * k, h.big_endian));
    });
    return out;
}

std::vector<std::uint8_t> NpzReader::bytes(const std::string& name) {
    Member& m = member(name);
    const NpyHeader& h = m.header;
    if (h.kind != Kind::UInt || h.itemsize != 1)
        fail(QStringLiteral("数组 %1 不是单字节无符号整数").arg(QString::fromStdString(name)));
    std::vector<std::uint8_t> out;
    // parse_header has held this count against the element limit and the member's size, so the
    // reservation is bounded.
    out.reserve(std::size_t(h.element_count()));
    stream_of(h, m.stream)([&](const char* p, std::int64_t count) {
        out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + count);
    });
    return out;
}

}  // namespace tavoline::npy_io
