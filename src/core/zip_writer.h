#pragma once
// ZIP archives written in memory from pieces that carry their own CRC-32, so that an archive
// can be made again from the parts of the last one that did not change: a member's content is
// deflated in independent chunks, each one raw deflate stream ended by a sync flush (the last
// by the stream's end), whose concatenation is one valid deflate stream that every reader
// inflates as usual. The member's CRC follows from the chunks' by combination, and an archive
// stored inside another from its pieces' likewise. Members are dated 1980-01-01 00:00:00 with
// permissions 0600; no size or offset may reach 4 GiB (no Zip64).

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <string>
#include <vector>

namespace tavoline::zip_writer {

// The content bytes of one deflated chunk; the last chunk of a member may be shorter.
inline constexpr std::uint64_t CHUNK_BYTES = 256 * 1024;

// Bytes as they go into an archive, with their CRC-32.
struct Piece {
    QByteArray bytes;
    std::uint32_t crc = 0;
};
Piece piece(QByteArray bytes);

// One chunk of content deflated on its own.
struct Chunk {
    Piece deflated;
    std::uint32_t crc = 0;  // of the content
    std::uint64_t size = 0;
};

// A half-open range of content bytes.
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// A member's content deflated at `level` (1..9), chunk by chunk. `content` lists consecutive
// parts of the content; how it is split does not change a byte of the result.
struct Deflated {
    int level = 0;
    std::uint64_t size = 0;
    std::vector<Chunk> chunks;

    static Deflated of(const std::vector<QByteArrayView>& content, int level);
    // The same content after a change within `changed` (sorted, not overlapping): the chunks
    // that lie wholly outside it are taken from this one, the others deflated again. Content
    // of another size or level is deflated whole.
    Deflated updated(const std::vector<QByteArrayView>& content, int level, const std::vector<ByteRange>& changed) const;
};

// A member as the archive stores it: its data (the content itself, or deflated), and the
// CRC-32 and size of the content.
struct Entry {
    std::string name;  // UTF-8
    int level = 0;     // 0: stored
    std::vector<Piece> data;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};
Entry deflated_entry(std::string name, const Deflated& content);
Entry stored_entry(std::string name, std::vector<Piece> content);

// The archive of the entries in order: local headers, data, central directory, end record.
// ValueError when a size or offset would not fit the format's 32-bit fields.
std::vector<Piece> archive(const std::vector<Entry>& entries);

std::uint64_t size_of(const std::vector<Piece>& pieces);
QByteArray joined(const std::vector<Piece>& pieces);

}  // namespace tavoline::zip_writer
