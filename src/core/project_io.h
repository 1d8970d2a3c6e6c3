#pragma once
// The project file (.tvl): a ZIP container of the manifest "project.json" and the array
// snapshot "epw_snapshot.npz" of the working data. The writer replaces its target only after
// a complete write; the reader validates every part before it returns anything, migrates old
// manifests in memory and never writes. Also the working-data digest the container stores.

#include "core/epw_io.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace tavoline {

// The content of "project.json". The file holds the container's own records with their keys
// sorted (a manifest migrated in memory has "schema_history" last); the shell's sections
// "state", "change_log" (a list of change records, oldest first) and "analysis_snapshot" are
// kept as the JSON values the shell gave, members in the order it made them, and read back in
// that order.
using ProjectManifest = nlohmann::ordered_json;

struct ProjectLoadResult {
    ProjectManifest manifest;  // migrated
    std::shared_ptr<EPWData> epw;
    QString working_sha256;  // of the rebuilt dataset
    std::int64_t loaded_schema_version = 0;
    bool migrated = false;  // the file held another schema than SCHEMA_VERSION
};

// Unreadable: something is at the recorded path, but no file whose bytes could be compared
// (no regular file, or one the system refuses to read).
enum class SourceState { Match, Changed, Missing, Unreadable, Untracked };

// Why a source was judged without its digest; none when it was hashed, or is missing or
// untracked.
enum class SourceVerdict {
    None,
    SizeDiffers,  // changed: of another size than the recorded one
    TooLarge,     // changed: larger than the EPW reader takes, so no source of any project
    NotRegular,   // unreadable: a folder, FIFO or device
    ReadFailed,   // unreadable: the system refused to open or read it
};

struct SourceStatus {
    SourceState state = SourceState::Untracked;
    SourceVerdict verdict = SourceVerdict::None;
    QString path;                     // the recorded source path; empty for untracked
    std::optional<QString> expected;  // the recorded digest
    // The file's digest; none unless it was hashed. A file of another size than the recorded
    // one, or beyond the reader's size limit, is changed without being read.
    std::optional<QString> actual;
    std::optional<std::int64_t> expected_size;  // the recorded size in bytes; none in older projects
    std::optional<std::int64_t> actual_size;    // the size of the regular file there; else none
    QString reason;  // unreadable: what the system said, in Chinese

    // "match", "changed", "missing", "unreadable" or "untracked".
    QString status() const;
};

namespace project_io {

inline constexpr int SCHEMA_VERSION = 2;
inline constexpr char MANIFEST_NAME[] = "project.json";
inline constexpr char SNAPSHOT_NAME[] = "epw_snapshot.npz";
inline constexpr std::uint64_t MAX_MANIFEST_BYTES = 12'582'912;   // 12 MiB
inline constexpr std::uint64_t MAX_SNAPSHOT_BYTES = 268'435'456;  // 256 MiB
// Containers in a manifest nested deeper than this make the project unreadable.
inline constexpr int MAX_MANIFEST_DEPTH = 512;
// Values (every scalar, array and object) in a manifest beyond this make the project
// unreadable before they are built: a manifest of empty containers costs some 80 bytes of
// memory per 3 bytes of text. A full import-issue list, the largest part a real project
// has, holds about 760,000 values within MAX_MANIFEST_BYTES.
inline constexpr std::size_t MAX_MANIFEST_VALUES = 1'000'000;

// Upper-case hexadecimal SHA-256 of the dataset: each time column as "int64", its shape
// text "(n,)" and its little-endian bytes, then the data as "float64", "(n, 29)" and its
// bytes record by record, then the JSON texts of `location` and `header_raw` (sorted keys,
// ", " and ": ", non-ASCII kept, NaN and Infinity tokens). Saved projects depend on every
// byte of this layout.
QString working_sha256(const EPWData& dataset);

// Upper-case hexadecimal SHA-256 of a file read in 1 MiB chunks; none when the path is empty
// or does not name a regular file. FileError when an existing file cannot be read.
std::optional<QString> sha256_file_upper(const QString& path);

// A source file as a project records it: its digest and its size in bytes.
using SourceDigest = epw_io::FileDigest;
// As sha256_file_upper, with the size of the file hashed, for a file that can be a source EPW:
// none too for a file larger than the EPW reader takes, which is never read.
std::optional<SourceDigest> source_digest(const QString& path);

struct SaveOptions {
    nlohmann::ordered_json state = nlohmann::ordered_json::object();              // ProjectState
    nlohmann::ordered_json change_log = nlohmann::ordered_json::array();          // ChangeLogEntry records
    nlohmann::ordered_json analysis_snapshot = nlohmann::ordered_json::object();  // AnalysisSnapshot
    std::optional<QString> source_path{};    // else the dataset's source_file
    std::optional<QString> source_sha256{};  // else the digest of the source file
    // The size of the file whose digest source_sha256 is, recorded beside it; none when not
    // known. Ignored without source_sha256: the digest taken then brings its own.
    std::optional<std::int64_t> source_size{};
    QString app_version{};
    QString app_build{};
    bool autosave = false;
    QString path_policy = QStringLiteral("full");  // "full" or "filename"
};

struct SaveResult {
    QString path;  // the file written, with its ".tvl" suffix
    ProjectManifest manifest;
    QString notice;  // empty unless the replaced file's owner or group could not be kept
};

// Writes the project to `path` (its last suffix becomes ".tvl") through a hidden temporary
// file beside it, which replaces the target in one rename. ValueError or FileError with a Chinese message;
// the target is then untouched and no temporary file is left. A project that the reader
// would refuse (time values beyond the snapshot's integer types, a manifest or snapshot
// beyond the size limits, sections of the wrong kind or nested too deeply) is refused.
SaveResult save(const QString& path, const EPWData* epw, const SaveOptions& options = {});

// Reads and validates a project; every refusal is a ValueError with one of the reader's
// Chinese messages. Writes nothing.
ProjectLoadResult load(const QString& path);

// The manifest alone, migrated, without the snapshot: what a project holds, told before it is
// loaded. ValueError as load.
ProjectManifest read_manifest(const QString& path);

// The recorded source EPW compared with the file on disk. Only a regular file that the EPW
// reader could take, and of the recorded size where the project records one, is read; any
// other is judged at once. Never throws for the file: what cannot be read is unreadable.
// Reads a file of up to epw_io::MAX_FILE_BYTES: a caller on the GUI thread runs it elsewhere.
SourceStatus source_status(const ProjectManifest& manifest);

}  // namespace project_io
}  // namespace tavoline
