#pragma once
// What the project file makes of a dataset's records: their working digest and the members of
// the snapshot "epw_snapshot.npz", deflated. An autosave encodes the same records minute after
// minute, or records a few cells apart, and encoding them whole is most of a save's work: the
// encoder keeps a copy of the records it saw last, tells the rows that differ from it bit for
// bit, and makes again only what those rows reach. The digest goes on from the hash state kept
// at the last checkpoint before the first changed byte; a member's deflated chunks are taken
// as they are unless a changed row lies in them. What it returns equals, byte for byte, what a
// fresh encoder makes of the same records.

#include "core/epw_io.h"
#include "core/zip_writer.h"

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavoline {

namespace snapshot_members {
// The five time columns are named as in epw_io::TIME_FIELDS; then these, in this order:
inline constexpr char FLAGS[] = "flags";
inline constexpr char DATA[] = "data";
// Whole flag texts beside a "flags" member cut to a width that fits (UTF-16, one after the
// other, and where each record's text ends in it).
inline constexpr char FLAG_TEXT[] = "flag_text";
inline constexpr char FLAG_ENDS[] = "flag_ends";
// The decimals each cell's source text carried beyond its field's format (uint8, n x 29).
inline constexpr char SOURCE_DECIMALS[] = "source_decimals";
// The fixed-width member "flags" makes every record as wide as the longest flag text, four
// bytes a character: beyond this size it holds each text cut to the width that fits.
inline constexpr std::uint64_t MAX_FIXED_FLAG_BYTES = 32 * 1024 * 1024;
// The members need only be deflated: the fastest level is a third of the default's time.
inline constexpr int DEFLATE_LEVEL = 1;
}  // namespace snapshot_members

class RecordEncoder {
public:
    struct Encoded {
        QString digest;
        std::vector<zip_writer::Entry> snapshot;  // "<array>.npy", deflated, in order
    };

    RecordEncoder();
    ~RecordEncoder();
    RecordEncoder(const RecordEncoder&) = delete;
    RecordEncoder& operator=(const RecordEncoder&) = delete;

    // Upper-case hexadecimal working digest (project_io::working_sha256); `location` and
    // `header` are the JSON texts that end its layout.
    QString digest(const EPWData& d, const std::string& location, const std::string& header);
    // The digest and the snapshot members of a dataset whose columns agree in length.
    // ValueError (Chinese) for time values beyond the members' integer types and for a
    // snapshot beyond project_io::MAX_SNAPSHOT_BYTES.
    Encoded encode(const EPWData& d, const std::string& location, const std::string& header);

    // The process's encoders: one for the project saves, one for the digests any code asks
    // for, so that a digest of a derived dataset (a filtered view, another file) never costs
    // the next save its kept chunks.
    static RecordEncoder& for_saves();
    static RecordEncoder& for_digests();

private:
    struct State;
    std::mutex mutex_;
    std::unique_ptr<State> state_;
};

}  // namespace tavoline
