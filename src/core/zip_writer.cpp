/*
 * Turns member content into ZIP entries, and entries into an archive kept as a list of byte
 * pieces. Content goes through Deflated::of or updated, which cut it at CHUNK_BYTES and deflate
 * the chunks that cannot be reused, side by side; deflated_entry strings the chunks together,
 * while stored_entry takes pieces as they are. archive then interleaves headers with the entries'
 * data, and joined flattens the list where one buffer is wanted. A CRC is computed once for each
 * piece or chunk and afterwards only combined, so reused data is not read again. Workers write to
 * distinct slots of the result and share one mutex-guarded exception.
 */
#include "core/zip_writer.h"

#include "core/errors.h"
#include "core/parallel_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

namespace tavoline::zip_writer {
namespace {

constexpr std::uint16_t DOS_TIME = 0x0000;  // 00:00:00
// Day 1 in the low five bits, month 1 in the next four, and year 0 counted from 1980. As the date
// is fixed, the archive's bytes do not depend on the clock.
constexpr std::uint16_t DOS_DATE = 0x0021;  // 1980-01-01
// The Unix mode fills the upper half of the external attributes; readers look for it there because
// MADE_BY names Unix as the host.
constexpr std::uint32_t PERMISSIONS = 0600u << 16;
constexpr std::uint16_t MADE_BY = (3 << 8) | 63;  // Unix, format version 6.3
constexpr std::uint16_t UTF8_NAME = 1 << 11;
// Every size and offset field has 32 bits, and its largest value would announce Zip64.
constexpr std::uint64_t FIELD_LIMIT = 0xFFFFFFFFu;

[[noreturn]] void too_large() {
    throw ValueError(QStringLiteral("压缩包内容超过 ZIP 格式 4 GiB 的上限，无法写出"));
}

std::uint32_t crc_of(QByteArrayView bytes) {
    return std::uint32_t(crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), std::size_t(bytes.size())));
}

// The CRC of two adjacent runs of bytes, from their own CRCs and the second one's length, without
// reading either run.
std::uint32_t combined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
    return std::uint32_t(crc32_combine(first, second, z_off_t(second_size)));
}

// The content bytes [begin, end) in one piece of memory: the part's own when one part holds
// them all, else copied into `scratch`. Deflate then always sees each chunk whole, however the
// content was split.
QByteArrayView span_of(const std::vector<QByteArrayView>& content, std::uint64_t begin, std::uint64_t end,
                       QByteArray& scratch) {
    std::uint64_t at = 0;
    for (const QByteArrayView part : content) {
        const auto size = std::uint64_t(part.size());
        if (begin >= at && end <= at + size) return part.sliced(qsizetype(begin - at), qsizetype(end - begin));
        at += size;
    }
    // The view returned below points into `scratch`, so it holds only until the next call with the
    // same buffer.
    scratch.resize(qsizetype(end - begin));
    char* out = scratch.data();
    at = 0;
    for (const QByteArrayView part : content) {
        const auto size = std::uint64_t(part.size());
        // For parts of 100 and 300 bytes and the range [50, 150), the first part gives [50, 100)
        // and the second [100, 150). A part outside the range has from >= to and is skipped.
        const std::uint64_t from = std::max(begin, at), to = std::min(end, at + size);
        if (from < to) {
            std::memcpy(out, part.data() + (from - at), std::size_t(to - from));
            out += to - from;
        }
        at += size;
    }
    return scratch;
}

// One raw deflate stream, reset for every chunk so that no chunk depends on another.
class Deflater {
public:
    explicit Deflater(int level) {
        // Negative window bits ask for raw deflate, without the zlib header and checksum, which a
        // ZIP member must not contain.
        if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // A chunk but the last ends with a sync flush: byte-aligned, not final, so that the next
    // chunk's blocks follow it in the same stream.
    Chunk chunk(QByteArrayView in, bool last) {
        // The reset forgets the previous chunk's history but keeps the level and the allocated
        // buffers.
        if (deflateReset(&z_) != Z_OK) throw std::bad_alloc();
        // The spare 16 bytes leave room for the marker of a sync flush; should the estimate still
        // fall short, the loop below grows the buffer.
        QByteArray out(qsizetype(deflateBound(&z_, uLong(in.size())) + 16), Qt::Uninitialized);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z_.avail_in = uInt(in.size());
        std::size_t written = 0;
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(out.data() + written);
            z_.avail_out = uInt(std::size_t(out.size()) - written);
            const int rc = deflate(&z_, flush);
            written = std::size_t(out.size()) - z_.avail_out;
            if (rc == Z_STREAM_ERROR) throw std::bad_alloc();
            // A sync flush is complete only when output space is left over: a full buffer may mean
            // that more is waiting inside zlib. The last chunk must reach the end of the stream
            // itself.
            const bool done = last ? rc == Z_STREAM_END : z_.avail_out > 0 && z_.avail_in == 0;
            if (done) break;
            // Growing may move the buffer, so each pass sets next_out again from `written`; the
            // input position stays where deflate left it.
            out.resize(out.size() * 2);
        }
        out.truncate(qsizetype(written));
        return {piece(std::move(out)), crc_of(in), std::uint64_t(in.size())};
    }

private:
    z_stream z_{};
};

// Appends integers in little-endian order whatever the host's own: 0x04034b50 goes out as 50 4b 03
// 04. Higher bits are cut off silently, so archive checks the limits before it writes.
class Bytes {
public:
    void u16(std::uint32_t v) {
        const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        out.append(b, 2);
    }
    void u32(std::uint64_t v) {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
        out.append(b, 4);
    }
    QByteArray out;
};

std::uint16_t flags_of(const Entry& e) {
    std::uint16_t flags = 0;
    if (std::any_of(e.name.begin(), e.name.end(), [](char c) { return (unsigned char)c >= 0x80; })) flags |= UTF8_NAME;
    // The deflate option bits name the level's class, as readers show them.
    if (e.level > 0 && e.level < 3) flags |= 2 << 1;
    // Levels 8 and 9 thus give 2, levels 1 and 2 give 4, and the levels between, like stored data,
    // give 0.
    if (e.level > 7) flags |= 1 << 1;
    return flags;
}

// The fields that the local header and the central directory share, from "version needed"
// to the name's length.
void common_fields(Bytes& b, const Entry& e, std::uint64_t stored) {
    // Deflated data asks for a reader of format version 2.0, stored data for 1.0.
    b.u16(e.level > 0 ? 20 : 10);
    b.u16(flags_of(e));
    b.u16(e.level > 0 ? 8 : 0);
    b.u16(DOS_TIME);
    b.u16(DOS_DATE);
    b.u32(e.crc);
    b.u32(stored);
    b.u32(e.size);
    b.u16(std::uint32_t(e.name.size()));
    b.u16(0);  // no extra field
}

}  // namespace

Piece piece(QByteArray bytes) {
    // Taken before the move below, which may leave `bytes` empty.
    const std::uint32_t crc = crc_of(bytes);
    return {std::move(bytes), crc};
}

// An empty Deflated has no chunks to reuse, so the update deflates everything.
Deflated Deflated::of(const std::vector<QByteArrayView>& content, int level) { return Deflated{}.updated(content, level, {}); }

Deflated Deflated::updated(const std::vector<QByteArrayView>& content, int new_level,
                           const std::vector<ByteRange>& changed) const {
    std::uint64_t total = 0;
    for (const QByteArrayView part : content) total += std::uint64_t(part.size());
    // Rounded up: 600 KiB make three chunks of 256, 256 and 88 KiB. Empty content still gets one
    // chunk, since the member needs a finished deflate stream.
    const std::uint64_t count = std::max<std::uint64_t>(1, (total + CHUNK_BYTES - 1) / CHUNK_BYTES);
    // The chunk count is compared as well because a default Deflated has size 0 but no chunk. An
    // equal count also keeps the stream's final chunk in last place.
    const bool reusable = new_level == level && total == size && chunks.size() == count;
    Deflated out{new_level, total, std::vector<Chunk>(std::size_t(count))};
    std::vector<std::size_t> fresh;  // the chunks to deflate
    std::size_t next = 0;            // the first range that may reach the chunk
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t begin = k * CHUNK_BYTES, end = std::min(total, begin + CHUNK_BYTES);
        while (next < changed.size() && changed[next].end <= begin) ++next;
        // Sorted ranges let `next` move only forward. The range [262143, 262145) crosses the
        // boundary at 262144, so it touches chunks 0 and 1 and both are deflated again.
        const bool touched = next < changed.size() && changed[next].begin < end;
        if (reusable && !touched)
            out.chunks[std::size_t(k)] = chunks[std::size_t(k)];
        else
            fresh.push_back(std::size_t(k));
    }
    // The chunks depend on nothing but their own bytes: many are deflated side by side.
    std::mutex failed;
    // Keeps the first failure of the workers. It is read after the run without the lock, which
    // relies on run returning only when all its ranges are done.
    std::exception_ptr failure;
    parallel_chunks::run(std::int64_t(fresh.size()), [&](std::int64_t first, std::int64_t last) {
        try {
            // One stream and one scratch buffer for each range of chunks: a z_stream cannot serve
            // two threads at once.
            Deflater deflater(new_level);
            QByteArray scratch;
            for (std::int64_t i = first; i < last; ++i) {
                const std::size_t k = fresh[std::size_t(i)];
                const std::uint64_t begin = k * CHUNK_BYTES, end = std::min(total, begin + CHUNK_BYTES);
                out.chunks[k] = deflater.chunk(span_of(content, begin, end, scratch), k + 1 == count);
            }
        } catch (...) {
            const std::lock_guard lock(failed);
            if (!failure) failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
    return out;
}

Entry deflated_entry(std::string name, const Deflated& content) {
    Entry e{std::move(name), content.level, {}, crc_of({}), 0};
    e.data.reserve(content.chunks.size());
    for (const Chunk& chunk : content.chunks) {
        e.data.push_back(chunk.deflated);
        e.crc = combined(e.crc, chunk.crc, chunk.size);
        e.size += chunk.size;
    }
    return e;
}

Entry stored_entry(std::string name, std::vector<Piece> content) {
    Entry e{std::move(name), 0, std::move(content), crc_of({}), 0};
    for (const Piece& p : e.data) {
        e.crc = combined(e.crc, p.crc, std::uint64_t(p.bytes.size()));
        e.size += std::uint64_t(p.bytes.size());
    }
    return e;
}

std::vector<Piece> archive(const std::vector<Entry>& entries) {
    // A count of 0xFFFF would announce Zip64, so 65,534 members are the most.
    if (entries.size() >= 0xFFFF) too_large();
    std::vector<Piece> out;
    Bytes central;
    std::uint64_t offset = 0;
    for (const Entry& e : entries) {
        const std::uint64_t stored = size_of(e.data);
        if (e.name.size() > 0xFFFF || e.size >= FIELD_LIMIT || stored >= FIELD_LIMIT || offset >= FIELD_LIMIT) too_large();
        Bytes local;
        local.u32(0x04034b50);
        common_fields(local, e, stored);
        local.out.append(e.name.data(), qsizetype(e.name.size()));
        central.u32(0x02014b50);
        central.u16(MADE_BY);
        common_fields(central, e, stored);
        central.u16(0);  // no comment
        central.u16(0);  // disk
        central.u16(0);  // internal attributes
        central.u32(PERMISSIONS);
        central.u32(offset);
        central.out.append(e.name.data(), qsizetype(e.name.size()));
        // The lengths are added before local.out is moved away. A 5-byte name with 100 stored
        // bytes advances the offset by 30 + 5 + 100 = 135.
        offset += std::uint64_t(local.out.size()) + stored;
        out.push_back(piece(std::move(local.out)));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    const auto directory = std::uint64_t(central.out.size());
    // The end record without a comment takes 22 bytes. Counting it keeps the whole archive below
    // the limit, so that it can itself be stored as a member of another.
    if (offset >= FIELD_LIMIT || directory >= FIELD_LIMIT || offset + directory + 22 >= FIELD_LIMIT) too_large();
    central.u32(0x06054b50);
    central.u16(0);  // this disk
    central.u16(0);  // the directory's disk
    central.u16(std::uint32_t(entries.size()));
    central.u16(std::uint32_t(entries.size()));
    central.u32(directory);
    central.u32(offset);
    central.u16(0);  // no comment
    out.push_back(piece(std::move(central.out)));
    return out;
}

std::uint64_t size_of(const std::vector<Piece>& pieces) {
    std::uint64_t total = 0;
    for (const Piece& p : pieces) total += std::uint64_t(p.bytes.size());
    return total;
}

QByteArray joined(const std::vector<Piece>& pieces) {
    QByteArray out(qsizetype(size_of(pieces)), Qt::Uninitialized);
    char* at = out.data();
    for (const Piece& p : pieces) {
        // An empty array has nothing to copy, and memcpy is not called for it.
        if (p.bytes.isEmpty()) continue;
        std::memcpy(at, p.bytes.constData(), std::size_t(p.bytes.size()));
        at += p.bytes.size();
    }
    return out;
}

}  // namespace tavoline::zip_writer
