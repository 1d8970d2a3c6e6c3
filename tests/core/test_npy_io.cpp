/*
 * Tests three layers that build on one another: NPY arrays, ZIP archives, and NPZ archives that
 * hold NPY members. Arrays are written and parsed back, or assembled from raw bytes to reach forms
 * that the writer does not produce, and then converted to integers, reals or texts. In the NPZ
 * tests a member's header is requested before its values, which are then read while the member is
 * decompressed and compared with the array parsed as a whole. Refused input is observed as the
 * message of a FormatError, and an empty message means that it was accepted.
 */
#include "core/npy_io.h"

#include "crafted_archives.h"
#include "support/arrays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using namespace tavoline::npy_io;
using test::raw_npy;
using test::raw_values;
using test::with_declared_size;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The element cap for tests in which the cap is not the point; the arrays that are meant to be
// accepted stay well below these 1048576 elements.
constexpr std::int64_t kManyElements = 1 << 20;

QString parse_error(const QByteArray& bytes, std::int64_t max_elements = kManyElements) {
    // Only a FormatError counts as a refusal; another exception would leave the helper and fail
    // the test. The default result is an empty string for bytes that parse.
    try {
        parse_npy(bytes, max_elements);
    } catch (const FormatError& e) {
        return e.message();
    }
    return {};
}

using tavoline::test::ints;

// ---------------------------------------------------------------------------------------
// Writer

TEST(NpyWriter, HeaderIsThePublishedLiteralAlignedTo64Bytes) {
    const QByteArray bytes = npy_ints(ints({1, -2, 3}), 4);
    // 128 bytes of preamble and header are followed by three 4-byte integers. The data start at a
    // multiple of 64, with blanks filling the gap.
    ASSERT_EQ(bytes.size(), 128 + 12);
    // The length is explicit because the version ends in a NUL byte. The two bytes after these
    // eight hold the header length, so the header text starts at byte 10 and 10 + 118 = 128.
    EXPECT_EQ(bytes.left(8), QByteArray("\x93NUMPY\x01\x00", 8));
    const QByteArray header = bytes.mid(10, 118);
    EXPECT_TRUE(header.startsWith("{'descr': '<i4', 'fortran_order': False, 'shape': (3,), }"));
    EXPECT_TRUE(header.endsWith(" \n"));
    EXPECT_EQ(bytes.mid(128), raw_values<std::int32_t>({1, -2, 3}));

    // An empty matrix still records its 29 columns, so its shape survives although no data follow.
    EXPECT_TRUE(npy_matrix(DataMatrix(0, 29)).contains("'shape': (0, 29), }"));
    EXPECT_TRUE(npy_ints(IntColumn(0), 2).contains("'descr': '<i2', 'fortran_order': False, 'shape': (0,), }"));
}

TEST(NpyWriter, RoundTripsEveryTypeOfTheSnapshot) {
    // The values lie inside the 4-byte range and include its upper limit.
    const IntColumn years = ints({2001, -32768, 2147483647});
    const NpyArray y = parse_npy(npy_ints(years, 4), kManyElements);
    EXPECT_EQ(y.kind, Kind::Int);
    EXPECT_EQ(y.itemsize, 4);
    EXPECT_EQ(y.shape, std::vector<std::int64_t>{3});
    // The conversion yields an optional, dereferenced here, and the comparison works element by
    // element, so all() reduces it to one answer.
    EXPECT_TRUE((*to_int64(y) == years).all());

    DataMatrix data(2, 29);
    for (Eigen::Index i = 0; i < data.size(); ++i) data.data()[i] = 0.1 * double(i) - 1.0;
    // Negative zero equals zero and NaN equals nothing, so an ordinary comparison would miss a
    // change in the first and fail on the second. That is why the result is compared as memory.
    data(0, 1) = -0.0;
    data(1, 2) = std::numeric_limits<double>::quiet_NaN();
    const NpyArray d = parse_npy(npy_matrix(data), kManyElements);
    EXPECT_EQ(d.shape, (std::vector<std::int64_t>{2, 29}));
    const Eigen::ArrayXd back = to_float64(d);
    // The 58 values are the 2 x 29 elements. The comparison also relies on the matrix storing its
    // rows one after another, the order in which the converted array comes back.
    EXPECT_EQ(std::memcmp(back.data(), data.data(), sizeof(double) * 58), 0);  // bit for bit

    // Width is the longest text in code points; characters beyond the BMP are one each.
    const QStringList flags{u"?9?9"_s, u"栖岚"_s, u"A😀"_s, QString()};
    const QByteArray t = npy_texts(flags);
    // The longest text is "?9?9" with four characters. "A😀" counts as two, although it takes three
    // UTF-16 units in a QString.
    EXPECT_TRUE(t.contains("'descr': '<U4'"));
    EXPECT_EQ(to_texts(parse_npy(t, kManyElements)), flags);
    // The width never drops below 1, even for empty texts or an empty list; the reader refuses a
    // width of 0.
    EXPECT_TRUE(npy_texts({QString()}).contains("'descr': '<U1'"));
    EXPECT_TRUE(npy_texts({}).contains("'descr': '<U1', 'fortran_order': False, 'shape': (0,)"));
}

TEST(NpyWriter, RefusesValuesTheTypeCannotHold) {
    // The result is the index of the first value that does not fit the given byte width, or
    // nothing when they all fit. Both limits of the 2-byte range are still accepted.
    EXPECT_EQ(first_out_of_range(ints({0, 32767, -32768}), 2), std::nullopt);
    EXPECT_EQ(first_out_of_range(ints({0, 32768}), 2), Eigen::Index(1));
    EXPECT_EQ(first_out_of_range(ints({-2147483649LL}), 4), Eigen::Index(0));
    // A value that does not fit must raise an error: cut to two bytes, 70000 would silently be
    // stored as 4464.
    EXPECT_THROW(npy_ints(ints({70000}), 2), ValueError);
}

// ---------------------------------------------------------------------------------------
// Reader

TEST(NpyReader, AcceptsWhatThePublishedFormatAllows) {
    // Version 2.0, big-endian, blanks and a trailing comma placed differently, old long literals.
    const NpyArray be = parse_npy(
        raw_npy("{\"descr\":'>i8','shape':(3L,),'fortran_order':False}   \n",
                raw_values<std::int64_t>({1, -2, 1LL << 40}, true), 2),
        kManyElements);
    // The value 1 << 40 needs more than four bytes, so it would expose a wrong byte order as well
    // as a cut to 32 bits.
    EXPECT_TRUE((*to_int64(be) == ints({1, -2, 1LL << 40})).all());

    const NpyArray u1 = parse_npy(raw_npy("{'descr': '|u1', 'fortran_order': False, 'shape': (2,)}\n",
                                          QByteArray("\xff\x01", 2)),
                                  kManyElements);
    // The byte 0xff must come out as 255; read as signed it would be -1.
    EXPECT_TRUE((*to_int64(u1) == ints({255, 1})).all());

    const NpyArray f4 = parse_npy(raw_npy("{'descr': '<f4', 'fortran_order': False, 'shape': (2,), }\n",
                                          raw_values<float>({1.5f, -2.0f})),
                                  kManyElements);
    // The integer conversion refuses the array because 1.5 is not whole, while the same array
    // converts to reals.
    EXPECT_FALSE(to_int64(f4).has_value());
    const Eigen::ArrayXd f = to_float64(f4);
    EXPECT_THAT(std::vector<double>(f.begin(), f.end()), ElementsAre(1.5, -2.0));

    // Column-major storage is returned in logical row-major order.
    const NpyArray fortran = parse_npy(
        raw_npy("{'descr': '<f8', 'fortran_order': True, 'shape': (2, 3), }\n",
                raw_values<double>({11, 21, 12, 22, 13, 23})),
        kManyElements);
    // Each value spells its row and column, so 21 is row 2, column 1. It is second in storage but
    // fourth in the result.
    const Eigen::ArrayXd c = to_float64(fortran);
    EXPECT_THAT(std::vector<double>(c.begin(), c.end()), ElementsAre(11, 12, 13, 21, 22, 23));

    // Byte strings, and text padded with NULs; a 0-d array holds one element.
    const NpyArray s = parse_npy(raw_npy("{'descr': '|S3', 'fortran_order': False, 'shape': (2,), }\n",
                                         QByteArray("ab\0xyz", 6)),
                                 kManyElements);
    // The NUL that pads "ab" to three bytes is not part of the text.
    EXPECT_EQ(to_texts(s), (QStringList{u"ab"_s, u"xyz"_s}));
    const NpyArray scalar = parse_npy(
        raw_npy("{'descr': '<i2', 'fortran_order': False, 'shape': (), }\n", raw_values<std::int16_t>({7})),
        kManyElements);
    // The element count is the product of the dimensions, and the product of no dimensions is 1.
    EXPECT_EQ(scalar.element_count(), 1);
}

TEST(NpyReader, ConvertsToInt64OnlyWithoutLoss) {
    // Builds a one-dimensional float64 array whose declared length matches the values given.
    const auto floats = [](std::initializer_list<double> v) {
        return parse_npy(raw_npy("{'descr': '<f8', 'fortran_order': False, 'shape': (" +
                                     std::to_string(v.size()) + ",), }\n",
                                 raw_values<double>(v)),
                         kManyElements);
    };
    EXPECT_TRUE(to_int64(floats({1.0, -24.0, 0.0})).has_value());
    EXPECT_TRUE((*to_int64(floats({1.0, -24.0})) == ints({1, -24})).all());
    // One fraction is enough to refuse the whole array, so a caller never receives rounded
    // integers.
    EXPECT_FALSE(to_int64(floats({1.5})).has_value());
    EXPECT_FALSE(to_int64(floats({std::nan("")})).has_value());
    // This value is whole but one above the largest int64, so being whole is not enough. The
    // unsigned array that follows holds the same number and is refused for the same reason.
    EXPECT_FALSE(to_int64(floats({0x1p63})).has_value());
    const QByteArray big = raw_npy("{'descr': '<u8', 'fortran_order': False, 'shape': (1,), }\n",
                                   raw_values<std::uint64_t>({std::uint64_t(1) << 63}));
    EXPECT_FALSE(to_int64(parse_npy(big, kManyElements)).has_value());
    // Text is not parsed as a number, even when it looks like one.
    EXPECT_FALSE(to_int64(parse_npy(npy_texts({u"1"_s}), kManyElements)).has_value());
}

TEST(NpyReader, RefusesEverythingElseBeforeAllocating) {
    // This payload is exactly one 8-byte element. Rows that use it with a shape of one such
    // element can therefore fail on their header alone, not for lack of data.
    const QByteArray eight = raw_values<std::int64_t>({1});
    const auto header = [](const std::string& body) { return body + "\n"; };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // A shape of (1) is a number in parentheses and not a tuple, so it is refused, while (1,)
    // would pass. In the overflowing shape the product is 2^62 * 2^62, which would wrap around in
    // 64 bits and look small if it were multiplied without a check.
    const Case cases[] = {
        {"not npy", QByteArray("PK\x03\x04......", 10), "不是 NPY 数组"},
        {"version", raw_npy("{}", {}, 4), "不支持的 NPY 版本 4.0"},
        {"header beyond data", raw_npy("{'descr': '<i8'", {}).left(14), "NPY 头不完整"},
        {"object array", raw_npy(header("{'descr': '|O', 'fortran_order': False, 'shape': (1,), }"), eight),
         "不允许对象数组"},
        {"structured", raw_npy(header("{'descr': [('a', '<i4')], 'fortran_order': False, 'shape': (1,), }"), eight),
         "不支持结构化数组"},
        {"complex", raw_npy(header("{'descr': '<c16', 'fortran_order': False, 'shape': (1,), }"), eight),
         "不支持的数组元素类型：<c16"},
        {"empty text type", raw_npy(header("{'descr': '<U0', 'fortran_order': False, 'shape': (9,), }"), {}),
         "不支持的数组元素类型：<U0"},
        {"unknown key", raw_npy(header("{'descr': '<i8', 'fortran_order': False, 'shape': (1,), 'x': 1}"), eight),
         "NPY 头含有未知或重复的键"},
        {"duplicate key", raw_npy(header("{'descr': '<i8', 'descr': '<i8', 'fortran_order': False, 'shape': (1,)}"), eight),
         "NPY 头含有未知或重复的键"},
        {"missing key", raw_npy(header("{'descr': '<i8', 'shape': (1,)}"), eight), "NPY 头缺少必要的键"},
        {"code", raw_npy(header("__import__('os').system('true')"), eight), "NPY 头不是有效的字面量"},
        {"number is no shape", raw_npy(header("{'descr': '<i8', 'fortran_order': False, 'shape': (1)}"), eight),
         "NPY 头中的数组形状无效"},
        {"negative shape", raw_npy(header("{'descr': '<i8', 'fortran_order': False, 'shape': (-1,)}"), eight),
         "NPY 头中的数组形状无效"},
        {"trailing content", raw_npy(header("{'descr': '<i8', 'fortran_order': False, 'shape': (1,)} x"), eight),
         "NPY 头不是有效的字面量"},
        {"short payload", raw_npy(header("{'descr': '<i8', 'fortran_order': False, 'shape': (2,), }"), eight),
         "数组数据不完整"},
        // A claimed size is judged before anything is allocated for it.
        {"too many elements", raw_npy(header("{'descr': '<i8', 'fortran_order': False, 'shape': (1099511627776,), }"), eight),
         "数组元素过多"},
        {"overflowing shape",
         raw_npy(header("{'descr': '|u1', 'fortran_order': False, 'shape': (4611686018427387904, 4611686018427387904)}"), eight),
         "数组元素过多"},
        {"too wide", raw_npy(header("{'descr': '<U300000', 'fortran_order': False, 'shape': (1,)}"), {}),
         "不支持的数组元素类型：<U300000"},
    };
    // The messages are compared in full and not by a part, so each row also shows which check
    // fires first.
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.bytes).toStdString(), c.reason) << c.name;
    // The cap comes from the caller: the same well-formed array of three elements is refused when
    // two are allowed.
    EXPECT_EQ(parse_error(npy_ints(ints({1, 2, 3}), 8), 2), u"数组元素过多"_s);
}

// ---------------------------------------------------------------------------------------
// ZIP

QByteArray stored_archive(const std::vector<ZipMember>& members) { return zip_archive(members); }

ZipReader::Member read_member(const QByteArray& archive, const std::string& name,
                              std::uint64_t limit = 1 << 20) {
    // The archive is opened anew on each call, so one read cannot influence the next.
    return ZipReader::open_bytes(archive).read(name, limit);
}

TEST(ZipArchive, WritesMembersInOrderWithFixedDateAndPermissions) {
    const QByteArray archive = stored_archive({{"b.json", "{}"}, {"a.npz", QByteArray(5000, 'x')}});
    // The archive is opened with libzip directly, so the writer is checked without depending on
    // this project's own reader.
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It keeps pointing into the byte array, which must
    // therefore outlive the open archive.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    // Once this succeeds the archive owns the source, and zip_close below releases both.
    zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_get_num_entries(za, 0), 2);
    EXPECT_STREQ(zip_get_name(za, 0, 0), "b.json");
    EXPECT_STREQ(zip_get_name(za, 1, 0), "a.npz");
    for (zip_uint64_t i = 0; i < 2; ++i) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(za, i, 0, &system, &attributes), 0);
        EXPECT_EQ(attributes, 25165824u);
    }
    zip_close(za);
    // 1980-01-01 00:00:00 in every local and central header (time 0x0000, date 0x0021).
    EXPECT_EQ(archive.mid(10, 4), QByteArray("\x00\x00\x21\x00", 4));
    // A central header holds its time four bytes at offset 12, two further on than in a local
    // header, because an extra version field comes first.
    const qsizetype central = archive.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    EXPECT_EQ(archive.mid(central + 12, 4), QByteArray("\x00\x00\x21\x00", 4));
    // Deterministic: nothing of the moment of writing enters the bytes.
    EXPECT_EQ(stored_archive({{"b.json", "{}"}, {"a.npz", QByteArray(5000, 'x')}}), archive);
}

// A member may carry its own level: data already deflated are stored as they are, and the
// other members come out exactly as the archive's level alone would write them.
TEST(ZipArchive, MembersMayCarryTheirOwnLevel) {
    QByteArray varied;
    // The numbers follow a fixed rule (0, 7919, 5831, ...), so each run compresses the same bytes.
    // They are varied enough for different levels to give different output, which a later check
    // relies on.
    for (int i = 0; varied.size() < 50000; ++i) varied += QByteArray::number(i * 7919 % 10007) + ' ';
    const QByteArray inner = zip_archive({{"x", varied}}, 1);
    // Here a takes the archive's level, b is stored and c asks for level 1; the uniform archive
    // holds the same data without choices of their own.
    const QByteArray mixed = zip_archive({{"a", varied}, {"b", inner, STORED}, {"c", varied, 1}});
    const QByteArray uniform = zip_archive({{"a", varied}, {"b", inner}, {"c", varied}});

    using test::raw_member;
    // Method 8 is deflate and method 0 is stored.
    EXPECT_EQ(raw_member(mixed, "a").method, 8);
    // Compressed bytes are compared, not the unpacked data, because the unpacked data would be
    // equal at any level.
    EXPECT_EQ(raw_member(mixed, "a").bytes, raw_member(uniform, "a").bytes);
    EXPECT_EQ(raw_member(mixed, "b").method, 0);
    EXPECT_EQ(raw_member(mixed, "b").bytes, inner);
    EXPECT_EQ(raw_member(mixed, "c").method, 8);
    EXPECT_EQ(raw_member(mixed, "c").bytes, raw_member(zip_archive({{"c", varied}}, 1), "c").bytes);
    // Without this difference the comparison above would prove nothing, since level 1 and the
    // default could have given the same bytes.
    EXPECT_NE(raw_member(mixed, "c").bytes, raw_member(uniform, "c").bytes);
    // The archive's own level is not what a member chose.
    EXPECT_EQ(raw_member(zip_archive({{"a", varied, 9}}, 1), "a").bytes,
              raw_member(zip_archive({{"a", varied}}, 9), "a").bytes);

    ZipReader reader = ZipReader::open_bytes(mixed);
    // The first element is spelled out as a pair so that the element type can be deduced; the
    // others convert to it.
    for (const auto& [name, data] : {std::pair{"a", varied}, {"b", inner}, {"c", varied}})
        EXPECT_EQ(reader.read(name, 1 << 20).data, data) << name;
}

TEST(ZipReader, ReportsMissingAndTooLargeFromTheDirectoryAndRefusesDamage) {
    QByteArray varied;
    for (int i = 0; varied.size() < 100000; ++i) varied += QByteArray::number(i * 7919 % 10007) + ' ';
    // Cut to an exact size, so that the limits 99999 and 100000 fall on either side of it.
    varied.truncate(100000);
    const QByteArray archive = stored_archive({{"a", "hello"}, {"b", varied}});
    EXPECT_EQ(read_member(archive, "a").data, "hello");
    // A missing name and a member that is too large are reported as a status and raise nothing,
    // unlike damage.
    EXPECT_EQ(read_member(archive, "c").status, ZipReader::Status::Missing);
    EXPECT_EQ(read_member(archive, "b", 99999).status, ZipReader::Status::TooLarge);
    EXPECT_EQ(read_member(archive, "b", 100000).status, ZipReader::Status::Ok);

    // The directory claims far more than the data hold: refused by size, never allocated.
    EXPECT_EQ(read_member(with_declared_size(archive, "a", 0xF0000000u), "a").status, ZipReader::Status::TooLarge);
    // Data that do not match the recorded size or checksum are damage.
    const auto failure = [](const QByteArray& bytes, const std::string& name) {
        try {
            // The limit is raised far above the declared sizes; otherwise some cases would end as
            // too large before the data are looked at.
            read_member(bytes, name, std::uint64_t(1) << 40);
        } catch (const FormatError& e) {
            return e.message();
        }
        return QString();
    };
    // A declared size of 10 is passed while the data still flow, so reading has to notice the
    // excess and not return the first 10 bytes.
    EXPECT_THAT(failure(with_declared_size(archive, "b", 10), "b").toStdString(), HasSubstr("比目录记录的更长"));
    EXPECT_FALSE(failure(with_declared_size(archive, "b", 200000), "b").isEmpty());
    QByteArray corrupt = archive;
    // The search starts at 10 to get past the signature of the first member at offset 0.
    const qsizetype data_at = corrupt.indexOf("PK\x03\x04", 10);  // member b's local header
    // The offset is the fixed 30-byte header, the one-letter name and 2000 bytes of compressed
    // data. XOR with a nonzero value changes the byte whatever it was.
    corrupt[data_at + 30 + 1 + 2000] = char(corrupt[data_at + 30 + 1 + 2000] ^ 0x55);
    EXPECT_FALSE(failure(corrupt, "b").isEmpty());

    const auto open_failure = [](const QByteArray& bytes) {
        try {
            ZipReader::open_bytes(bytes);
        } catch (const FormatError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(open_failure("plain text, no archive"), u"不是 ZIP 文件"_s);
    // Losing the last 10 bytes cuts into the end record, from which a ZIP directory is located, so
    // opening already fails.
    EXPECT_FALSE(open_failure(archive.left(archive.size() - 10)).isEmpty());
}

TEST(NpzArchive, ReadsNamedMembersWithinOneBudget) {
    const QByteArray a = npy_ints(ints({1, 2}), 8);
    // The names are given without an extension, and the lookups below use them the same way.
    const QByteArray npz = npz_archive({{"a", a}, {"b", npy_texts({u"x"_s})}});
    NpzReader reader(npz, 1 << 20, kManyElements);
    ASSERT_TRUE(reader.header("a").has_value());
    ASSERT_TRUE(reader.header("b").has_value());
    EXPECT_FALSE(reader.header("c").has_value());  // missing names are no error
    // The values of a are read after the header of b was asked for, so headers can be collected
    // first and values taken later.
    EXPECT_TRUE((*reader.int64_values("a") == ints({1, 2})).all());
    EXPECT_EQ(reader.texts("b"), QStringList{u"x"_s});

    // A member named without ".npy" is found too.
    EXPECT_TRUE(NpzReader(zip_archive({{"a", a}}), 1 << 20, kManyElements).header("a").has_value());

    const auto header_error = [](const QByteArray& archive, std::uint64_t budget, const std::vector<std::string>& names) {
        try {
            NpzReader r(archive, budget, kManyElements);
            // All names go through one reader, so whatever the first member uses up is gone for
            // the next.
            for (const std::string& name : names) r.header(name);
        } catch (const FormatError& e) {
            return e.message();
        }
        return QString();
    };
    // The budget is shared: the second member no longer fits what the first left.
    EXPECT_EQ(header_error(npz, std::uint64_t(a.size()) + 10, {"a", "b"}), u"数组 b 超出快照大小上限"_s);
    // The parser's reason is kept and the member's name is put in front, so the message says which
    // array is bad.
    EXPECT_EQ(header_error(npz_archive({{"a", "not an array"}}), 1 << 20, {"a"}), u"数组 a：不是 NPY 数组"_s);
    EXPECT_EQ(header_error(npz_archive({{"a", a.left(12)}}), 1 << 20, {"a"}), u"数组 a：NPY 头不完整"_s);
    // One missing data byte is already noticed when the header is requested, before values are
    // asked for.
    EXPECT_EQ(header_error(npz_archive({{"a", a.left(a.size() - 1)}}), 1 << 20, {"a"}), u"数组 a：数组数据不完整"_s);
    // Asking for the same member twice is no error.
    EXPECT_EQ(header_error(npz_archive({{"a", a}}), 1 << 20, {"a", "a"}), QString());
}

// Elements met in column-major storage land in logical (C) order, in any number of dimensions.
TEST(NpyReader, ColumnMajorArraysOfThreeDimensionsComeInLogicalOrder) {
    QByteArray stored;  // element (i, j, k) at i + 2j + 4k holds 100i + 10j + k
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) stored += raw_values<std::int16_t>({std::int16_t(100 * i + 10 * j + k)});
    // The blank after True keeps the header as long as it was, so the recorded length and the
    // start of the data stay right.
    const NpyArray a = parse_npy(npy_array("<i2", {2, 2, 2}, stored).replace("False", "True "), kManyElements);
    ASSERT_TRUE(a.fortran_order);
    // In logical order the last index moves fastest. The element (1, 0, 0) is second in storage
    // and has the value 100; it belongs at position 4 * 1 + 2 * 0 + 0 = 4.
    EXPECT_TRUE((*to_int64(a) == ints({0, 1, 10, 11, 100, 101, 110, 111})).all());
    const Eigen::ArrayXd d = to_float64(a);
    EXPECT_THAT(std::vector<double>(d.begin(), d.end()), ElementsAre(0, 1, 10, 11, 100, 101, 110, 111));
}

// A member read as it is decompressed, a buffer at a time, gives exactly what the whole
// array gives: several buffers of elements, every stored type, either byte order and
// column-major storage.
TEST(NpzArchive, MembersReadAsTheyAreDecompressedGiveWhatWholeArraysGive) {
    struct Case {
        const char* name;
        std::string descr;
        std::vector<std::int64_t> shape;
        bool fortran;
    };
    // The shapes make members of various sizes; the last one is a single row of 80000 bytes, so
    // reading by whole rows would need all of it at once.
    const Case cases[] = {
        {"1-byte integers", "|i1", {5000, 29}, false}, {"2-byte, big-endian", ">i2", {2001, 29}, false},
        {"4-byte unsigned", "<u4", {1000, 29}, false}, {"8-byte integers", "<i8", {601, 29}, false},
        {"float32", "<f4", {1099, 29}, false},         {"float64, column-major", "<f8", {601, 29}, true},
        {"wider than a buffer", "<i8", {1, 10000}, false},
    };
    for (const Case& c : cases) {
        std::int64_t n = 1;
        for (const std::int64_t d : c.shape) n *= d;
        // The digits after the byte order and the type letter are the element size in bytes: ">i2"
        // gives 2.
        const int itemsize = std::stoi(c.descr.substr(2));
        QByteArray stored(qsizetype(n * itemsize), Qt::Uninitialized);
        std::uint32_t x = 12345;  // whole values that fit every type, so that the columns convert
        // The unsigned arithmetic wraps around by definition, so the sequence is the same on every
        // platform. The high byte is taken, as the low bits of such a generator repeat quickly.
        for (qsizetype i = 0; i < stored.size(); ++i) stored[i] = char((x = x * 1103515245u + 12345u) >> 24);
        if (c.descr[1] == 'f')
            for (std::int64_t i = 0; i < n; ++i) {
                // Random bytes read as reals could be NaN or fractions and would not convert to
                // integers. One byte of each element becomes a whole value from -128 to 127
                // instead; it is read before the element is overwritten.
                const double v = double(std::int8_t(stored[qsizetype(i * itemsize)]));
                const QByteArray bytes = itemsize == 4 ? raw_values<float>({float(v)}) : raw_values<double>({v});
                stored.replace(qsizetype(i * itemsize), itemsize, bytes);
            }
        QByteArray npy = npy_array(c.descr, c.shape, stored);
        // Just the flag changes while the data stay as they are, so the same bytes now describe a
        // differently arranged matrix. The reference below is parsed from this array too, so both
        // sides agree on the meaning.
        if (c.fortran) npy.replace("False", "True ");
        const NpyArray whole = parse_npy(npy, kManyElements);

        // Two members with the same content let one reader exercise the integer and the real
        // conversion, each from the start of its data.
        const QByteArray npz = npz_archive({{"ints", npy}, {"reals", npy}});
        NpzReader reader(npz, 1 << 30, kManyElements);
        ASSERT_TRUE(reader.header("ints").has_value()) << c.name;
        ASSERT_TRUE(reader.header("reals").has_value()) << c.name;
        const std::optional<IntColumn> ints_streamed = reader.int64_values("ints");
        // Whether the conversion is possible at all must match first; dereferencing an empty
        // result would be invalid.
        ASSERT_EQ(ints_streamed.has_value(), to_int64(whole).has_value()) << c.name;
        if (ints_streamed) {
            EXPECT_TRUE((*ints_streamed == *to_int64(whole)).all()) << c.name;
        }
        const DataMatrix streamed = reader.matrix("reals");
        const DataMatrix expected = to_matrix(whole);
        ASSERT_EQ(streamed.size(), expected.size()) << c.name;
        // The 8 is the size of a double. Comparing memory makes the streamed result match the
        // whole one bit for bit.
        EXPECT_EQ(std::memcmp(streamed.data(), expected.data(), std::size_t(expected.size()) * 8), 0) << c.name;
    }

    // Text 12 bytes wide, a width no buffer size is a multiple of.
    QStringList texts;
    // Three texts in a row share the number i / 3, except where a multiple of 7 puts in the
    // Chinese text. This gives runs of equal neighbours as well as breaks in them.
    for (int i = 0; i < 12000; ++i) texts.push_back(i % 7 == 0 ? u"栖岚"_s : QString::number(i / 3 % 1000));
    const QByteArray npy = npy_texts(texts);
    // Numbers stay below 1000, so three characters of four bytes each are the widest text.
    ASSERT_TRUE(npy.contains("'<U3'"));
    NpzReader reader(npz_archive({{"flags", npy}}), 1 << 30, kManyElements);
    ASSERT_TRUE(reader.header("flags").has_value());
    const QStringList back = reader.texts("flags");
    EXPECT_EQ(back, texts);
    // Equal neighbours share one text, as the flags of consecutive hours mostly do.
    EXPECT_EQ(back[1].constData(), back[2].constData());
    // Texts 1 and 2 are both "0" and text 3 is "1". Equal addresses show that the string data are
    // shared, which comparing contents could not reveal.
    EXPECT_NE(back[2].constData(), back[3].constData());
}

// Damage past the header shows while the elements are read.
TEST(NpzArchive, DamagedDataOfAStreamedMemberAreRefused) {
    const QByteArray npy = npy_matrix(DataMatrix::Constant(100, 29, 1.5));
    const auto values_error = [](const QByteArray& archive) {
        try {
            NpzReader reader(archive, 1 << 30, kManyElements);
            // A missing member returns a text of its own, so it cannot be mistaken for success,
            // which is the empty string.
            if (!reader.header("data")) return u"missing"_s;
            reader.matrix("data");
        } catch (const FormatError& e) {
            return e.message();
        }
        return QString();
    };
    // Stored without compression, the array appears unchanged in the archive, so it can be found
    // and damaged at a chosen place.
    QByteArray stored = zip_archive({{"data.npy", npy, STORED}});
    EXPECT_EQ(values_error(stored), QString());
    // 100 bytes before its end lie among the elements and well past the header, so the header is
    // still accepted and the damage shows through the checksum.
    const qsizetype at = stored.indexOf(npy) + npy.size() - 100;
    stored[at] = char(stored[at] ^ 0x55);
    EXPECT_EQ(values_error(stored), u"CRC 校验失败"_s);
    // Trailing bytes beyond the elements are read and checked too.
    QByteArray longer = zip_archive({{"data.npy", npy + QByteArray(5000, 'x'), STORED}});
    // Extra data after the last element are tolerated as long as the checksum of the whole member
    // holds.
    EXPECT_EQ(values_error(longer), QString());
    longer[longer.size() / 2 + 2000] = 'y';
    EXPECT_EQ(values_error(longer), u"CRC 校验失败"_s);
    // The directory promises one byte more than the compressed data deliver, so the shortage
    // appears at the very end of the member.
    EXPECT_THAT(values_error(with_declared_size(zip_archive({{"data.npy", npy}}), "data.npy", std::uint32_t(npy.size() + 1)))
                    .toStdString(),
                HasSubstr("数据不完整"));
}

}  // namespace
