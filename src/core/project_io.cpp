#include "core/project_io.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/json_text.h"
#include "core/npy_io.h"
#include "core/provenance.h"
#include "core/record_encoder.h"
#include "core/zip_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tavoline {
namespace {

// The manifest as read and as written: the shell's sections keep the order they were given in.
using json = nlohmann::ordered_json;

constexpr char PROJECT_FORMAT[] = "Tavoline Project";
constexpr std::array<const char*, 7> SNAPSHOT_MEMBERS{"year", "month", "day", "hour",
                                                      "minute", "flags", "data"};
constexpr std::array<const char*, 5> TIME_MEMBERS{"year", "month", "day", "hour", "minute"};
// No dataset has more records than the EPW reader takes, and the data member is the largest:
// a member beyond that is refused before it is converted to 8-byte values, whatever its
// stored width.
constexpr std::int64_t MAX_SNAPSHOT_ELEMENTS = std::int64_t(epw_io::MAX_RECORDS) * epw_io::N_DATA;
// Beyond snapshot_members::MAX_FIXED_FLAG_BYTES the member "flags" holds each text cut to the
// width that fits, which older readers still open, and the whole texts follow in "flag_text"
// and "flag_ends". Source decimals are absent when no cell carried more than its field's
// format, and in projects written before they were kept: without them a file written from a
// reopened project rounds what the source held.
using snapshot_members::FLAG_ENDS;
using snapshot_members::FLAG_TEXT;
using snapshot_members::SOURCE_DECIMALS;

std::string utf8(const QString& text) { return text.toStdString(); }

// ---------------------------------------------------------------------------------------
// The dataset's records as JSON, and back through tolerant typed readers: a manifest comes
// from outside, so a value of the wrong kind becomes the field's empty value.

json location_json(const std::optional<Location>& location) {
    if (!location) return json::object();
    const Location& l = *location;
    return {{"city", utf8(l.city)},       {"state", utf8(l.state)},
            {"country", utf8(l.country)}, {"source", utf8(l.source)},
            {"wmo", utf8(l.wmo)},         {"latitude", l.latitude},
            {"longitude", l.longitude},   {"timezone", l.timezone},
            {"elevation", l.elevation}};
}

json header_json(const HeaderRaw& header) {
    json out = json::object();
    for (const HeaderKey& key : HEADER_KEYS)
        if (const auto& line = header.*key.line) out[std::string(key.name)] = utf8(*line);
    return out;
}

json import_issues_json(const ImportIssues& issues) {
    json out = json::array();
    for (const ImportIssue& issue : issues) {
        const ImportIssues::Texts texts = issues.texts(issue);
        out.push_back({{"record", issue.record},
                       {"line", issue.line()},
                       {"field", utf8(texts.field)},
                       {"reason", utf8(texts.reason)},
                       {"handling", utf8(texts.handling)}});
    }
    return out;
}

const json* member(const json& record, std::string_view key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// UTF-8 to text keeping a leading byte-order mark, which header line 1 may hold verbatim.
QString from_utf8(const std::string& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// A text of the record: a string as it is, a number as its JSON text, anything else empty.
QString text_of(const json* value) {
    if (!value) return {};
    if (value->is_string()) return from_utf8(value->get_ref<const std::string&>());
    if (value->is_number()) return QString::fromStdString(json_text::dump(*value));
    return {};
}

json weather_code_texts_json(const EPWData& d) {
    json out = json::object();
    for (const auto& [record, text] : epw_io::unusual_weather_code_texts(d)) out[std::to_string(record)] = utf8(text);
    return out;
}

// The texts by record index; an index that is no record of the dataset is passed over.
QStringList weather_code_texts_from_json(const json* raw, std::int64_t n) {
    QStringList texts;
    if (!raw || !raw->is_object() || raw->empty()) return texts;
    texts.resize(qsizetype(n));
    for (const auto& [key, value] : raw->items()) {
        std::int64_t record = -1;
        const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), record);
        if (ec == std::errc() && end == key.data() + key.size() && record >= 0 && record < n)
            texts[qsizetype(record)] = text_of(&value);
    }
    return texts;
}

// A number of the record: a number, or a text holding one; NaN otherwise.
double number_of(const json* value) {
    if (value && value->is_number()) return value->get<double>();
    if (value && value->is_string()) {
        const std::string text = text_of(value).trimmed().toStdString();
        double x = 0.0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
        if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size()) return x;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::int64_t integer_of(const json* value) {
    if (value && value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    const double x = number_of(value);
    return std::isfinite(x) && std::abs(x) < 0x1p63 ? std::int64_t(x) : 0;
}

std::optional<Location> location_from_json(const json* raw) {
    if (!raw || !raw->is_object() || raw->empty()) return std::nullopt;
    Location l;
    l.city = text_of(member(*raw, "city"));
    l.state = text_of(member(*raw, "state"));
    l.country = text_of(member(*raw, "country"));
    l.source = text_of(member(*raw, "source"));
    l.wmo = text_of(member(*raw, "wmo"));
    l.latitude = number_of(member(*raw, "latitude"));
    l.longitude = number_of(member(*raw, "longitude"));
    l.timezone = number_of(member(*raw, "timezone"));
    l.elevation = number_of(member(*raw, "elevation"));
    return l;
}

HeaderRaw header_from_json(const json* raw) {
    HeaderRaw header;
    if (!raw) return header;
    for (const HeaderKey& key : HEADER_KEYS) {
        const json* line = member(*raw, key.name);
        if (line && line->is_string()) header.*key.line = text_of(line);
    }
    return header;
}

// The line of an issue follows from its record. A record outside the `n` records of the data
// names none (0), as a record that is no number does: whatever the manifest holds, what is
// derived from the record stays in range.
ImportIssues import_issues_from_json(const json* raw, std::int64_t n) {
    ImportIssues issues;
    if (!raw || !raw->is_array()) return issues;
    for (const json& item : *raw) {
        if (!item.is_object()) continue;
        const std::int64_t record = integer_of(member(item, "record"));
        issues.add(record >= 1 && record <= n ? record : 0,
                   {text_of(member(item, "field")), text_of(member(item, "reason")), text_of(member(item, "handling"))});
    }
    return issues;
}

// The least room the issues take in the manifest: every text unit is at least one byte of
// UTF-8, and the keys and indentation of one record take more than 100.
std::uint64_t import_issues_size_bound(const ImportIssues& issues) {
    std::uint64_t bytes = 0;
    for (const ImportIssue& issue : issues) {
        const ImportIssues::Texts texts = issues.texts(issue);
        bytes += 100 + std::uint64_t(texts.field.size() + texts.reason.size() + texts.handling.size());
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------
// The working digest

constexpr json_text::WriteOptions SPACED{.layout = json_text::Layout::Spaced, .non_finite = json_text::NonFinite::Tokens};

std::string spaced(const json& value) { return json_text::dump(value, SPACED); }

// The digest over `location` and `header` as given, which a read manifest may hold otherwise
// than the dataset's typed fields give them.
QString working_digest(const EPWData& d, const json& location, const json& header) {
    return RecordEncoder::for_digests().digest(d, spaced(location), spaced(header));
}

// ---------------------------------------------------------------------------------------
// Saving

[[noreturn]] void too_large(const char* name) {
    throw ValueError(QStringLiteral("项目内容异常过大：%1").arg(QString::fromLatin1(name)));
}

// The target with its last suffix made ".tvl": a -> a.tvl, a.b.txt -> a.b.tvl, A.TVL stays.
QString project_target(const QString& path) {
    if (path.isEmpty()) throw ValueError(QStringLiteral("未指定项目文件路径"));
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = dot > 0 && dot < name.size() - 1 ? name.mid(dot) : QString();
    if (suffix.compare(u".tvl", Qt::CaseInsensitive) == 0) return path;
    return path.left(path.size() - suffix.size()) + QStringLiteral(".tvl");
}

void check_consistent(const EPWData& d) {
    const Eigen::Index n = d.n_rows;
    const bool ok = d.year.size() == n && d.month.size() == n && d.day.size() == n &&
                    d.hour.size() == n && d.minute.size() == n && d.flags.size() == n &&
                    d.data.rows() == n && (d.data.cols() == epw_io::N_DATA || n == 0);
    if (!ok) throw ValueError(QStringLiteral("EPW 工作数据的各列长度不一致，无法保存"));
}

// Containers nested in the value, counted as the reader counts them; without recursion.
// How deep containers nest and how many values there are, counted as the reader counts.
struct Shape {
    int depth = 0;
    std::size_t values = 0;
};

Shape shape_of(const json& value) {
    Shape shape;
    std::vector<std::pair<const json*, int>> stack{{&value, 1}};
    while (!stack.empty()) {
        const auto [v, depth] = stack.back();
        stack.pop_back();
        ++shape.values;
        if (!v->is_structured()) continue;
        shape.depth = std::max(shape.depth, depth);
        for (const json& child : *v) stack.emplace_back(&child, depth + 1);
    }
    return shape;
}

// A section of the shell: null counts as empty, any other kind than the reader accepts is
// refused with the reader's message.
json section(const json& value, bool list, const char16_t* label) {
    if (value.is_null()) return list ? json::array() : json::object();
    if (list && !value.is_array()) throw TypeError(QStringLiteral("项目清单中的变更记录结构无效"));
    if (!list && !value.is_object())
        throw TypeError(QStringLiteral("项目清单中的%1结构无效").arg(QString::fromUtf16(label)));
    return value;
}

// Replaces the target through the writer's own hidden temporary file, unique to this write:
// nothing of the save shows beside the project, two windows saving the same project never
// share one, and a file of the user's named like a temporary is never touched. No temporary
// file is left whether this succeeds or fails.
QString write_replacing(const QString& target, const QByteArray& bytes) {
    try {
        return file_io::write_file(target, bytes);
    } catch (const file_io::WriteError& e) {
        const QString wording = e.stage() == file_io::Stage::Replace
                                    ? QStringLiteral("无法替换项目文件：%1（%2）")
                                    : QStringLiteral("无法写入项目文件：%1（%2）");
        throw FileError(wording.arg(target, e.reason()));
    }
}

// ---------------------------------------------------------------------------------------
// Loading

[[noreturn]] void refuse(const QString& message) { throw ValueError(message); }

[[noreturn]] void unreadable(const QString& reason) {
    refuse(QStringLiteral("无法读取 .tvl 项目：%1").arg(reason));
}

[[noreturn]] void damaged_snapshot(const QString& reason) {
    refuse(QStringLiteral("项目中的 EPW 工作快照已损坏：%1").arg(reason));
}

// Runs one step of reading the container; any refusal on the way makes the project
// unreadable, with that refusal as the reason.
template <class Step>
auto readable(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const TavolineError& e) {
        unreadable(e.message());
    }
}

QByteArray required_member(npy_io::ZipReader& archive, const char* name, std::uint64_t limit) {
    npy_io::ZipReader::Member m = readable([&] { return archive.read(name, limit); });
    if (m.status == npy_io::ZipReader::Status::Missing)
        refuse(QStringLiteral("项目缺少必要内容：%1").arg(QString::fromLatin1(name)));
    if (m.status == npy_io::ZipReader::Status::TooLarge)
        refuse(QStringLiteral("项目内容异常过大：%1").arg(QString::fromLatin1(name)));
    return std::move(m.data);
}

// A version as a whole number: an integer, a real cut toward zero, or a text of
// (Unicode) decimal digits with blanks and a sign around it. Booleans and everything else:
// none. Values far out of range saturate, which still reads as too new or invalid.
std::optional<std::int64_t> whole_number(const json& value) {
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    if (value.is_number_unsigned()) return std::int64_t(std::min<std::uint64_t>(value.get<std::uint64_t>(), big));
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double x = value.get<double>();
        if (!std::isfinite(x)) return std::nullopt;
        return std::abs(x) >= 0x1p63 ? (x > 0 ? big : -big) : std::int64_t(x);
    }
    if (!value.is_string()) return std::nullopt;
    const QString text = text_of(&value).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return std::nullopt;
    std::int64_t result = 0;
    for (; i < text.size(); ++i) {
        if (!text[i].isDigit()) return std::nullopt;
        const int digit = text[i].digitValue();
        result = result > (big - digit) / 10 ? big : result * 10 + digit;
    }
    return negative ? -result : result;
}

// The manifest migrated in memory to SCHEMA_VERSION, and the version found in the file.
std::pair<json, std::int64_t> migrate_manifest(json copy) {
    if (!copy.is_object()) refuse(QStringLiteral("项目清单结构无效：project.json 必须为对象"));
    const json* raw_version = member(copy, "schema_version");
    const std::optional<std::int64_t> found = raw_version ? whole_number(*raw_version) : std::int64_t(0);
    if (!found || *found < 1) refuse(QStringLiteral("项目结构版本缺失或无效"));
    if (*found > project_io::SCHEMA_VERSION)
        refuse(QStringLiteral("项目由更高版本 Tavoline 创建，请升级软件后打开"));

    json* raw_history = copy.contains("schema_history") ? &copy["schema_history"] : nullptr;
    json history = raw_history && raw_history->is_array() ? std::move(*raw_history) : json::array();
    std::int64_t version = *found;
    for (; version < project_io::SCHEMA_VERSION; ++version) {
        if (version == 1) {
            // The container's own records, sorted as the file keeps them.
            if (!copy.contains("privacy"))
                copy["privacy"] = json(nlohmann::json{{"source_path_policy", "full"},
                                                      {"stores_full_source_path", true},
                                                      {"note", "由v1项目迁移；保留原有完整源路径行为"}});
            history.push_back(
                json(nlohmann::json{{"from", 1}, {"to", 2}, {"migration_id", "TVL_V1_TO_V2_PATH_PRIVACY_AND_PROVENANCE"}}));
        }
    }
    copy["schema_version"] = version;
    copy["schema_history"] = std::move(history);
    return {std::move(copy), *found};
}

bool is_numeric(const npy_io::NpyHeader& h) {
    return h.kind == npy_io::Kind::Int || h.kind == npy_io::Kind::UInt || h.kind == npy_io::Kind::Float;
}

bool is_column_of(const npy_io::NpyHeader& h, std::int64_t n) { return h.shape.size() == 1 && h.shape[0] == n; }

// The snapshot's members judged by their headers for kind and shape as one dataset; the
// number of records.
std::int64_t snapshot_records(const std::map<std::string, npy_io::NpyHeader>& headers) {
    for (const char* name : SNAPSHOT_MEMBERS)
        if (!headers.contains(name)) damaged_snapshot(QStringLiteral("项目的 EPW 快照字段不完整"));
    for (const char* name : TIME_MEMBERS)
        if (!is_numeric(headers.at(name)))
            damaged_snapshot(QStringLiteral("数组 %1 无法转换为整数").arg(QString::fromLatin1(name)));
    const npy_io::Kind flags_kind = headers.at("flags").kind;
    if (flags_kind != npy_io::Kind::Unicode && flags_kind != npy_io::Kind::Bytes)
        damaged_snapshot(QStringLiteral("数组 flags 不是文本"));
    if (!is_numeric(headers.at("data"))) damaged_snapshot(QStringLiteral("数组 data 不是数值"));

    const npy_io::NpyHeader& year = headers.at("year");
    if (year.shape.size() != 1) refuse(QStringLiteral("项目中的 EPW 工作快照尺寸不正确"));
    const std::int64_t n = year.shape[0];
    if (headers.at("data").shape != std::vector<std::int64_t>{n, epw_io::N_DATA})
        refuse(QStringLiteral("项目中的 EPW 工作快照尺寸不正确"));
    for (const char* name : {"month", "day", "hour", "minute", "flags"})
        if (!is_column_of(headers.at(name), n)) refuse(QStringLiteral("项目中的逐时索引长度不一致"));
    return n;
}

// The whole flag texts where the snapshot holds them beside the cut ones; none otherwise.
std::optional<QStringList> whole_flags(npy_io::NpzReader& npz, Eigen::Index n) {
    const std::optional<npy_io::NpyHeader> text = npz.header(FLAG_TEXT, std::int64_t(project_io::MAX_SNAPSHOT_BYTES));
    const std::optional<npy_io::NpyHeader> ends = npz.header(FLAG_ENDS);
    if (!text && !ends) return std::nullopt;
    if (!text || !ends || !is_numeric(*ends) || !is_column_of(*ends, n))
        damaged_snapshot(QStringLiteral("数组 flag_text 与 flag_ends 不相符"));
    const QString all = npz.utf16_text(FLAG_TEXT);
    const std::optional<IntColumn> at = npz.int64_values(FLAG_ENDS);
    QStringList flags;
    flags.reserve(qsizetype(n));
    std::int64_t begin = 0;
    for (Eigen::Index r = 0; r < n; ++r) {
        const std::int64_t end = at ? (*at)[r] : -1;
        if (end < begin || end > all.size()) damaged_snapshot(QStringLiteral("数组 flag_text 与 flag_ends 不相符"));
        const QStringView flag = QStringView(all).mid(qsizetype(begin), qsizetype(end - begin));
        // Equal neighbours share one text, as they do when read from the fixed-width member.
        flags.push_back(!flags.isEmpty() && flags.back() == flag ? flags.back() : flag.toString());
        begin = end;
    }
    if (begin != all.size()) damaged_snapshot(QStringLiteral("数组 flag_text 与 flag_ends 不相符"));
    return flags;
}

// The source decimals where the snapshot holds them; empty otherwise.
std::vector<std::uint8_t> source_decimals(npy_io::NpzReader& npz, Eigen::Index n) {
    const std::optional<npy_io::NpyHeader> header = npz.header(SOURCE_DECIMALS);
    if (!header) return {};
    if (header->kind != npy_io::Kind::UInt || header->itemsize != 1 ||
        header->shape != std::vector<std::int64_t>{std::int64_t(n), epw_io::N_DATA})
        damaged_snapshot(QStringLiteral("数组 source_decimals 与数据不相符"));
    std::vector<std::uint8_t> decimals = npz.bytes(SOURCE_DECIMALS);
    if (std::any_of(decimals.begin(), decimals.end(), [](std::uint8_t d) { return d > epw_io::MAX_SOURCE_DECIMALS; }))
        damaged_snapshot(QStringLiteral("数组 source_decimals 含有超出范围的小数位数"));
    return decimals;
}

// The snapshot read into the dataset's columns. Nothing is converted before every member's
// header agrees; then each member goes from its stored bytes, as they are decompressed,
// straight into its column, so that beside the dataset no member is held whole.
void read_snapshot(QByteArray snapshot, EPWData& epw) {
    constexpr std::array<IntColumn EPWData::*, TIME_MEMBERS.size()> time_columns{
        &EPWData::year, &EPWData::month, &EPWData::day, &EPWData::hour, &EPWData::minute};
    try {
        npy_io::NpzReader npz(std::move(snapshot), project_io::MAX_SNAPSHOT_BYTES, MAX_SNAPSHOT_ELEMENTS);
        std::map<std::string, npy_io::NpyHeader> headers;
        for (const char* name : SNAPSHOT_MEMBERS)
            if (std::optional<npy_io::NpyHeader> header = npz.header(name)) headers.emplace(name, std::move(*header));
        epw.n_rows = Eigen::Index(snapshot_records(headers));
        for (std::size_t k = 0; k < TIME_MEMBERS.size(); ++k) {
            std::optional<IntColumn> column = npz.int64_values(TIME_MEMBERS[k]);
            if (!column)
                damaged_snapshot(QStringLiteral("数组 %1 无法转换为整数").arg(QString::fromLatin1(TIME_MEMBERS[k])));
            epw.*time_columns[k] = std::move(*column);
        }
        if (std::optional<QStringList> whole = whole_flags(npz, epw.n_rows)) {
            epw.flags = std::move(*whole);
        } else {
            epw.flags = npz.texts("flags");
        }
        epw.data = npz.matrix("data");
        epw.source_decimals = source_decimals(npz, epw.n_rows);
    } catch (const npy_io::FormatError& e) {
        damaged_snapshot(e.message());
    }
}

}  // namespace

QString SourceStatus::status() const {
    switch (state) {
    case SourceState::Match: return QStringLiteral("match");
    case SourceState::Changed: return QStringLiteral("changed");
    case SourceState::Missing: return QStringLiteral("missing");
    case SourceState::Unreadable: return QStringLiteral("unreadable");
    case SourceState::Untracked: break;
    }
    return QStringLiteral("untracked");
}

namespace project_io {

QString working_sha256(const EPWData& dataset) {
    return working_digest(dataset, location_json(dataset.location), header_json(dataset.header_raw));
}

std::optional<QString> sha256_file_upper(const QString& path) {
    const QString digest = provenance::sha256_file_lower(path);
    if (digest.isEmpty()) return std::nullopt;
    return digest.toUpper();
}

std::optional<SourceDigest> source_digest(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    try {
        file_io::RegularFile file(path);
        if (file.size() > epw_io::MAX_FILE_BYTES) return std::nullopt;
        return SourceDigest{provenance::sha256_lower(file).toUpper(), file.size()};
    } catch (const file_io::ReadError& e) {
        if (e.refusal() == file_io::ReadRefusal::Missing || e.refusal() == file_io::ReadRefusal::NotRegular)
            return std::nullopt;
        throw FileError(QStringLiteral("无法读取文件：%1（%2）").arg(path, e.message()));
    }
}

SaveResult save(const QString& path, const EPWData* epw, const SaveOptions& options) {
    if (!epw) throw ValueError(QStringLiteral("没有可保存的 EPW 工作数据"));
    const QString target = project_target(path);
    check_consistent(*epw);

    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) throw FileError(QStringLiteral("无法创建项目文件夹：%1").arg(folder));

    const QString source =
        options.source_path && !options.source_path->isEmpty() ? *options.source_path : epw->source_file;
    const QString policy =
        options.path_policy.isEmpty() ? QStringLiteral("full") : options.path_policy.toLower();
    if (policy != u"full" && policy != u"filename")
        throw ValueError(QStringLiteral("未知项目路径隐私策略：%1").arg(policy));
    const bool full = policy == u"full";
    const QString stored_path = full ? source : QString();
    // The digest is of the actual source file under either policy; its size lets a later
    // load tell another file without reading it.
    const std::optional<SourceDigest> digest =
        options.source_sha256 && !options.source_sha256->isEmpty()
            ? std::optional(SourceDigest{*options.source_sha256, options.source_size.value_or(-1)})
            : source_digest(source);

    // The manifest is refused before it is built when its issue list alone is too large.
    if (import_issues_size_bound(epw->import_issues) > MAX_MANIFEST_BYTES) too_large(MANIFEST_NAME);
    const RecordEncoder::Encoded encoded =
        RecordEncoder::for_saves().encode(*epw, spaced(location_json(epw->location)), spaced(header_json(epw->header_raw)));
    // The container's own records keep their keys sorted, as the file always held them; the
    // shell's sections are then put in their places as given, in the order they were made.
    const nlohmann::json own = {
        {"format", PROJECT_FORMAT},
        {"schema_version", SCHEMA_VERSION},
        {"application", {{"version", utf8(options.app_version)}, {"build", utf8(options.app_build)}}},
        {"autosave", options.autosave},
        {"privacy", {{"source_path_policy", utf8(policy)}, {"stores_full_source_path", full}}},
        {"source_epw",
         {{"path", utf8(stored_path)},
          {"sha256", digest ? nlohmann::json(utf8(digest->sha256)) : nlohmann::json()},
          {"filename", source.isEmpty() ? std::string() : utf8(QFileInfo(source).fileName())}}},
        {"working_data",
         {{"sha256", utf8(encoded.digest)},
          {"rows", std::int64_t(epw->n_rows)},
          {"coverage", utf8(epw->coverage_label())},
          {"snapshot", SNAPSHOT_NAME}}},
        {"epw_metadata",
         {{"location", location_json(epw->location)},
          {"header_raw", header_json(epw->header_raw)},
          {"source_file", utf8(stored_path)},
          {"text_encoding", utf8(text_encoding::name(epw->encoding))},
          {"weather_code_texts", weather_code_texts_json(*epw)},
          {"import_issues", import_issues_json(epw->import_issues)}}},
        {"state", nullptr},
        {"change_log", nullptr},
        {"analysis_snapshot", nullptr},
    };
    json manifest = own;
    manifest["state"] = section(options.state, false, u"界面状态");
    manifest["change_log"] = section(options.change_log, true, u"");
    manifest["analysis_snapshot"] = section(options.analysis_snapshot, false, u"分析摘要");
    // Recorded only when known, as the manifests before it held no size.
    if (digest && digest->size >= 0) manifest["source_epw"]["size_bytes"] = digest->size;
    const Shape shape = shape_of(manifest);
    if (shape.depth > MAX_MANIFEST_DEPTH)
        throw ValueError(QStringLiteral("项目状态嵌套层数超过上限 %1 层").arg(MAX_MANIFEST_DEPTH));
    if (shape.values > MAX_MANIFEST_VALUES) too_large(MANIFEST_NAME);
    const std::string text = json_text::dump(manifest, {.layout = json_text::Layout::Indented,
                                                        .indent = 2,
                                                        .keys = json_text::KeyOrder::Insertion,
                                                        .non_finite = json_text::NonFinite::Tokens});
    if (text.size() > MAX_MANIFEST_BYTES) too_large(MANIFEST_NAME);

    std::vector<zip_writer::Piece> snapshot = zip_writer::archive(encoded.snapshot);
    if (zip_writer::size_of(snapshot) > MAX_SNAPSHOT_BYTES) too_large(SNAPSHOT_NAME);
    // The snapshot's members are deflated already; deflating them again would gain nothing.
    const QByteArray container = zip_writer::joined(zip_writer::archive(
        {zip_writer::deflated_entry(MANIFEST_NAME, zip_writer::Deflated::of({QByteArrayView(text.data(), qsizetype(text.size()))},
                                                                            npy_io::DEFAULT_DEFLATE_LEVEL)),
         zip_writer::stored_entry(SNAPSHOT_NAME, std::move(snapshot))}));
    QString notice = write_replacing(target, container);
    return {target, std::move(manifest), std::move(notice)};
}

namespace {

npy_io::ZipReader open_archive(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) unreadable(QStringLiteral("文件不存在"));
    if (!info.isFile()) unreadable(QStringLiteral("不是普通文件"));
    return readable([&] { return npy_io::ZipReader::open_file(path); });
}

json parsed_manifest(npy_io::ZipReader& archive) {
    const QByteArray text = required_member(archive, MANIFEST_NAME, MAX_MANIFEST_BYTES);
    return readable([&] {
        return json_text::parse_ordered(std::string_view(text.constData(), std::size_t(text.size())),
                                        MAX_MANIFEST_DEPTH, MAX_MANIFEST_VALUES);
    });
}

void require_project(const json& manifest) {
    if (!manifest.is_object()) refuse(QStringLiteral("项目清单结构无效：project.json 必须为对象"));
    const json* format = member(manifest, "format");
    if (!format || !format->is_string() || format->get_ref<const std::string&>() != PROJECT_FORMAT)
        refuse(QStringLiteral("不是有效的 Tavoline 项目文件"));
}

}  // namespace

ProjectManifest read_manifest(const QString& path) {
    npy_io::ZipReader archive = open_archive(path);
    json manifest = parsed_manifest(archive);
    require_project(manifest);
    return migrate_manifest(std::move(manifest)).first;
}

ProjectLoadResult load(const QString& path) {
    npy_io::ZipReader archive = open_archive(path);
    json manifest = parsed_manifest(archive);
    QByteArray snapshot = required_member(archive, SNAPSHOT_NAME, MAX_SNAPSHOT_BYTES);

    require_project(manifest);

    auto [migrated, found_version] = migrate_manifest(std::move(manifest));

    const std::pair<const char*, const char16_t*> sections[] = {{"source_epw", u"源 EPW 信息"},
                                                                 {"working_data", u"工作数据"},
                                                                 {"epw_metadata", u"EPW 元数据"},
                                                                 {"state", u"界面状态"},
                                                                 {"analysis_snapshot", u"分析摘要"}};
    for (const auto& [key, label] : sections) {
        const json* value = member(migrated, key);
        if (value && !value->is_object())
            refuse(QStringLiteral("项目清单中的%1结构无效").arg(QString::fromUtf16(label)));
    }
    if (const json* log = member(migrated, "change_log"); log && !log->is_array())
        refuse(QStringLiteral("项目清单中的变更记录结构无效"));

    auto epw = std::make_shared<EPWData>();
    read_snapshot(std::move(snapshot), *epw);
    const std::int64_t n = epw->n_rows;

    const json* metadata = member(migrated, "epw_metadata");
    const json* raw_location = metadata ? member(*metadata, "location") : nullptr;
    const json* raw_header = metadata ? member(*metadata, "header_raw") : nullptr;
    if (raw_location && !raw_location->is_object()) refuse(QStringLiteral("项目清单中的站点信息结构无效"));
    if (raw_header && !raw_header->is_object()) refuse(QStringLiteral("项目清单中的 EPW 表头结构无效"));

    epw->location = location_from_json(raw_location);
    epw->header_raw = header_from_json(raw_header);
    const json* source_epw = member(migrated, "source_epw");
    epw->source_file = source_epw ? text_of(member(*source_epw, "path")) : QString();
    epw->import_issues = import_issues_from_json(metadata ? member(*metadata, "import_issues") : nullptr, n);
    // A project without the entry, or with one this version does not know, holds UTF-8.
    const QString encoding = metadata ? text_of(member(*metadata, "text_encoding")) : QString();
    epw->encoding = text_encoding::from_name(encoding).value_or(text_encoding::Encoding::Utf8);
    epw->weather_code_texts = weather_code_texts_from_json(metadata ? member(*metadata, "weather_code_texts") : nullptr, n);
    epw->year0 = n > 0 ? std::optional<std::int64_t>(epw->year[0]) : std::nullopt;
    epw->leap = epw->holds_leap_year();

    // The stored digest covers the location and header exactly as the file holds them; the
    // typed fields above may read a foreign value differently (an integer latitude, a number
    // as the WMO code), and then the raw records are hashed once more.
    const QString digest = working_sha256(*epw);
    const json* working = member(migrated, "working_data");
    const json* stored = working ? member(*working, "sha256") : nullptr;
    const bool check = stored && !stored->is_null() &&
                       !(stored->is_string() && stored->get_ref<const std::string&>().empty());
    if (check) {
        const json empty = json::object();
        const json& location = raw_location ? *raw_location : empty;
        const json& header = raw_header ? *raw_header : empty;
        const auto text = [](const json& v) {
            return json_text::dump(v, {.non_finite = json_text::NonFinite::Tokens});
        };
        const bool typed_equals_raw = text(location) == text(location_json(epw->location)) &&
                                      text(header) == text(header_json(epw->header_raw));
        const QString verified = typed_equals_raw ? digest : working_digest(*epw, location, header);
        if (!stored->is_string() || text_of(stored) != verified)
            refuse(QStringLiteral("项目工作数据校验失败，文件可能已损坏"));
    }

    ProjectLoadResult result;
    result.working_sha256 = digest;
    result.manifest = std::move(migrated);
    result.epw = std::move(epw);
    result.loaded_schema_version = found_version;
    result.migrated = found_version != SCHEMA_VERSION;
    return result;
}

SourceStatus source_status(const ProjectManifest& manifest) {
    SourceStatus status;
    const json* source = member(manifest, "source_epw");
    status.path = source ? text_of(member(*source, "path")) : QString();
    if (const json* expected = source ? member(*source, "sha256") : nullptr; expected && !expected->is_null())
        status.expected = expected->is_string() ? text_of(expected) : QString::fromStdString(json_text::dump(*expected));
    if (const json* size = source ? member(*source, "size_bytes") : nullptr; size && size->is_number_integer())
        if (const std::optional<std::int64_t> bytes = whole_number(*size); bytes && *bytes >= 0)
            status.expected_size = bytes;
    if (status.path.isEmpty()) {
        status.state = SourceState::Untracked;
        return status;
    }
    const auto judged = [&status](SourceState state, SourceVerdict verdict) {
        status.state = state;
        status.verdict = verdict;
        return status;
    };
    try {
        // Judged on the open file, so that what the path names cannot change between the
        // look and the read.
        file_io::RegularFile file(status.path);
        status.actual_size = file.size();
        // No EPW is larger than the reader takes, and another size is another file: known at
        // once however large the file the path now names.
        if (file.size() > epw_io::MAX_FILE_BYTES) return judged(SourceState::Changed, SourceVerdict::TooLarge);
        if (status.expected_size && *status.expected_size != file.size())
            return judged(SourceState::Changed, SourceVerdict::SizeDiffers);
        status.actual = provenance::sha256_lower(file).toUpper();
    } catch (const file_io::ReadError& e) {
        status.actual_size.reset();
        switch (e.refusal()) {
        case file_io::ReadRefusal::Missing: return judged(SourceState::Missing, SourceVerdict::None);
        case file_io::ReadRefusal::NotRegular: return judged(SourceState::Unreadable, SourceVerdict::NotRegular);
        case file_io::ReadRefusal::TooLarge:
        case file_io::ReadRefusal::Failed: break;
        }
        status.reason = e.message();
        return judged(SourceState::Unreadable, SourceVerdict::ReadFailed);
    }
    const bool differs = status.expected && !status.expected->isEmpty() && *status.expected != *status.actual;
    return judged(differs ? SourceState::Changed : SourceState::Match, SourceVerdict::None);
}

}  // namespace project_io
}  // namespace tavoline
