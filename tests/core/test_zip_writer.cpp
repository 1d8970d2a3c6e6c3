/*
 * Checks that content deflated chunk by chunk can be updated in place of a full deflate and
 * written as ZIP archives that read back unchanged. Content goes through Deflated::of or updated
 * into chunks, then through an entry and archive into pieces, which joined turns into the bytes
 * that npy_io::ZipReader opens. The reader thus serves as the independent check on the writer,
 * both for good archives and for ones damaged on purpose. The last test covers the refusal of a
 * member too large for the format.
 */
#include "core/zip_writer.h"

#include "core/errors.h"
#include "core/npy_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tavoline;
using zip_writer::CHUNK_BYTES;
using zip_writer::Deflated;

// Bytes that deflate neither to nothing nor not at all: 3.5 chunks.
QByteArray varied(qsizetype size = qsizetype(CHUNK_BYTES * 7 / 2)) {
    // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run. The shift
    // keeps the top four bits, so a byte takes one of 16 values and deflates to roughly half.
    QByteArray out(size, '\0');
    std::uint32_t x = 12345;
    for (qsizetype i = 0; i < size; ++i) out[i] = char((x = x * 1103515245 + 12345) >> 28);
    return out;
}

// Leaves out the chunks' CRCs, so equal results here say nothing about those; reading the archive
// back covers them.
std::vector<QByteArray> deflated_bytes(const Deflated& d) {
    std::vector<QByteArray> out;
    for (const zip_writer::Chunk& c : d.chunks) out.push_back(c.deflated.bytes);
    return out;
}

QByteArray read_member(const QByteArray& archive, const std::string& name) {
    npy_io::ZipReader reader = npy_io::ZipReader::open_bytes(archive);
    return reader.read(name, 1 << 30).data;
}

// A change deflates again the chunks it reaches, and the result is the content deflated afresh
// whatever part of a chunk it touched; how the content is split into parts changes nothing.
TEST(ZipWriter, UpdatedChunksEqualTheChangedContentDeflatedAfresh) {
    const QByteArray before = varied();
    const qsizetype split = 1000;
    const Deflated kept = Deflated::of({before.left(split), before.mid(split)}, 1);
    // Chunk borders follow offsets in the whole content, not the ends of the parts passed in.
    EXPECT_EQ(deflated_bytes(kept), deflated_bytes(Deflated::of({before}, 1)));
    ASSERT_EQ(kept.chunks.size(), 4u);

    const std::uint64_t c = CHUNK_BYTES, end = std::uint64_t(before.size());
    // Ranges are half-open. They touch the first and last byte of a chunk, the first of the next,
    // both sides of a border, the tail of the short last chunk, and two chunks with an untouched
    // one between them.
    const std::vector<std::vector<zip_writer::ByteRange>> changes = {
        {{0, 1}}, {{c - 1, c}}, {{c, c + 1}}, {{c - 1, c + 1}}, {{3 * c + 5, end}}, {{10, 11}, {2 * c + 3, 2 * c + 9}},
    };
    for (const auto& ranges : changes) {
        QByteArray after = before;
        // The complement differs from the old byte whatever its value, so the listed bytes really
        // change.
        for (const auto& r : ranges)
            for (std::uint64_t i = r.begin; i < r.end; ++i) after[qsizetype(i)] = char(~after[qsizetype(i)]);
        const Deflated updated = kept.updated({after}, 1, ranges);
        EXPECT_EQ(deflated_bytes(updated), deflated_bytes(Deflated::of({after}, 1))) << ranges.front().begin;
        EXPECT_EQ(read_member(zip_writer::joined(zip_writer::archive({zip_writer::deflated_entry("m", updated)})), "m"),
                  after);
    }
    // Content of another size is deflated whole.
    const QByteArray longer = before + "x";
    // The empty list reports no change, so only the size can reveal the added byte.
    EXPECT_EQ(deflated_bytes(kept.updated({longer}, 1, {})), deflated_bytes(Deflated::of({longer}, 1)));
}

// Deflated and stored members, an empty one and an archive stored within the archive from its
// pieces: the reader checks every CRC and size as it reads them.
TEST(ZipWriter, ArchivesReadBackWithEveryChecksumChecked) {
    const QByteArray big = varied();
    // Kept as pieces, since stored_entry below takes them without joining them first.
    const std::vector<zip_writer::Piece> inner =
        zip_writer::archive({zip_writer::deflated_entry("a.npy", Deflated::of({big}, 1)),
                             zip_writer::deflated_entry("b.npy", Deflated::of({QByteArray("short")}, 9))});
    const QByteArray outer = zip_writer::joined(
        zip_writer::archive({zip_writer::deflated_entry("清单.json", Deflated::of({QByteArray("{}")}, 6)),
                             zip_writer::deflated_entry("empty", Deflated::of({}, 6)),
                             zip_writer::stored_entry("inner.npz", inner)}));
    EXPECT_EQ(read_member(outer, "清单.json"), "{}");
    EXPECT_EQ(read_member(outer, "empty"), QByteArray());
    const QByteArray nested = read_member(outer, "inner.npz");
    EXPECT_EQ(nested, zip_writer::joined(inner));
    EXPECT_EQ(read_member(nested, "a.npy"), big);
    EXPECT_EQ(read_member(nested, "b.npy"), "short");
}

TEST(ZipWriter, DamagedChunksAreCaught) {
    const QByteArray content = varied();
    Deflated wrong_crc = Deflated::of({content}, 1);
    // The deflated bytes stay intact and inflate correctly, so only the comparison of checksums
    // can catch this.
    wrong_crc.chunks[1].crc ^= 1;
    const auto read = [](const Deflated& d) {
        return read_member(zip_writer::joined(zip_writer::archive({zip_writer::deflated_entry("m", d)})), "m");
    };
    EXPECT_THROW(read(wrong_crc), npy_io::FormatError);

    Deflated wrong_bytes = Deflated::of({content}, 1);
    QByteArray& middle = wrong_bytes.chunks[2].deflated.bytes;
    // One flipped bit either breaks the deflate stream or yields other content whose CRC no longer
    // matches; both must end in FormatError.
    middle[middle.size() / 2] = char(middle[middle.size() / 2] ^ 0x10);
    EXPECT_THROW(read(wrong_bytes), npy_io::FormatError);
}

TEST(ZipWriter, SizesBeyondTheFormatsFieldsAreRefused) {
    zip_writer::Entry huge = zip_writer::stored_entry("huge", {});
    // 2^32 is one more than a 32-bit size field can hold. Only the declared size is raised, so the
    // test needs no 4 GiB of data.
    huge.size = std::uint64_t(1) << 32;
    try {
        zip_writer::archive({huge});
        FAIL() << "no refusal";
    } catch (const ValueError& e) {
        EXPECT_EQ(e.message(), u"压缩包内容超过 ZIP 格式 4 GiB 的上限，无法写出"_s);
    }
}

}  // namespace
