/*
 * Encodes a dataset's records as a SHA-256 digest and as deflated NPY members, redoing only what
 * changed since the last call. Each public call holds the mutex while State::refresh compares the
 * records with its kept copies. current_digest then hashes on from a checkpoint, and snapshot
 * takes the layout of the members from plans and deflates those that changed. refresh must run
 * first: it overwrites the kept copies, so afterwards stale_from and pending are the only trace of
 * what differed.
 */
#include "core/record_encoder.h"

#include "core/errors.h"
#include "core/npy_io.h"
#include "core/project_io.h"
#include "core/sha256.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace tavoline {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the digest and the snapshot take the in-memory bytes as little-endian values");

// Rows are compared in blocks of this many: a changed row marks its block.
constexpr std::int64_t BLOCK_ROWS = 64;
// The hash state is kept at every multiple of this offset in the digest's layout.
constexpr std::uint64_t CHECKPOINT_BYTES = 1 << 20;
// The largest offset, so that std::min with any changed byte's offset replaces it.
constexpr std::uint64_t CLEAN = std::numeric_limits<std::uint64_t>::max();

// The records the encoder compares, in the digest's order; flags and decimals only enter the
// snapshot.
enum Item : std::size_t { Year, Month, Day, Hour, Minute, Data, Flags, Decimals, ITEMS };
// Items 0 to 4 are the time columns and Data is item 5, so arrays of TIMES + 1 entries are indexed
// by Item directly.
constexpr std::size_t TIMES = 5;

// Rows that changed since the kept copy was made: sorted runs [first, last), or all of them.
struct Rows {
    bool all = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;

    static Rows every() { return {true, {}}; }
    bool any() const { return all || !runs.empty(); }
    // Runs must be added in ascending order of `first`, because only the last one is looked at.
    // Touching runs join: [0, 64) and then [64, 128) become [0, 128).
    void add(std::int64_t first, std::int64_t last) {
        if (!runs.empty() && runs.back().second >= first)
            runs.back().second = std::max(runs.back().second, last);
        else
            runs.emplace_back(first, last);
    }
    void merge(const Rows& other) {
        if (all || other.all) {
            *this = every();
            return;
        }
        // Both lists are sorted, so one pass interleaves them and add joins what touches: {[0,
        // 64), [192, 256)} with {[64, 128)} gives {[0, 128), [192, 256)}.
        std::vector<std::pair<std::int64_t, std::int64_t>> both;
        std::merge(runs.begin(), runs.end(), other.runs.begin(), other.runs.end(), std::back_inserter(both));
        runs.clear();
        for (const auto& [first, last] : both) add(first, last);
    }
};

// Compares `rows` rows of `row_bytes` bytes block by block and copies the blocks that differ
// into `kept`.
Rows refresh_bytes(char* kept, const char* now, std::int64_t rows, std::size_t row_bytes) {
    Rows changed;
    for (std::int64_t first = 0; first < rows; first += BLOCK_ROWS) {
        // The last block may be short: 100 rows make the blocks [0, 64) and [64, 100).
        const std::int64_t last = std::min(rows, first + BLOCK_ROWS);
        const std::size_t at = std::size_t(first) * row_bytes, size = std::size_t(last - first) * row_bytes;
        // Comparing bytes rather than numbers lets an unchanged NaN count as equal and tells -0.0
        // from 0.0, which the digest tells apart too.
        if (size == 0 || std::memcmp(kept + at, now + at, size) == 0) continue;
        std::memcpy(kept + at, now + at, size);
        changed.add(first, last);
    }
    return changed;
}

template <class Array>
Rows refresh_array(Array& kept, const Array& now) {
    // Rows can only be matched by position while the shape is the same; otherwise the whole copy
    // is replaced and every row counts as changed.
    if (kept.rows() != now.rows() || kept.cols() != now.cols()) {
        kept = now;
        return Rows::every();
    }
    return refresh_bytes(reinterpret_cast<char*>(kept.data()), reinterpret_cast<const char*>(now.data()), now.rows(),
                         std::size_t(now.cols()) * sizeof(*now.data()));
}

Rows refresh_decimals(std::vector<std::uint8_t>& kept, const std::vector<std::uint8_t>& now) {
    // The vector is flat, N_DATA entries a record. A length that is no multiple of that has no
    // whole rows to compare, so it is copied whole on each call.
    if (kept.size() != now.size() || now.size() % epw_io::N_DATA != 0) {
        kept = now;
        return Rows::every();
    }
    return refresh_bytes(reinterpret_cast<char*>(kept.data()), reinterpret_cast<const char*>(now.data()),
                         std::int64_t(now.size() / epw_io::N_DATA), epw_io::N_DATA);
}

Rows refresh_flags(QStringList& kept, const QStringList& now) {
    if (kept.size() != now.size()) {
        kept = now;
        return Rows::every();
    }
    Rows changed;
    const auto rows = std::int64_t(now.size());
    for (std::int64_t first = 0; first < rows; first += BLOCK_ROWS) {
        const std::int64_t last = std::min(rows, first + BLOCK_ROWS);
        bool differs = false;
        // The loop goes on after the first difference, because every changed text of the block has
        // to reach the kept copy.
        for (auto r = qsizetype(first); r < qsizetype(last); ++r) {
            if (kept[r] == now[r]) continue;
            kept[r] = now[r];
            differs = true;
        }
        if (differs) changed.add(first, last);
    }
    return changed;
}

// The order must match both Item and epw_io::TIME_FIELDS, since all three are indexed by the same
// k.
const IntColumn* time_column(const EPWData& d, std::size_t k) {
    const IntColumn* const columns[] = {&d.year, &d.month, &d.day, &d.hour, &d.minute};
    return columns[k];
}

QByteArrayView bytes_of(const void* data, std::size_t size) {
    return {static_cast<const char*>(data), qsizetype(size)};
}

// 8760 rows give "(8760,)", and with 29 columns "(8760, 29)". The digest hashes this text, so its
// comma and blank count.
QByteArray shape_text(Eigen::Index rows, std::optional<int> columns = std::nullopt) {
    QByteArray text = "(" + QByteArray::number(qlonglong(rows)) + ',';
    if (columns) text += ' ' + QByteArray::number(*columns);
    return text + ')';
}

// The digest's bytes: each time column as "int64", its shape text "(n,)" and its bytes, then
// the data as "float64", "(n, 29)" and its bytes record by record, then the two JSON texts.
struct DigestLayout {
    // The pieces are views into the dataset, the two JSON strings and `shapes`, so a layout may be
    // used only while the dataset and the strings live unchanged. The order of the add calls is
    // the digest's format: swapping two of them changes every digest.
    DigestLayout(const EPWData& d, const std::string& location, const std::string& header) {
        for (std::size_t k = 0; k < TIMES; ++k) {
            const IntColumn& column = *time_column(d, k);
            shapes[k] = shape_text(column.size());
            add("int64");
            add(shapes[k]);
            // Offset of the column's first value, past its type name and shape text: for 8760
            // records the years start at 5 + 7 = 12. refresh turns a row number into a byte offset
            // with it.
            rows_at[k] = total;
            row_bytes[k] = sizeof(std::int64_t);
            add(bytes_of(column.data(), std::size_t(column.size()) * sizeof(std::int64_t)));
        }
        shapes[Data] = shape_text(d.data.rows(), epw_io::N_DATA);
        add("float64");
        add(shapes[Data]);
        rows_at[Data] = total;
        row_bytes[Data] = std::uint64_t(d.data.cols()) * sizeof(double);
        add(bytes_of(d.data.data(), std::size_t(d.data.size()) * sizeof(double)));
        metadata_at = total;
        add(QByteArrayView(location.data(), qsizetype(location.size())));
        add(QByteArrayView(header.data(), qsizetype(header.size())));
    }
    void add(QByteArrayView bytes) {
        pieces.push_back(bytes);
        total += std::uint64_t(bytes.size());
    }

    std::array<QByteArray, TIMES + 1> shapes;
    std::vector<QByteArrayView> pieces;
    std::array<std::uint64_t, TIMES + 1> rows_at{};
    std::array<std::uint64_t, TIMES + 1> row_bytes{};
    std::uint64_t metadata_at = 0;
    std::uint64_t total = 0;
};

[[noreturn]] void snapshot_too_large() {
    throw ValueError(QStringLiteral("项目内容异常过大：%1").arg(QString::fromLatin1(project_io::SNAPSHOT_NAME)));
}

// Each text cut to at most `width` code points, never inside a surrogate pair.
QStringList cut_texts(const QStringList& texts, qsizetype width) {
    QStringList out;
    out.reserve(texts.size());
    for (const QString& text : texts) {
        qsizetype units = 0;
        // Counts code points but advances in UTF-16 units: a surrogate pair is one point and two
        // units, a lone surrogate one of each. With width 1, a pair followed by "A" keeps the
        // pair's two units.
        for (qsizetype points = 0; units < text.size() && points < width; ++points)
            units += text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate() ? 2 : 1;
        out.push_back(units == text.size() ? text : text.left(units));
    }
    return out;
}

// One snapshot member: its NPY header, and its content built only when a chunk of it must be
// deflated again. `rows` are the records whose change reaches it, each taking `row_bytes`
// bytes after the header; all of it when `row_bytes` is 0.
struct MemberPlan {
    std::string name;
    QByteArray header;
    Item item;
    std::uint64_t row_bytes = 0;
    // Returns views, some of them into buffers it appends to `keep`, so the caller must hold
    // `keep` until the views have been deflated. The views together start with the member's NPY
    // header.
    std::function<std::vector<QByteArrayView>(std::vector<QByteArray>& keep)> content;
};

}  // namespace

// Everything kept between calls. It has no lock of its own; the RecordEncoder methods hold the
// mutex around each use.
struct RecordEncoder::State {
    // The records last seen.
    std::array<IntColumn, TIMES> times;
    DataMatrix data;
    QStringList flags;
    std::vector<std::uint8_t> decimals;
    std::string location, header;
    bool metadata_known = false;

    // The digest of those records, and the hash state at every checkpoint of its layout up to
    // `stale_from`, the first byte whose change it does not yet cover.
    struct Checkpoint {
        std::uint64_t offset;
        Sha256 state;
    };
    // The entry at offset 0 is the empty hash. No stale offset lies below 0, so it is never popped
    // and back() always has a state to start from.
    std::vector<Checkpoint> checkpoints{{0, Sha256()}};
    std::uint64_t stale_from = 0;
    // Holds for the kept records only while stale_from is CLEAN.
    QString digest;

    // The snapshot's members as last deflated, and the rows changed since, by item.
    struct Member {
        QByteArray header;
        zip_writer::Deflated content;
    };
    // Keyed by the name with ".npy". Each content matches the kept records except in the rows that
    // `pending` lists for its item.
    std::map<std::string, Member> members;
    // Starts as all rows, as nothing has been deflated yet.
    std::array<Rows, ITEMS> pending = [] {
        std::array<Rows, ITEMS> all;
        all.fill(Rows::every());
        return all;
    }();
    std::optional<qsizetype> flag_width;  // of `flags`, when known

    // Takes in the records; what changed becomes stale in the digest and pending for the
    // snapshot. Flags and decimals are compared only for a snapshot.
    void refresh(const EPWData& d, const std::string& new_location, const std::string& new_header, bool snapshot) {
        std::array<Rows, TIMES + 1> changed;
        // Comparing and copying happen together, so a difference is seen once only; it has to be
        // noted in stale_from and pending before this method ends.
        for (std::size_t k = 0; k < TIMES; ++k) changed[k] = refresh_array(times[k], *time_column(d, k));
        changed[Data] = refresh_array(data, d.data);
        const DigestLayout layout(d, new_location, new_header);
        for (std::size_t k = 0; k <= Data; ++k) {
            if (!changed[k].any()) continue;
            // A new row count alters the shape text and moves all that follows, so hashing
            // restarts at 0. Otherwise the runs are sorted and the first one gives the lowest
            // changed byte: for months changed from row 64 on, rows_at[1] + 64 * 8.
            const std::uint64_t first = changed[k].all ? 0 : layout.rows_at[k] + std::uint64_t(changed[k].runs.front().first) * layout.row_bytes[k];
            stale_from = std::min(stale_from, first);
            // Merged even when only a digest is wanted, because the kept copy already holds the
            // new values and the next snapshot could not find these rows by comparing.
            pending[k].merge(changed[k]);
        }
        if (!metadata_known || location != new_location || header != new_header) {
            location = new_location;
            header = new_header;
            metadata_known = true;
            stale_from = std::min(stale_from, layout.metadata_at);
        }
        // A digest-only call leaves the kept flags and decimals as they were, so the next snapshot
        // still finds their changes by its own comparison.
        if (!snapshot) return;
        const Rows flags_changed = refresh_flags(flags, d.flags);
        if (flags_changed.any()) flag_width.reset();
        pending[Flags].merge(flags_changed);
        pending[Decimals].merge(refresh_decimals(decimals, d.source_decimals));
    }

    // Needs a refresh with the same dataset just before: the JSON texts come from the kept state,
    // but the columns are read from `d`.
    const QString& current_digest(const EPWData& d) {
        if (stale_from == CLEAN) return digest;
        const DigestLayout layout(d, location, header);
        while (checkpoints.back().offset > stale_from) checkpoints.pop_back();
        // A checkpoint exactly at stale_from has survived the loop above, since its state covers
        // only the bytes before its offset. The state is copied, so hashing on leaves the
        // checkpoint as it was.
        Sha256 hash = checkpoints.back().state;
        const std::uint64_t from = checkpoints.back().offset;
        // The next multiple strictly after `from`: 0 gives 1 MiB, and 2 MiB gives 3 MiB. The
        // checkpoint at `from` is therefore not stored twice.
        std::uint64_t mark = (from / CHECKPOINT_BYTES + 1) * CHECKPOINT_BYTES;
        std::uint64_t at = 0;
        for (const QByteArrayView piece : layout.pieces) {
            const std::uint64_t end = at + std::uint64_t(piece.size());
            // Pieces that end at or before `from` are passed over without hashing, because
            // max(from, at) is then no less than `end`.
            for (std::uint64_t pos = std::max(from, at); pos < end;) {
                // A piece is split at each mark, so that the state can be saved at exactly that
                // offset.
                const std::uint64_t upto = std::min(end, mark);
                hash.add(piece.sliced(qsizetype(pos - at), qsizetype(upto - pos)));
                pos = upto;
                if (pos == mark) {
                    checkpoints.push_back({pos, hash});
                    mark += CHECKPOINT_BYTES;
                }
            }
            at = end;
        }
        digest = QString::fromLatin1(hash.result().toHex().toUpper());
        stale_from = CLEAN;
        return digest;
    }

    // Lists the members in their order in the archive and makes the checks that can refuse the
    // dataset before any content is built. The plans refer to `d`, which must outlive them. It
    // relies on refresh having compared the flags, as it may reuse flag_width.
    std::vector<MemberPlan> plans(const EPWData& d) {
        for (std::size_t k = 0; k < TIMES; ++k) {
            const IntColumn& column = *time_column(d, k);
            if (const auto bad = npy_io::first_out_of_range(column, epw_io::TIME_FIELDS[k].bytes))
                throw ValueError(QStringLiteral("时间列“%1”第 %2 条记录的值 %3 超出项目快照可保存的范围")
                                     .arg(QString::fromUtf16(epw_io::TIME_FIELDS[k].label))
                                     .arg(qlonglong(*bad + 1))
                                     .arg(qlonglong(column[*bad])));
        }
        const auto n = std::uint64_t(d.n_rows);
        if (!flag_width) flag_width = npy_io::text_width(d.flags);
        const auto width = std::uint64_t(*flag_width);
        // No wider than the longest text the EPW reader takes, which every snapshot reader opens.
        const auto widest = std::uint64_t(epw_io::MAX_CELL_CHARS);
        // A fixed-width text takes 4 bytes a character, and every record is as wide as the
        // longest. For 8760 records the 32 MiB limit allows 33554432 / 35040 = 957 characters, or
        // `widest` if that is less.
        const bool cut = n * 4 * width > snapshot_members::MAX_FIXED_FLAG_BYTES || width > widest;
        const auto fixed_width =
            qsizetype(cut ? std::min(snapshot_members::MAX_FIXED_FLAG_BYTES / (4 * n), widest) : width);
        // Reckoned without the NPY headers: 12 bytes a record for the times, 4 for each flag
        // character and 232 for the data. 8760 records with flags two characters wide come to 8760
        // * 252 = 2207520 bytes.
        std::uint64_t payload =
            n * (4 + 2 * 4) + n * 4 * std::uint64_t(fixed_width) + n * epw_io::N_DATA * sizeof(double);
        if (cut) {
            // Cut flags bring two more members: an 8-byte end position for each record, and the
            // whole texts at 2 bytes a UTF-16 unit.
            payload += n * sizeof(std::int64_t);
            for (const QString& flag : d.flags) payload += 2 * std::uint64_t(flag.size());
        }
        // Decimals that do not cover every cell are left out, member and all, rather than stored
        // with a shape they do not have.
        const bool decimals_kept = !d.source_decimals.empty() && d.source_decimals.size() == n * epw_io::N_DATA;
        if (decimals_kept) payload += n * epw_io::N_DATA;
        if (payload > project_io::MAX_SNAPSHOT_BYTES) snapshot_too_large();

        const auto rows = std::int64_t(n);
        std::vector<MemberPlan> out;
        for (std::size_t k = 0; k < TIMES; ++k) {
            const int size = epw_io::TIME_FIELDS[k].bytes;
            const IntColumn* column = time_column(d, k);
            // The header must equal the one the content starts with, as snapshot adds its length
            // to each changed row's offset. A one-byte type is written "|i1" because byte order
            // has no meaning for it; wider ones are "<i2" and so on.
            out.push_back({std::string(epw_io::TIME_FIELDS[k].name),
                           npy_io::npy_header((size == 1 ? "|i" : "<i") + std::to_string(size), {rows}), Item(k),
                           std::uint64_t(size), [column, size](std::vector<QByteArray>& keep) {
                               keep.push_back(npy_io::npy_ints(*column, size));
                               return std::vector<QByteArrayView>{keep.back()};
                           }});
        }
        // Wraps a maker of a whole member: the bytes it builds go into `keep`, and the view
        // returned points there.
        const auto texts = [&d](auto make) {
            return [&d, make](std::vector<QByteArray>& keep) {
                keep.push_back(make(d));
                return std::vector<QByteArrayView>{keep.back()};
            };
        };
        // The width is part of the header, so a longer or shorter longest flag makes the header
        // differ and the member is deflated whole. A cut member has row_bytes 0, which does the
        // same for any changed flag.
        out.push_back({snapshot_members::FLAGS, npy_io::npy_header("<U" + std::to_string(fixed_width), {rows}), Flags,
                       cut ? 0 : 4 * std::uint64_t(fixed_width),
                       texts([cut, fixed_width](const EPWData& e) {
                           return npy_io::npy_texts(cut ? cut_texts(e.flags, fixed_width) : e.flags);
                       })});
        const bool matrix = d.data.cols() == epw_io::N_DATA;
        QByteArray data_header = npy_io::npy_header("<f8", {rows, epw_io::N_DATA});
        out.push_back({snapshot_members::DATA, data_header, Data, std::uint64_t(epw_io::N_DATA) * sizeof(double),
                       [&d, matrix, data_header](std::vector<QByteArray>&) {
                           // The matrix is viewed in place, without a copy. The header view points
                           // at the lambda's own copy, which lives as long as the plan.
                           return std::vector<QByteArrayView>{
                               data_header,
                               matrix ? bytes_of(d.data.data(), std::size_t(d.data.size()) * sizeof(double)) : QByteArrayView()};
                       }});
        if (cut) {
            // The header stays empty because the content brings its own. With row_bytes 0 no
            // offset is reckoned from it, and any changed flag remakes the member.
            out.push_back({snapshot_members::FLAG_TEXT, {}, Flags, 0, texts([](const EPWData& e) {
                               const QString all = e.flags.join(QString());
                               return npy_io::npy_array(
                                   "<u2", {std::int64_t(all.size())},
                                   QByteArrayView(reinterpret_cast<const char*>(all.utf16()), all.size() * 2));
                           })});
            out.push_back({snapshot_members::FLAG_ENDS, {}, Flags, 0, texts([](const EPWData& e) {
                               IntColumn ends(e.n_rows);
                               std::int64_t end = 0;
                               // Running total of UTF-16 units: texts of 2, 0 and 3 units give the
                               // ends 2, 2 and 5, so a record's text starts where the one before
                               // it ends.
                               for (Eigen::Index r = 0; r < e.n_rows; ++r) ends[r] = end += e.flags[qsizetype(r)].size();
                               return npy_io::npy_ints(ends, 8);
                           })});
        }
        if (decimals_kept) {
            QByteArray header = npy_io::npy_header("|u1", {rows, epw_io::N_DATA});
            out.push_back({snapshot_members::SOURCE_DECIMALS, header, Decimals, epw_io::N_DATA,
                           [&d, header](std::vector<QByteArray>&) {
                               return std::vector<QByteArrayView>{header, bytes_of(d.source_decimals.data(), d.source_decimals.size())};
                           }});
        }
        return out;
    }

    // Works from `pending`, so refresh must have run with its snapshot argument true, or changed
    // flags and decimals would be missed.
    std::vector<zip_writer::Entry> snapshot(const EPWData& d) {
        std::map<std::string, Member> made;
        std::vector<zip_writer::Entry> entries;
        std::uint64_t total = 0;
        for (MemberPlan& plan : plans(d)) {
            std::string name = plan.name + ".npy";
            const auto before = members.find(name);
            const Rows& rows = pending[plan.item];
            // An equal header means the same type, shape and text width, so row offsets in the old
            // content still hold.
            const bool known = before != members.end() && before->second.header == plan.header;
            Member member{plan.header, {}};
            if (known && !rows.any()) {
                member.content = before->second.content;
            } else {
                // Declared before the views and alive until both deflating branches are done, as
                // the views may point into it.
                std::vector<QByteArray> keep;
                const std::vector<QByteArrayView> content = plan.content(keep);
                if (!known || rows.all || plan.row_bytes == 0) {
                    member.content = zip_writer::Deflated::of(content, snapshot_members::DEFLATE_LEVEL);
                } else {
                    // Rows become byte ranges after the header. For the data with a header of 128
                    // bytes, rows [64, 128) are the bytes 128 + 64 * 232 = 14976 up to 128 + 128 *
                    // 232 = 29824.
                    std::vector<zip_writer::ByteRange> changed;
                    const auto at = std::uint64_t(plan.header.size());
                    for (const auto& [first, last] : rows.runs)
                        changed.push_back({at + std::uint64_t(first) * plan.row_bytes, at + std::uint64_t(last) * plan.row_bytes});
                    member.content = before->second.content.updated(content, snapshot_members::DEFLATE_LEVEL, changed);
                }
            }
            total += member.content.size;
            if (total > project_io::MAX_SNAPSHOT_BYTES) snapshot_too_large();
            entries.push_back(zip_writer::deflated_entry(name, member.content));
            made.insert_or_assign(std::move(name), std::move(member));
        }
        // Replaced as a whole, so a member no longer planned is forgotten. Were flag_text kept
        // while the flags fit uncut, it would later pass for current although the pending rows had
        // been cleared.
        members = std::move(made);
        // Cleared only once every member is made. An exception before this point leaves the old
        // members together with their pending rows, so the next attempt still remakes them.
        pending.fill(Rows{});
        return entries;
    }
};

RecordEncoder::RecordEncoder() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
RecordEncoder::~RecordEncoder() = default;

// The lock spans both steps, so another thread's records cannot replace the kept ones between the
// comparison and the hash.
QString RecordEncoder::digest(const EPWData& d, const std::string& location, const std::string& header) {
    const std::lock_guard lock(mutex_);
    state_->refresh(d, location, header, false);
    return state_->current_digest(d);
}

RecordEncoder::Encoded RecordEncoder::encode(const EPWData& d, const std::string& location, const std::string& header) {
    const std::lock_guard lock(mutex_);
    state_->refresh(d, location, header, true);
    Encoded out{state_->current_digest(d), {}};
    out.snapshot = state_->snapshot(d);
    return out;
}

RecordEncoder& RecordEncoder::for_saves() {
    // Built on the first call; C++ makes that initialisation run once even when threads arrive
    // together.
    static RecordEncoder instance;
    return instance;
}

RecordEncoder& RecordEncoder::for_digests() {
    static RecordEncoder instance;
    return instance;
}

}  // namespace tavoline
