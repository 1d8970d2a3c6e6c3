/*
 * Checks weather records for missing, impossible and doubtful values, and gives the result as a
 * mask for one analysis module or as a sorted report on the whole dataset. FieldChecks reads the
 * columns, build_mask joins its flags with the time sequence and the shortwave screening, and
 * inspect reuses one set of these inputs for each summarised module. RowList collects and sorts
 * the report rows and hands them to QualityRows. Cells repaired on import stay compact records in
 * RepairRows, from which QualityRows makes a row when it is read. The dataset itself is not
 * changed.
 */
#include "core/data_quality.h"

#include "core/errors.h"
#include "core/field_masks.h"
#include "core/not_a_number.h"
#include "core/record_blocks.h"
#include "core/text_format.h"

#include <QHash>
#include <QLatin1StringView>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <numeric>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {
namespace {

using epw_io::N_DATA;

// The result is a view: it is good for as long as the characters behind `text` are, and the
// tables' literals last for the whole run.
QLatin1StringView latin1(std::string_view text) { return {text.data(), qsizetype(text.size())}; }

// The comparison is exact and case-sensitive, so module keys are lowered before they come here.
bool same_name(QAnyStringView name, std::string_view identifier) {
    return QAnyStringView::compare(name, latin1(identifier)) == 0;
}

// Makes a new string on every call. Two calls for one label give equal texts with different
// buffers, which is why code that compares texts by identity keeps one result and shares it.
QString from_u16(std::u16string_view text) { return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size())); }

// One analysis module and the fields it cannot do without. Slots of `fields` from field_count on
// are empty views and must not be read as names.
struct ModuleSpec {
    std::string_view key;
    std::array<std::string_view, 7> fields;
    int field_count;
    std::u16string_view label;  // empty: shown by its key
    bool screens_shortwave;
};

// Rows must stand in the order of ANALYSIS_MODULE_KEYS. The timeseries row has no fields of its
// own: resolve_module puts the caller's field there. A module with more than seven fields needs a
// larger array in ModuleSpec.
constexpr std::array<ModuleSpec, 10> MODULES{{
    {"psychrometric", {"drybulb", "rh", "pressure"}, 3, u"焓湿图", false},
    {"windrose", {"wind_dir", "wind_speed"}, 2, u"风玫瑰", false},
    {"utci",
     {"drybulb", "rh", "wind_speed", "horiz_ir", "glob_horiz_rad", "dir_norm_rad", "diff_horiz_rad"},
     7,
     u"室外UTCI",
     true},
    {"design_temperature", {"drybulb"}, 1, u"设计参数/度日（温度）", false},
    {"design_psychrometric", {"drybulb", "rh", "pressure"}, 3, u"设计参数（湿空气伴随量）", false},
    {"design_humidity", {"rh"}, 1, u"设计参数（相对湿度）", false},
    {"design_wind", {"wind_dir", "wind_speed"}, 2, u"设计参数（风）", false},
    {"design_radiation", {"glob_horiz_rad"}, 1, u"设计参数（太阳辐射）", true},
    {"climate_moisture", {"drybulb", "liq_precip_depth"}, 2, u"气候分区（温度与降水）", false},
    {"timeseries", {}, 0, {}, false},
}};

// Evaluated at compile time by the static_assert below, so renaming or moving a row in just one of
// the two tables stops the build.
constexpr bool modules_match_keys() {
    for (std::size_t i = 0; i < MODULES.size(); ++i)
        if (MODULES[i].key != data_quality::ANALYSIS_MODULE_KEYS[i]) return false;
    return true;
}
static_assert(modules_match_keys());

constexpr std::string_view TIMESERIES = "timeseries";
// The order carries meaning: limits_of in screen_shortwave picks its formulas by position, and
// inspect reads positions 0, 1 and 2 as GHI, DNI and DHI.
constexpr std::array<std::string_view, 3> SHORTWAVE_FIELDS{"glob_horiz_rad", "dir_norm_rad", "diff_horiz_rad"};
// Caps the record indices a report row keeps, not its count: 5000 hits give a count of 5000 and
// the first 200 indices.
constexpr std::size_t MAX_ROW_INDICES = 200;

// Expects a key already in lower case; returns null when no module has it.
const ModuleSpec* find_module(const QString& lower_key) {
    for (const ModuleSpec& module_spec : MODULES)
        if (same_name(lower_key, module_spec.key)) return &module_spec;
    return nullptr;
}

[[noreturn]] void unknown_module(const QString& key) {
    throw KeyError(u"未知分析模块或缺少变量：%1"_s.arg(key));
}

// The module of a key, with its required fields; refuses what the key table refuses.
struct ResolvedModule {
    // Points into the constant MODULES table, so it stays valid for copies of this struct too.
    const ModuleSpec* module_spec;
    QString key;
    QStringList fields;
};

// The key is matched without regard to case: "UTCI" resolves to "utci" and its seven fields.
// `field` counts for timeseries alone, where an empty one is refused like an unknown key; other
// modules ignore it. Whether the given field exists is not decided here but when its column index
// is looked up.
ResolvedModule resolve_module(const QString& key, const QString& field) {
    const QString lower = key.toLower();
    const ModuleSpec* module_spec = find_module(lower);
    if (!module_spec) unknown_module(key);
    QStringList fields;
    if (module_spec->key == TIMESERIES) {
        if (field.isEmpty()) unknown_module(key);
        fields << field;
    } else {
        for (int i = 0; i < module_spec->field_count; ++i) fields << latin1(module_spec->fields[std::size_t(i)]);
    }
    return {module_spec, lower, fields};
}

// The indices come out ascending.
std::vector<std::int64_t> indices_of(const BoolMask& mask) {
    std::vector<std::int64_t> out;
    for (Eigen::Index i = 0; i < mask.size(); ++i)
        if (mask[i]) out.push_back(i);
    return out;
}

// A cause without hits is not recorded, so a key present in the list means at least one record,
// and QualityMask::cause returns null for the rest.
void add_cause(QualityCauses& causes, const QString& key, std::vector<std::int64_t> indices) {
    if (!indices.empty()) causes.emplace_back(key, std::move(indices));
}

// Missing values and, where the field has static bounds, present values outside them.
struct FieldCheck {
    // The two flags exclude each other: a missing value is not tested against the bounds.
    BoolMask missing;
    BoolMask out_of_range;
};

// The checks of some fields, made in one walk over the records (record_blocks.h): the data
// matrix is record-major, so a field's column read alone takes a cache line for each value,
// and over several years those lines are gone again before the next field is read.
class FieldChecks {
public:
    // rules[k] and columns[k] describe the same field, because the walk hands back k as the
    // position in `columns`; the two lists must grow together. The Rule pointers into checks_ stay
    // valid while the lists grow, since checks_ is a fixed array.
    FieldChecks(const EPWData& data, const std::vector<int>& fields) {
        const Eigen::Index n = data.n_rows;
        struct Rule {
            const epw_io::FieldSpec* format;
            const data_quality::FieldBounds* bounds;
            FieldCheck* check;
        };
        std::vector<Rule> rules;
        std::vector<int> columns;
        for (const int field : fields) {
            std::optional<FieldCheck>& check = checks_[std::size_t(field)];
            // A field listed twice is checked once.
            if (check) continue;
            // `missing` may start uninitialised because the walk writes it for each record.
            // out_of_range must start as false, since it is written just for fields that have
            // bounds.
            check.emplace(FieldCheck{BoolMask(n), BoolMask::Constant(n, false)});
            rules.push_back({&epw_io::FIELDS[std::size_t(field)], data_quality::field_bounds(epw_io::field_name(field)), &*check});
            columns.push_back(field);
        }
        epw_io::for_record_blocks(data.data, columns, [&](std::size_t k, Eigen::Index first, std::span<const double> values) {
            const Rule& rule = rules[k];
            bool* missing = rule.check->missing.data() + first;
            bool* out_of_range = rule.check->out_of_range.data() + first;
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Missing is decided first and the range test depends on it. A missing code can
                // lie outside the bounds, and would otherwise be reported as a range error as
                // well.
                missing[i] = rule.format->is_missing(values[i]);
                if (rule.bounds) out_of_range[i] = !missing[i] && !rule.bounds->admits(values[i]);
            }
        });
    }

    // `field` must have been in the constructor's list; for another one the optional is empty and
    // must not be dereferenced.
    const FieldCheck& operator[](int field) const { return *checks_[std::size_t(field)]; }

private:
    std::array<std::optional<FieldCheck>, N_DATA> checks_;
};

std::vector<int> field_indices(const QStringList& fields) {
    std::vector<int> out;
    for (const QString& field : fields) out.push_back(epw_io::require_field_index(field));
    return out;
}

// Invalid or duplicate records of the sequence report, ascending.
std::vector<std::int64_t> time_excluded(const SequenceReport& sequence) {
    // set_union needs both lists ascending and yields a shared index once: {3, 8} and {8, 10} give
    // {3, 8, 10}.
    std::vector<std::int64_t> out;
    std::set_union(sequence.invalid_indices.begin(), sequence.invalid_indices.end(),
                   sequence.duplicate_indices.begin(), sequence.duplicate_indices.end(), std::back_inserter(out));
    return out;
}

// `checks` holds the module's fields.
QualityMask build_mask(const EPWData& data, const ResolvedModule& module, const FieldChecks& checks,
                       const SequenceReport& sequence, const ShortwaveScreening* screening) {
    const Eigen::Index n = data.n_rows;
    QualityMask mask;
    mask.method_id = QLatin1StringView(data_quality::ANALYSIS_MASK_ID);
    mask.algorithm_version = QLatin1StringView(data_quality::ANALYSIS_MASK_VERSION);
    mask.time_method_id = QString::fromStdString(sequence.method_id);
    mask.time_algorithm_version = QString::fromStdString(sequence.algorithm_version);
    mask.module = module.key;
    // A module without a label, timeseries, is shown by its lower-case key.
    mask.module_label = module.module_spec->label.empty() ? module.key : from_u16(module.module_spec->label);
    mask.required_fields = module.fields;
    mask.applicability = QString::fromUtf16(data_quality::APPLICABILITY);

    // The masks need their full length before the loop, because Eigen joins arrays element by
    // element and expects equal sizes.
    mask.missing = BoolMask::Constant(n, false);
    mask.invalid = BoolMask::Constant(n, false);
    mask.suspect = BoolMask::Constant(n, false);
    for (const QString& field : module.fields) {
        const FieldCheck& check = checks[epw_io::require_field_index(field)];
        mask.missing = mask.missing || check.missing;
        mask.invalid = mask.invalid || check.out_of_range;
        // Cause keys have the form "drybulb:missing". inspect cuts them at the colon to name the
        // cause, so the part in front must remain a field name or "time".
        add_cause(mask.causes, field + u":missing"_s, indices_of(check.missing));
        add_cause(mask.causes, field + u":range"_s, indices_of(check.out_of_range));
    }

    std::vector<std::int64_t> time_hits = time_excluded(sequence);
    // The sequence report can be handed in by the caller; the comparison with n keeps an index
    // beyond this dataset from writing past the mask.
    for (const std::int64_t i : time_hits)
        if (i < n) mask.invalid[i] = true;
    add_cause(mask.causes, u"time:invalid_or_duplicate"_s, std::move(time_hits));

    if (screening) {
        for (const ShortwaveFieldScreening& f : screening->fields) {
            // The screening may cover more than the module needs: inspect passes one with all
            // three fields, while design_radiation uses glob_horiz_rad alone. The test also keeps
            // out fields that were not screened, whose masks are empty and would not match in
            // size.
            if (!module.fields.contains(f.field)) continue;
            mask.invalid = mask.invalid || f.physical;
            // Rare values go into `suspect` and not into `invalid`, so the record stays in the
            // analysis.
            mask.suspect = mask.suspect || f.rare;
            add_cause(mask.causes, f.field + u":bsrn_physical"_s, indices_of(f.physical));
            add_cause(mask.causes, f.field + u":bsrn_rare"_s, indices_of(f.rare));
        }
    }

    mask.excluded = mask.missing || mask.invalid;
    mask.valid = !mask.excluded;
    mask.status.resize(std::size_t(n), RecordStatus::VALID);
    // Later assignments win, so the order ranks the states: missing over invalid over suspect. A
    // record with a missing rh and a drybulb out of range reads MISSING, while both causes stay
    // listed.
    for (Eigen::Index i = 0; i < n; ++i) {
        RecordStatus& s = mask.status[std::size_t(i)];
        if (mask.suspect[i] && mask.valid[i]) s = RecordStatus::SUSPECT;
        if (mask.invalid[i]) s = RecordStatus::INVALID;
        if (mask.missing[i]) s = RecordStatus::MISSING;
    }
    mask.valid_count = mask.valid.count();
    mask.excluded_count = mask.excluded.count();
    return mask;
}

// ---------------------------------------------------------------------------------------
// Report rows

// UTF-16 compared in code-point order: surrogates (U+10000 and above) sort after U+FFFF.
int compare_code_points(QStringView a, QStringView b) {
    // Moves U+E000 to U+FFFF down by 0x800 and the surrogates up by 0x2000, which puts the
    // surrogates last without overlap. U+FF08 becomes 0xF708 and the surrogate 0xD83D becomes
    // 0xF83D, so the character beyond U+FFFF sorts later, as its code point demands.
    const auto rank = [](char16_t c) -> char32_t {
        if (c < 0xD800) return c;
        return c >= 0xE000 ? char32_t(c - 0x800) : char32_t(c + 0x2000);
    };
    if (a.data() == b.data() && a.size() == b.size()) return 0;  // the same shared text
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) return rank(x) < rank(y) ? -1 : 1;
    }
    // With equal beginnings the shorter text comes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The rank of each of the distinct `texts` in code-point order.
std::vector<std::uint32_t> code_point_ranks(const std::vector<QString>& texts) {
    // Sorts the text numbers, then inverts that list. For "b", "c", "a" the sorted numbers are {2,
    // 0, 1} and the ranks {1, 2, 0}. The texts must be distinct, as TextIds delivers them; equal
    // texts would get different ranks.
    std::vector<std::uint32_t> by_text(texts.size());
    std::iota(by_text.begin(), by_text.end(), std::uint32_t(0));
    std::sort(by_text.begin(), by_text.end(),
              [&](std::uint32_t a, std::uint32_t b) { return compare_code_points(texts[a], texts[b]) < 0; });
    std::vector<std::uint32_t> rank(texts.size());
    for (std::size_t r = 0; r < by_text.size(); ++r) rank[by_text[r]] = std::uint32_t(r);
    return rank;
}

// Rows take copies of these strings, which share the buffer, and severity_rank recognises them by
// that buffer. Pass these constants to RowList::add rather than fresh texts of the same wording.
const QString SEVERITY_ERROR = option_label(SEVERITIES, Severity::error);
const QString SEVERITY_WARNING = option_label(SEVERITIES, Severity::warning);
const QString SEVERITY_NOTICE = option_label(SEVERITIES, Severity::notice);
const QString NO_VALUE = QString::fromUtf16(text_format::NOT_AVAILABLE);
const QString NOT_CHANGED = u"尚未修改"_s;
const QString REPAIR_CATEGORY = u"导入修复"_s;
const QString REASON_UNKNOWN = u"解析异常"_s;
const QString HANDLING_DEFAULT = u"已替换为字段缺失编码"_s;

// "%1（EPW记录%2）" of a row's first hit, its time as the field reads it; the record number
// alone when the record's time is invalid. Where the records name their years, the year leads
// and every row names the record by its hour interval, so that one record reads alike on each.
QString first_hit_text(const TimeColumns& time, std::int64_t index, bool interval, bool with_year) {
    try {
        const QString semantic = interval || with_year ? u"interval"_s : u"state"_s;
        // Indices count from 0 and shown record numbers from 1: index 0 reads as record 1.
        return u"%1（EPW记录%2）"_s.arg(time_model::format_record(time, index, semantic, true, with_year)).arg(index + 1);
    } catch (const TavolineError&) {
        return u"EPW记录%1"_s.arg(index + 1);
    }
}

QString variable_of_field(const QString& field) {
    return field.isEmpty() ? NO_VALUE : data_quality::field_label(field);
}

// Distinct texts, numbered as first seen.
class TextIds {
public:
    // The id is the text's position in texts_, so it must be taken before push_back. Ranks
    // computed from texts() can therefore be indexed by id.
    std::uint32_t operator()(const QString& text) {
        auto it = ids_.constFind(text);
        if (it == ids_.constEnd()) {
            it = ids_.insert(text, std::uint32_t(texts_.size()));
            texts_.push_back(text);
        }
        return *it;
    }
    const std::vector<QString>& texts() const { return texts_; }

private:
    QHash<QString, std::uint32_t> ids_;
    std::vector<QString> texts_;
};

// The id of each row's `member` text. Rows of one kind share one text: a row whose text is
// the previous row's skips the hash.
std::vector<std::uint32_t> row_text_ids(std::span<const QualityIssue> rows, QString QualityIssue::*member, TextIds& ids) {
    std::vector<std::uint32_t> of_row(rows.size());
    const QChar* last_data = nullptr;
    // No text has size -1, so the first row goes through the hash even when its text is empty.
    qsizetype last_size = -1;
    std::uint32_t last_id = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString& text = rows[i].*member;
        // The same buffer and size prove the same text. Equal texts in different buffers still
        // meet in the hash and get one id, so this test saves time without affecting the result.
        if (text.constData() != last_data || text.size() != last_size) {
            last_id = ids(text);
            last_data = text.constData();
            last_size = text.size();
        }
        of_row[i] = last_id;
    }
    return of_row;
}

}  // namespace

namespace data_quality::detail {

// The repair rows of one report: the import issues and time columns of the dataset as it was
// inspected, and the order of the rows.
struct RepairRows {
    // Leaves `order` empty. RowList::add_repairs fills it, and issue() must not be called before
    // that.
    RepairRows(const ImportIssues& import_issues, const EPWData& data);

    // The issue of repair row `row`.
    const ImportIssue& issue(std::size_t row) const { return issues[order[row]]; }
    // The 0-based record of an issue, or -1 when it names none of the dataset.
    std::int64_t index(const ImportIssue& issue) const;
    // `member` chooses the column of the report; the text is the one that row() puts into the same
    // member.
    QString text(const ImportIssue& issue, QString QualityIssue::*member) const;
    QualityIssue row(const ImportIssue& issue) const;
    // A number for each source of a member's text: issues of one key show the same text. The
    // first hit is a source of its own for every issue (PER_ISSUE).
    static constexpr std::uint32_t PER_ISSUE = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t text_key(const ImportIssue& issue, QString QualityIssue::*member) const;

    ImportIssues issues;
    Eigen::Index n_rows;
    IntColumn year, month, day, hour, minute;
    bool with_year;  // records are named with their year
    std::array<QString, N_DATA> labels;  // the variable of each field
    std::array<bool, N_DATA> interval{};
    std::vector<std::uint32_t> order;  // the issue of each row
};

// Looks up the label and the interval flag of each data field once. Issues then find them by field
// number, and rows of the same field share one label text.
RepairRows::RepairRows(const ImportIssues& import_issues, const EPWData& data)
    : issues(import_issues),
      n_rows(data.n_rows),
      year(data.year),
      month(data.month),
      day(data.day),
      hour(data.hour),
      minute(data.minute),
      with_year(time_model::spans_years(data.time_columns())) {
    for (int k = 0; k < N_DATA; ++k) {
        const QString name = epw_io::field_name(k);
        labels[std::size_t(k)] = field_label(name);
        interval[std::size_t(k)] = epw_io::is_interval_value(name);
    }
}

std::int64_t RepairRows::index(const ImportIssue& issue) const {
    // Record numbers start at 1. In a dataset of 10 records, record 10 gives index 9, while 0 and
    // 11 give -1.
    const std::int64_t i = issue.record - 1;
    return i >= 0 && i < n_rows ? i : -1;
}

QString RepairRows::text(const ImportIssue& issue, QString QualityIssue::*member) const {
    // A stored issue names its field by text, which need not be a known field, so its label and
    // interval flag are looked up by that text and not by the number in issue.field.
    const bool stored = issue.reason == ImportReason::stored;
    if (member == &QualityIssue::severity) return SEVERITY_ERROR;
    if (member == &QualityIssue::category) return REPAIR_CATEGORY;
    if (member == &QualityIssue::variable)
        return stored ? variable_of_field(issues.field_text(issue)) : labels[issue.field];
    if (member == &QualityIssue::field) return issues.field_text(issue);
    if (member == &QualityIssue::first) {
        const std::int64_t i = index(issue);
        if (i < 0) return NO_VALUE;
        const bool by_interval = stored ? epw_io::is_interval_value(issues.field_text(issue)) : interval[issue.field];
        return first_hit_text({year, month, day, hour, minute}, i, by_interval, with_year);
    }
    if (member == &QualityIssue::reason) {
        QString reason = issues.reason_text(issue);
        return reason.isEmpty() ? REASON_UNKNOWN : reason;
    }
    // Reached for the one member not handled above, `handling`. A text member added to
    // QualityIssue needs its own branch before this line, and one in text_key.
    QString handling = issues.handling_text(issue);
    return handling.isEmpty() ? HANDLING_DEFAULT : handling;
}

QualityIssue RepairRows::row(const ImportIssue& issue) const {
    // An issue without a record in the dataset still gets a row, with count 0, no indices and the
    // not-available text as its first hit.
    const std::int64_t i = index(issue);
    return {SEVERITY_ERROR,
            REPAIR_CATEGORY,
            text(issue, &QualityIssue::variable),
            text(issue, &QualityIssue::field),
            i >= 0 ? 1 : 0,
            i >= 0 ? RecordIndices{i} : RecordIndices{},
            text(issue, &QualityIssue::first),
            text(issue, &QualityIssue::reason),
            text(issue, &QualityIssue::handling)};
}

std::uint32_t RepairRows::text_key(const ImportIssue& issue, QString QualityIssue::*member) const {
    if (member == &QualityIssue::severity || member == &QualityIssue::category) return 0;
    if (member == &QualityIssue::first) return PER_ISSUE;
    // The three kinds of reason must not share a key, so missing takes 0, not_a_number the odd
    // numbers and stored the even ones from 2: detail 0 gives 1 and 2, detail 1 gives 3 and 4.
    if (member == &QualityIssue::reason) {
        switch (issue.reason) {
            case ImportReason::missing: return 0;
            case ImportReason::not_a_number: return 1 + 2 * issue.detail;
            case ImportReason::stored: return 2 + 2 * issue.detail;
        }
    }
    // Stored issues are numbered after the data fields, so their detail cannot collide with a
    // field number. Keys stay small, which lets repair_text_ids use them as vector positions.
    return issue.reason == ImportReason::stored ? std::uint32_t(N_DATA) + issue.detail : issue.field;
}

}  // namespace data_quality::detail

namespace {

using data_quality::detail::RepairRows;

// The id of the `member` text of each of `count` repair issues, each distinct source of text
// made once.
template <class IssueAt>
void repair_text_ids(const RepairRows& repairs, std::size_t count, IssueAt issue_at, QString QualityIssue::*member,
                     TextIds& ids, std::uint32_t* out) {
    std::vector<std::uint32_t> by_key;  // id + 1; 0 while the key's text is not made
    for (std::size_t j = 0; j < count; ++j) {
        const ImportIssue& issue = issue_at(j);
        const std::uint32_t key = repairs.text_key(issue, member);
        // Must be tested before the resize below: PER_ISSUE is the largest 32-bit number and would
        // ask for over four billion entries.
        if (key == RepairRows::PER_ISSUE) {
            out[j] = ids(repairs.text(issue, member));
            continue;
        }
        if (key >= by_key.size()) by_key.resize(std::size_t(key) + 1, 0);
        // Stored as id + 1 because id 0 is a real id and 0 already means "not made yet".
        if (by_key[key] == 0) by_key[key] = ids(repairs.text(issue, member)) + 1;
        out[j] = by_key[key] - 1;
    }
}

// `count` covers all hits and may exceed the number of indices kept.
struct Hits {
    std::int64_t count = 0;
    RecordIndices indices;  // the first MAX_ROW_INDICES
};

Hits hits_of(const BoolMask& mask) {
    std::vector<std::int64_t> first;
    std::int64_t count = 0;
    for (Eigen::Index i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        if (first.size() < MAX_ROW_INDICES) first.push_back(i);
        ++count;
    }
    return {count, RecordIndices(first)};
}

// Keeps the first indices in the order given; the time lists passed here are reported in that
// order.
Hits hits_of(const std::vector<std::int64_t>& indices) {
    const std::size_t kept = std::min(indices.size(), MAX_ROW_INDICES);
    return {std::int64_t(indices.size()), RecordIndices(std::span(indices.data(), kept))};
}

// Returns -1 when nothing is flagged, so callers use i >= 0 both as the "any hit" test and as a
// guard before indexing.
std::int64_t first_index(const BoolMask& mask) {
    for (Eigen::Index i = 0; i < mask.size(); ++i)
        if (mask[i]) return i;
    return -1;
}

// Collects the report's rows and gives them up once, through sorted(), which may be called on an
// expiring list alone and moves the rows out. It refers to the dataset, which must outlive it.
class RowList {
public:
    // `expected` rows besides the repairs are made room for at once.
    RowList(const EPWData& data, std::size_t expected)
        : data_(data), with_year_(time_model::spans_years(data.time_columns())) {
        rows_.reserve(expected);
    }

    void add(const QString& severity, const QString& category, const QString& field, Hits hits,
             const QString& reason, const QString& handling) {
        // Must be made before the next statement, which moves the indices away.
        QString first = first_text(hits, field);
        rows_.push_back({severity, category, variable_of(field), field, hits.count, std::move(hits.indices),
                         std::move(first), reason, handling});
    }

    // The rows of the cells the reader repaired. They share one severity and one category
    // that no other row has, so they form one block of the report, ordered by variable and
    // then as read; the block keeps the import records and makes a row only when it is read.
    void add_repairs(const ImportIssues& issues) {
        // Without repairs, repairs_ stays null, and sorted() then returns plain rows with no
        // block.
        if (issues.empty()) return;
        auto repairs = std::make_shared<RepairRows>(issues, data_);
        TextIds ids;
        std::vector<std::uint32_t> variable_of_issue(issues.size());
        repair_text_ids(*repairs, issues.size(), [&](std::size_t k) -> const ImportIssue& { return issues[k]; },
                        &QualityIssue::variable, ids, variable_of_issue.data());
        const std::vector<std::uint32_t> rank = code_point_ranks(ids.texts());
        const std::size_t variable_count = ids.texts().size();

        // A stable counting sort by the variable's rank.
        std::vector<std::size_t> start(variable_count + 1, 0);
        // Counts go one place further up, so that after the running sum start[r] is the first slot
        // of rank r. For issues of ranks 1, 0, 1 the counts {0, 1, 2} become {0, 1, 3}, and the
        // order is {1, 0, 2}: issue 1 first, then 0 and 2 as read.
        for (const std::uint32_t id : variable_of_issue) ++start[rank[id] + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        repairs->order.resize(issues.size());
        for (std::size_t k = 0; k < issues.size(); ++k)
            repairs->order[start[rank[variable_of_issue[k]]]++] = std::uint32_t(k);
        repairs_ = std::move(repairs);
    }

    // Rows sort by severity, category and variable. The few distinct texts are ranked once,
    // so rows compare as one number; the rows are then moved into place, never copied.
    QualityRows sorted() && {
        // Both rank lists are taken while the rows still stand in creation order, so position i in
        // them matches rows_[i] below.
        const std::vector<std::uint32_t> categories = ranks_of(&QualityIssue::category);
        const std::vector<std::uint32_t> variables = ranks_of(&QualityIssue::variable);
        struct Key {
            std::uint64_t rank;
            std::uint32_t row;
        };
        std::vector<Key> keys(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const std::uint64_t severity = std::uint64_t(data_quality::severity_rank(rows_[i].severity));
            // Packs the sort key as severity from bit 48, category from bit 24 and variable below
            // that. Category and variable ranks must stay under 2^24, or one would spill into the
            // next part. Comparing the numbers then compares severity first, category second and
            // variable last.
            keys[i] = {severity << 48 | std::uint64_t(categories[i]) << 24 | variables[i], std::uint32_t(i)};
        }
        // Row numbers are distinct, so ties keep the order of creation.
        std::sort(keys.begin(), keys.end(),
                  [](const Key& a, const Key& b) { return a.rank != b.rank ? a.rank < b.rank : a.row < b.row; });
        std::vector<std::uint32_t> source(rows_.size());
        for (std::size_t i = 0; i < keys.size(); ++i) source[i] = keys[i].row;
        // Uses `source` up as its worklist. It must run before the search for the split below,
        // which needs the rows in their final order.
        permute(source);
        if (!repairs_) return QualityRows(std::move(rows_));

        // The repair block goes after every row that sorts before its severity and category.
        const auto before_repairs = [](const QualityIssue& row) {
            const int severity = data_quality::severity_rank(row.severity);
            const int block = data_quality::severity_rank(SEVERITY_ERROR);
            if (severity != block) return severity < block;
            return compare_code_points(row.category, REPAIR_CATEGORY) <= 0;
        };
        // partition_point is a binary search: it needs the rows that satisfy the test to come
        // first, which holds because the test uses the same severity and category order as the
        // sort. The result is the first row that belongs after the repair block.
        const auto split = std::partition_point(rows_.begin(), rows_.end(), before_repairs);
        const std::size_t at = std::size_t(split - rows_.begin());
        return QualityRows(std::move(rows_), at, std::move(repairs_));
    }

private:
    // Replaces each row's text id by the rank of that text, so equal texts have equal ranks.
    std::vector<std::uint32_t> ranks_of(QString QualityIssue::*member) const {
        TextIds ids;
        std::vector<std::uint32_t> of_row = row_text_ids(rows_, member, ids);
        const std::vector<std::uint32_t> rank = code_point_ranks(ids.texts());
        for (std::uint32_t& id : of_row) id = rank[id];
        return of_row;
    }

    // Puts row source[i] at position i, following each cycle of the permutation.
    void permute(std::vector<std::uint32_t>& source) {
        // Marks a position as settled. The value is no usable row number, so it cannot be confused
        // with a pending entry.
        constexpr std::uint32_t DONE = std::numeric_limits<std::uint32_t>::max();
        for (std::size_t start = 0; start < source.size(); ++start) {
            if (source[start] == DONE) continue;
            if (source[start] == start) {
                source[start] = DONE;
                continue;
            }
            // Holding the first row frees one place for the cycle. With source {2, 0, 1}, row 0 is
            // held, row 2 moves to 0, row 1 moves to 2, and the held row ends at 1. Entries are
            // marked as they are filled, so the outer loop does not walk a cycle twice.
            QualityIssue held = std::move(rows_[start]);
            std::size_t at = start;
            while (source[at] != start) {
                const std::size_t from = source[at];
                rows_[at] = std::move(rows_[from]);
                source[at] = DONE;
                at = from;
            }
            rows_[at] = std::move(held);
            source[at] = DONE;
        }
    }

    // One shared text per field, so that rows of the same variable compare by identity.
    QString variable_of(const QString& field) {
        if (field.isEmpty()) return NO_VALUE;
        auto it = variables_.constFind(field);
        if (it == variables_.constEnd()) it = variables_.insert(field, data_quality::field_label(field));
        return *it;
    }

    QString first_text(const Hits& hits, const QString& field) const {
        // Rows that name no record, such as those on annual coverage, have no first hit to show.
        if (hits.indices.empty()) return NO_VALUE;
        return first_hit_text(data_.time_columns(), hits.indices.front(), epw_io::is_interval_value(field), with_year_);
    }

    const EPWData& data_;
    bool with_year_;
    std::vector<QualityIssue> rows_;
    QHash<QString, QString> variables_;
    // The import repairs, already in report order: one error category, by variable.
    std::shared_ptr<RepairRows> repairs_;
};

// A missing bound means that side is open and is shown as unlimited.
QString bound_text(const std::optional<double>& bound) {
    return bound ? text_format::q(text_format::format_g(*bound)) : u"不限"_s;
}

QString whole(double value) { return text_format::qfixed(value, 0); }

}  // namespace

// The pointer leads into this mask's own list and is good for as long as `causes` is not changed.
// Null means that the cause hit no record or does not exist.
const std::vector<std::int64_t>* QualityMask::cause(QStringView key) const {
    for (const auto& [name, indices] : causes)
        if (name == key) return &indices;
    return nullptr;
}

// All three shortwave fields can be found even when the screening covered fewer, because
// screen_shortwave names a field before it skips it. The arrays of a skipped field are empty.
const ShortwaveFieldScreening& ShortwaveScreening::field(QAnyStringView name) const {
    for (const ShortwaveFieldScreening& f : fields)
        if (QAnyStringView::compare(name, f.field) == 0) return f;
    throw KeyError(u"未知短波辐射字段：%1"_s.arg(name.toString()));
}

// A single index is kept in the object without an allocation, which suits the many repair rows
// that name one record. Longer lists go to the heap, where the array is left uninitialised because
// the copy fills it at once. size_ tells which of the two holds the data.
RecordIndices::RecordIndices(std::span<const std::int64_t> indices) : size_(std::uint32_t(indices.size())) {
    if (indices.size() == 1) {
        single_ = indices.front();
    } else if (indices.size() > 1) {
        heap_ = std::make_unique_for_overwrite<std::int64_t[]>(indices.size());
        std::copy(indices.begin(), indices.end(), heap_.get());
    }
}

// The source's size must become 0: its heap array is gone, and an old size above 1 would promise
// indices behind a null pointer.
RecordIndices::RecordIndices(RecordIndices&& other) noexcept
    : size_(std::exchange(other.size_, 0)), single_(other.single_), heap_(std::move(other.heap_)) {}

RecordIndices& RecordIndices::operator=(const RecordIndices& other) {
    // The copy is finished before this object changes, so a failed allocation leaves the old
    // indices in place.
    if (this != &other) *this = RecordIndices(other);
    return *this;
}

RecordIndices& RecordIndices::operator=(RecordIndices&& other) noexcept {
    // Moving an object onto itself keeps its contents: exchange returns the old size, which is
    // then stored back, and unique_ptr's move assignment releases before it resets.
    size_ = std::exchange(other.size_, 0);
    single_ = other.single_;
    heap_ = std::move(other.heap_);
    return *this;
}

QualityRows::QualityRows(std::vector<QualityIssue> rows) : rows_(std::move(rows)) {}

// The position is limited to the number of rows, so the block can at most follow the last one. The
// limit reads rows_ after the parameter was moved into it, so rows_ must be declared before
// repairs_at_.
QualityRows::QualityRows(std::vector<QualityIssue> rows, std::size_t repairs_at, std::shared_ptr<const RepairRows> repairs)
    : rows_(std::move(rows)), repairs_at_(std::min(repairs_at, rows_.size())), repairs_(std::move(repairs)) {}

std::size_t QualityRows::repair_count() const { return repairs_ ? repairs_->order.size() : 0; }

std::size_t QualityRows::size() const { return rows_.size() + repair_count(); }

// Splits a report row into a position in the repair block, or else an index into rows_ through
// `stored`. With 10 stored rows, the block at 4 and 3 repairs, row 3 is stored row 3, row 5 is
// repair 1 and row 8 is stored row 5. When a repair is returned, `stored` has no meaning.
std::optional<std::size_t> QualityRows::repair_at(std::size_t row, std::size_t& stored) const {
    stored = row;
    if (row < repairs_at_) return std::nullopt;
    if (row - repairs_at_ < repair_count()) return row - repairs_at_;
    stored = row - repair_count();
    return std::nullopt;
}

// Returns by value because a repair row exists nowhere until it is asked for. To read one column,
// text(), count() and indices() avoid building the whole row.
QualityIssue QualityRows::operator[](std::size_t row) const {
    std::size_t stored = 0;
    if (const std::optional<std::size_t> repair = repair_at(row, stored)) return repairs_->row(repairs_->issue(*repair));
    return rows_[stored];
}

QString QualityRows::text(std::size_t row, QString QualityIssue::*member) const {
    std::size_t stored = 0;
    if (const std::optional<std::size_t> repair = repair_at(row, stored))
        return repairs_->text(repairs_->issue(*repair), member);
    return rows_[stored].*member;
}

std::int64_t QualityRows::count(std::size_t row) const {
    std::size_t stored = 0;
    // Must agree with RepairRows::row, which counts an issue as 1 when its record is in the
    // dataset and as 0 otherwise.
    if (const std::optional<std::size_t> repair = repair_at(row, stored))
        return repairs_->index(repairs_->issue(*repair)) >= 0 ? 1 : 0;
    return rows_[stored].count;
}

RecordIndices QualityRows::indices(std::size_t row) const {
    std::size_t stored = 0;
    if (const std::optional<std::size_t> repair = repair_at(row, stored)) {
        const std::int64_t i = repairs_->index(repairs_->issue(*repair));
        return i >= 0 ? RecordIndices{i} : RecordIndices{};
    }
    return rows_[stored].indices;
}

// Gives each report row the rank of its `member` text, so a column can be sorted by comparing
// numbers. Stored rows and repairs go through the same TextIds; separate ones would give equal
// texts unrelated ids and ranks.
std::vector<std::uint32_t> QualityRows::text_ranks(QString QualityIssue::*member) const {
    TextIds ids;
    const std::vector<std::uint32_t> stored = row_text_ids(rows_, member, ids);
    std::vector<std::uint32_t> of_row(size());
    const std::size_t repairs = repair_count();
    // Leaves a gap of `repairs` places from repairs_at_ on, which the next statement fills. This
    // is the reverse of the mapping in repair_at.
    for (std::size_t i = 0; i < stored.size(); ++i) of_row[i < repairs_at_ ? i : i + repairs] = stored[i];
    if (repairs_)
        repair_text_ids(*repairs_, repairs, [this](std::size_t j) -> const ImportIssue& { return repairs_->issue(j); },
                        member, ids, of_row.data() + repairs_at_);
    const std::vector<std::uint32_t> rank = code_point_ranks(ids.texts());
    for (std::uint32_t& id : of_row) id = rank[id];
    return of_row;
}

bool operator==(const QualityRows& a, const QualityRows& b) {
    if (a.size() != b.size()) return false;
    // Compares the rows as read, so a list with a repair block equals one that stores the same
    // rows outright.
    for (std::size_t row = 0; row < a.size(); ++row)
        if (!(a[row] == b[row])) return false;
    return true;
}

namespace data_quality {

// Returns 0 for errors, 1 for warnings and 2 for notices; an unknown text ranks after all of them.
// The fixed numbers must equal the values of the Severity enumerators, because the second search
// returns those for the same labels.
int severity_rank(QStringView severity) {
    // Rows carry the constants themselves: identity answers first.
    for (const auto& [text, rank] : {std::pair{&SEVERITY_ERROR, 0}, std::pair{&SEVERITY_WARNING, 1},
                                     std::pair{&SEVERITY_NOTICE, 2}})
        if (severity.data() == text->constData() && severity.size() == text->size()) return rank;
    const std::optional<Severity> key = label_key(SEVERITIES, severity);
    return key ? int(*key) : int(SEVERITIES.size());
}

QString record_status_text(RecordStatus status) {
    switch (status) {
        case RecordStatus::VALID: return u"VALID"_s;
        case RecordStatus::SUSPECT: return u"SUSPECT"_s;
        case RecordStatus::INVALID: return u"INVALID"_s;
        case RecordStatus::MISSING: return u"MISSING"_s;
        case RecordStatus::OUT_OF_MODEL_DOMAIN: return u"OUT_OF_MODEL_DOMAIN"_s;
    }
    // Reached just for a value outside the enumeration, which gives an empty text.
    return {};
}

// Compares with the texts of record_status_text, so the two directions cannot drift apart. The
// match is exact and case-sensitive. A new status has to be added to this list as well as to the
// switch.
std::optional<RecordStatus> record_status_from_text(QStringView text) {
    for (const RecordStatus s : {RecordStatus::VALID, RecordStatus::SUSPECT, RecordStatus::INVALID,
                                 RecordStatus::MISSING, RecordStatus::OUT_OF_MODEL_DOMAIN})
        if (text == record_status_text(s)) return s;
    return std::nullopt;
}

// A name without an entry is returned as it is, so callers get a text to show for any name.
QString field_label(QAnyStringView field) {
    for (const FieldLabel& entry : LABELS)
        if (same_name(field, entry.field)) return from_u16(entry.label);
    return field.toString();
}

std::int64_t ReadAsMissing::total() const {
    std::int64_t sum = 0;
    for (int k = 0; k < epw_io::N_DATA; ++k) sum += repaired[std::size_t(k)] + beyond_range[std::size_t(k)];
    return sum;
}

// Counts, for each field, the cells repaired on import and the values that only the field's
// threshold makes missing. The two counts do not overlap, so total() may add them.
ReadAsMissing read_as_missing(const EPWData& data) {
    ReadAsMissing counts;
    const ImportIssues& issues = data.import_issues;
    for (const ImportIssue& issue : issues) {
        // Stored issues carry their field as text. A name that is no data field yields a negative
        // index and is left out of the counts.
        const int k = issue.reason == ImportReason::stored ? epw_io::field_index(issues.field_text(issue)) : issue.field;
        if (k >= 0) ++counts.repaired[std::size_t(k)];
    }
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        const epw_io::FieldSpec& field = epw_io::FIELDS[std::size_t(k)];
        if (!field.missing_at_or_above) continue;
        // Walks one column of the record-major matrix: it starts at field k of the first record
        // and advances by N_DATA values, one whole record, each time.
        const double* value = data.data.data() + k;
        std::int64_t beyond = 0;
        for (Eigen::Index r = 0; r < data.n_rows; ++r, value += epw_io::N_DATA) {
            // A repaired cell holds the first code and is counted above; a code is the file's
            // own word for missing.
            beyond += std::isfinite(*value) && *value >= *field.missing_at_or_above && !field.is_code(*value);
        }
        counts.beyond_range[std::size_t(k)] = beyond;
    }
    return counts;
}

QString read_as_missing_text(const ReadAsMissing& counts) {
    const std::int64_t total = counts.total();
    // Nothing to tell gives an empty string, which callers can use as the test for showing a
    // message.
    if (total == 0) return {};
    QStringList fields;
    for (int k = 0; k < epw_io::N_DATA; ++k) {
        const std::int64_t repaired = counts.repaired[std::size_t(k)], beyond = counts.beyond_range[std::size_t(k)];
        if (repaired + beyond == 0) continue;
        QStringList parts;
        if (repaired > 0) parts << u"无法读取的数值 %1 个"_s.arg(repaired);
        // They are no values out of a range but what the field's rule calls missing.
        if (beyond > 0)
            parts << u"达到缺失阈值 %1 的数值 %2 个"_s
                         .arg(QString::number(*epw_io::FIELDS[std::size_t(k)].missing_at_or_above))
                         .arg(beyond);
        // The total comes first and its parts follow in brackets: 2 repaired and 3 beyond the
        // threshold show as 5, then 2 and 3. A part that is 0 is left out.
        fields << u"%1 %2 个（%3）"_s.arg(field_label(epw_io::field_name(k))).arg(repaired + beyond).arg(parts.join(u"，"_s));
    }
    return u"读取时有 %1 个单元格按缺失处理：%2"_s.arg(total).arg(fields.join(u"、"_s));
}

// Null means that the field has no static range; FieldChecks then leaves its out_of_range flags
// false and inspect reports no range row.
const FieldBounds* field_bounds(QAnyStringView field) {
    for (const FieldBounds& entry : BOUNDS)
        if (same_name(field, entry.field)) return &entry;
    return nullptr;
}

QStringList module_fields(const QString& key, const QString& field) { return resolve_module(key, field).fields; }

// Unlike module_fields, this accepts timeseries without a field, because it looks at the table row
// alone.
QString module_label(const QString& key) {
    const ModuleSpec* module_spec = find_module(key.toLower());
    if (!module_spec) unknown_module(key);
    return module_spec->label.empty() ? key.toLower() : from_u16(module_spec->label);
}

QualityMask analysis_quality(const EPWData& data, const QString& key, const QString& field) {
    return analysis_quality(data, data.time_quality_report(), key, field);
}

QualityMask analysis_quality(const EPWData& data, const SequenceReport& sequence, const QString& key,
                             const QString& field) {
    const ResolvedModule module = resolve_module(key, field);
    const FieldChecks checks(data, field_indices(module.fields));
    if (!module.module_spec->screens_shortwave) return build_mask(data, module, checks, sequence, nullptr);
    // Screens just the shortwave fields the module requires: for design_radiation that is
    // glob_horiz_rad, so the limits of the other two are not computed.
    const ShortwaveScreening screening = bsrn_shortwave_quality(data, &module.fields);
    return build_mask(data, module, checks, sequence, &screening);
}

namespace {

// Which of the three shortwave fields a screening covers.
using ShortwaveFields = std::array<bool, 3>;

// The columns a screening reads: the extraterrestrial radiation, then the covered fields.
std::vector<int> shortwave_columns(const ShortwaveFields& wanted) {
    // The positions are a contract with screen_shortwave: it takes column 0 as the normal and
    // column 1 as the horizontal extraterrestrial radiation, and the covered fields after them in
    // the order of SHORTWAVE_FIELDS.
    std::vector<int> columns{epw_io::require_field_index(u"ext_dir_norm_rad"), epw_io::require_field_index(u"ext_horiz_rad")};
    for (std::size_t k = 0; k < SHORTWAVE_FIELDS.size(); ++k)
        if (wanted[k]) columns.push_back(epw_io::require_field_index(latin1(SHORTWAVE_FIELDS[k])));
    return columns;
}

// The screening from the cleaned columns of shortwave_columns, which it takes over.
ShortwaveScreening screen_shortwave(std::vector<Eigen::ArrayXd> clean, const ShortwaveFields& wanted_fields) {
    const auto wanted = [&wanted_fields](std::size_t k) { return wanted_fields[k]; };
    // These references stay good although columns are moved out of `clean` below, because the
    // moves begin at position 2.
    const Eigen::ArrayXd& sa = clean[0];
    const Eigen::ArrayXd& h0 = clean[1];
    ShortwaveScreening s;
    // A normal radiation of 0 or less would make the quotient below meaningless. A horizontal
    // radiation of 0 is allowed and gives mu0 = 0, the sun at the horizon or under it.
    s.geometry_ok = sa.isFinite() && h0.isFinite() && sa > 0.0 && h0 >= 0.0;
    // mu0 is the cosine of the solar zenith angle, taken from the ratio of horizontal to normal
    // radiation: 700 over 1400 gives 0.5. It is clamped to 0..1, and is 0 where the geometry is
    // unusable.
    s.mu0 = s.geometry_ok.select((h0 / sa).cwiseMax(0.0).cwiseMin(1.0), 0.0);

    // Each power is taken only where a wanted limit reads it: they are the costly part.
    const Eigen::ArrayXd mu12 = wanted(0) || wanted(2) ? Eigen::ArrayXd(s.mu0.pow(1.2)) : Eigen::ArrayXd();
    const Eigen::ArrayXd mu02 = wanted(1) ? Eigen::ArrayXd(s.mu0.pow(0.2)) : Eigen::ArrayXd();
    struct Limits {
        Eigen::ArrayXd physical;
        Eigen::ArrayXd rare;
        QString formula;
    };
    // Call this for covered fields only: the power arrays the others would need may be empty. The
    // limits are stored as evaluated arrays and not as Eigen expressions, so they do not refer to
    // temporaries of this function.
    const auto limits_of = [&](std::size_t k) -> Limits {
        switch (k) {
            // With Sa = 1400 and mu0 = 1, the physical and rare limits are 2200 and 1730 for GHI,
            // 1400 and 1340 for DNI, and 1380 and 1080 for DHI.
            case 0: return {1.5 * sa * mu12 + 100.0, 1.2 * sa * mu12 + 50.0, u"GHI上限=1.5×Sa×cos(SZA)^1.2+100"_s};
            case 1: return {sa, 0.95 * sa * mu02 + 10.0, u"DNI上限=同期地外法向辐射Sa"_s};
            default: return {0.95 * sa * mu12 + 50.0, 0.75 * sa * mu12 + 30.0, u"DHI上限=0.95×Sa×cos(SZA)^1.2+50"_s};
        }
    };
    for (std::size_t k = 0, next = 2; k < SHORTWAVE_FIELDS.size(); ++k) {
        ShortwaveFieldScreening& f = s.fields[k];
        f.field = latin1(SHORTWAVE_FIELDS[k]);
        if (!wanted(k)) continue;
        const Limits limits = limits_of(k);
        // `next` advances for covered fields alone, matching the columns shortwave_columns
        // requested. With DNI skipped, DHI is found at position 3 and not 4.
        f.values = std::move(clean[next++]);
        const Eigen::ArrayXd& values = f.values;
        // Records without usable geometry or with a non-finite value get no flag; absence is the
        // business of the missing-value check.
        const BoolMask usable = s.geometry_ok && values.isFinite();
        f.physical = usable && values > limits.physical;
        // A value beyond the physical limit is not called rare too, so the two flags exclude each
        // other.
        f.rare = usable && !f.physical && values > limits.rare;
        f.physical_limit = limits.physical;
        f.rare_limit = limits.rare;
        f.formula = limits.formula;
    }
    return s;
}

}  // namespace

ShortwaveScreening bsrn_shortwave_quality(const EPWData& data, const QStringList* fields) {
    ShortwaveFields wanted;
    // A null list means all three fields; names in the list that are not shortwave fields have no
    // effect.
    for (std::size_t k = 0; k < SHORTWAVE_FIELDS.size(); ++k)
        wanted[k] = !fields || fields->contains(latin1(SHORTWAVE_FIELDS[k]));
    // The extraterrestrial radiation and the wanted fields cleaned in one walk over the records.
    return screen_shortwave(epw_io::clean_columns(data, shortwave_columns(wanted)), wanted);
}

QualityReport inspect(const EPWData* data, ProgressSink* progress) {
    QualityReport report;
    if (!data) return report;
    const EPWData& d = *data;
    const Eigen::Index n = d.n_rows;
    const auto none = [n] { return BoolMask::Constant(n, false); };
    report.summary.total = n;
    progress::report(progress, 2, u"正在初始化数据质量检查…"_s);

    // A few rows per field and one per summarised analysis besides the repairs.
    RowList rows(d, 2 * N_DATA + 32);
    BoolMask any_missing = none(), core_missing = none(), optional_missing = none(), abnormal = none();

    // Missing values and static ranges, field by field.
    std::vector<int> every_field(N_DATA);
    std::iota(every_field.begin(), every_field.end(), 0);
    // One set of checks for all fields serves both the rows below and the module masks at the end,
    // so the columns are not read again for each module.
    const FieldChecks checks(d, every_field);
    for (int i = 0; i < N_DATA; ++i) {
        const QString name = epw_io::field_name(i);
        progress::report(progress, 5 + 38 * i / 29, u"正在检查EPW字段：%1"_s.arg(field_label(name)));
        const FieldCheck& check = checks[i];
        any_missing = any_missing || check.missing;
        // Splits missing values into the primary analysis fields and the others. A record that
        // lacks one of each counts in both summary numbers, so they can add up to more than the
        // total of records with missing values.
        const bool core = std::find(PRIMARY_ANALYSIS_FIELDS.begin(), PRIMARY_ANALYSIS_FIELDS.end(),
                                    epw_io::FIELDS[std::size_t(i)].name) != PRIMARY_ANALYSIS_FIELDS.end();
        BoolMask& group = core ? core_missing : optional_missing;
        group = group || check.missing;
        if (check.missing.any())
            rows.add(SEVERITY_WARNING, u"缺失值"_s, name, hits_of(check.missing),
                     u"字段符合 EPW 缺失规则（%1）或为非有限数值"_s.arg(epw_io::missing_rule_text(name)),
                     u"分析时排除；原值保留供追溯"_s);
        if (const FieldBounds* bounds = field_bounds(name)) {
            abnormal = abnormal || check.out_of_range;
            if (check.out_of_range.any())
                rows.add(SEVERITY_ERROR, u"物理范围"_s, name, hits_of(check.out_of_range),
                         u"超出 EPW/Tavoline 静态校验范围 %1～%2"_s.arg(bound_text(bounds->lower), bound_text(bounds->upper)),
                         NOT_CHANGED);
        }
    }

    // BSRN physically possible and extremely rare limits.
    progress::report(progress, 46, u"正在执行BSRN短波辐射动态检查…"_s);
    // The shortwave fields, their extraterrestrial radiation and the temperatures compared below,
    // cleaned in one walk over the records.
    constexpr ShortwaveFields every_shortwave_field{true, true, true};
    std::vector<int> clean_fields = shortwave_columns(every_shortwave_field);
    clean_fields.push_back(epw_io::require_field_index(u"drybulb"));
    clean_fields.push_back(epw_io::require_field_index(u"dewpoint"));
    std::vector<Eigen::ArrayXd> clean = epw_io::clean_columns(d, clean_fields);
    // The two temperatures are taken off the end in the reverse of the order they were added. What
    // remains is exactly the five columns screen_shortwave expects.
    const Eigen::ArrayXd dewpoint = std::move(clean.back());
    clean.pop_back();
    const Eigen::ArrayXd drybulb = std::move(clean.back());
    clean.pop_back();
    const ShortwaveScreening screening = screen_shortwave(std::move(clean), every_shortwave_field);
    BoolMask any_physical = none();
    for (std::size_t k = 0; k < SHORTWAVE_FIELDS.size(); ++k) {
        const ShortwaveFieldScreening& f = screening.fields[k];
        any_physical = any_physical || f.physical;
        // Rare values count as abnormal in the summary, though the masks keep them in the
        // analysis.
        abnormal = abnormal || f.physical || f.rare;
        if (const std::int64_t i = first_index(f.physical); i >= 0)
            rows.add(SEVERITY_ERROR, u"BSRN物理上限"_s, f.field, hits_of(f.physical),
                     u"%1；首条 %2 > 动态上限 %3 Wh/m²（按1小时EPW量等效平均辐照度，BSRN v2.0参考筛查）"_s.arg(
                         f.formula, whole(f.values[i]), whole(f.physical_limit[i])),
                     u"依赖该字段的分析排除；原始值保留供追溯"_s);
        if (const std::int64_t i = first_index(f.rare); i >= 0)
            rows.add(SEVERITY_WARNING, u"BSRN极罕见范围"_s, f.field, hits_of(f.rare),
                     u"超过BSRN极罕见上限但未越过物理可能上限；首条 %1 > %2 Wh/m²"_s.arg(whole(f.values[i]),
                                                                                     whole(f.rare_limit[i])),
                     u"保留参与分析并提示工程师复核"_s);
    }

    // BSRN component tests where all three components are present and physically possible.
    {
        const Eigen::ArrayXd& ghi = screening.fields[0].values;
        const Eigen::ArrayXd& dni = screening.fields[1].values;
        const Eigen::ArrayXd& dhi = screening.fields[2].values;
        const BoolMask tested =
            screening.geometry_ok && ghi.isFinite() && dni.isFinite() && dhi.isFinite() && !any_physical;
        // True for a solar zenith angle below 75 degrees: the cosine grows as the sun rises, so
        // the comparison is "greater than", against about 0.259.
        const BoolMask high_sun = screening.mu0 > std::cos(75.0 * std::numbers::pi / 180.0);

        const Eigen::ArrayXd sum = dhi + dni * screening.mu0;
        // A zero sum gives NaN, for which each comparison below is false, so such a record is not
        // flagged.
        const Eigen::ArrayXd closure = (sum == 0.0).select(NaN, ghi / sum);
        // With DHI 100, DNI 800 and mu0 0.5 the sum is 500. A GHI of 550 gives a ratio of 1.10,
        // which is flagged here under high sun, where the limit is 1.08; under low sun the limit
        // of 1.15 would let it pass.
        const BoolMask closure_off = high_sun.select(closure < 0.92 || closure > 1.08, closure < 0.85 || closure > 1.15);
        const BoolMask closure_flag = tested && sum > 50.0 && closure_off;

        const Eigen::ArrayXd diffuse = (ghi == 0.0).select(NaN, dhi / ghi);
        // Only an upper limit applies, and reaching it already counts, unlike the closure test,
        // where the limits themselves pass.
        const BoolMask diffuse_off = high_sun.select(diffuse >= 1.05, diffuse >= 1.10);
        const BoolMask diffuse_flag = tested && ghi > 50.0 && diffuse_off;

        abnormal = abnormal || closure_flag || diffuse_flag;
        if (closure_flag.any())
            rows.add(SEVERITY_WARNING, u"BSRN分量一致性"_s, u"solar_closure"_s, hits_of(closure_flag),
                     u"GHI/[DHI+DNI×cos(SZA)] 超出BSRN允许偏差：高太阳±8%，低太阳±15%"_s,
                     u"无法仅凭闭合误差确定错误字段；保留原值并提示复核"_s);
        if (diffuse_flag.any())
            rows.add(SEVERITY_WARNING, u"BSRN分量一致性"_s, u"diffuse_ratio"_s, hits_of(diffuse_flag),
                     u"DHI/GHI 超出BSRN上限：高太阳1.05，低太阳1.10"_s, u"保留原值并提示复核"_s);
    }

    // Dew point above dry bulb.
    progress::report(progress, 61, u"正在检查跨字段物理一致性…"_s);
    {
        // The margin of 0.2 absorbs rounding: with a dry bulb of 20.0, a dew point of 20.1 passes
        // and 20.3 is reported.
        const BoolMask above = drybulb.isFinite() && dewpoint.isFinite() && dewpoint > drybulb + 0.2;
        abnormal = abnormal || above;
        if (above.any())
            rows.add(SEVERITY_ERROR, u"跨字段矛盾"_s, u"dewpoint"_s, hits_of(above), u"露点温度高于干球温度 0.2°C 以上"_s,
                     NOT_CHANGED);
    }

    // The time sequence; these rows mark nothing abnormal.
    progress::report(progress, 68, u"正在验证逐时时间序列…"_s);
    // Taken once and used for the time rows here and for the module masks below, so both speak of
    // the same records.
    const SequenceReport sequence = d.time_quality_report();
    if (!sequence.invalid_indices.empty())
        rows.add(SEVERITY_ERROR, u"时间字段越界"_s, {}, hits_of(sequence.invalid_indices), u"年月日时分超出EPW允许范围"_s,
                 u"所有分析模块排除；原值保留供追溯"_s);
    if (!sequence.duplicate_indices.empty())
        rows.add(SEVERITY_ERROR, u"重复小时"_s, {}, hits_of(sequence.duplicate_indices),
                 u"与前序记录具有相同的月、日和EPW小时"_s, u"所有分析模块排除重复项；原值保留供追溯"_s);
    if (!sequence.out_of_order_indices.empty())
        rows.add(SEVERITY_ERROR, u"时间倒序"_s, {}, hits_of(sequence.out_of_order_indices),
                 u"记录顺序早于上一条记录，连续时段分析不可直接解释"_s, u"保留数值；连续时段结果标记为不可审计"_s);
    if (!sequence.gap_after.empty()) {
        std::vector<std::int64_t> before_gap;
        // A gap has no record of its own, so the row points at the record just before it. The
        // row's count is therefore the number of gaps, while its reason also gives the missing
        // hours.
        for (const SequenceGap& gap : sequence.gap_after) before_gap.push_back(gap.after_index);
        rows.add(SEVERITY_WARNING, u"时间缺口"_s, {}, hits_of(before_gap),
                 u"%1处缺口，共缺少%2个小时"_s.arg(qsizetype(sequence.gap_after.size())).arg(sequence.missing_hour_count),
                 u"不补值；年度和连续时段统计显式报告缺口"_s);
    }

    // Annual coverage, without the texts that repeat the time rows.
    for (const epw_io::CoverageIssue& issue : epw_io::coverage_issues(d)) {
        if (issue.kind != epw_io::CoverageKind::year_length && issue.kind != epw_io::CoverageKind::years) continue;
        // The empty Hits gives a count of 0, no indices and no first record: the finding concerns
        // the dataset and not single records.
        rows.add(SEVERITY_WARNING, u"年度覆盖"_s, {}, {}, issue.text, u"年度统计会标注非标准覆盖"_s);
    }

    // Cells the reader repaired.
    rows.add_repairs(d.import_issues);

    // What each summarised analysis excludes.
    BoolMask excluded = none();
    for (std::size_t k = 0; k < REPORTED_MODULE_KEYS.size(); ++k) {
        // No field is passed, so the reported keys must not include timeseries, which
        // resolve_module refuses without one.
        const ResolvedModule module = resolve_module(latin1(REPORTED_MODULE_KEYS[k]), {});
        const QString label = from_u16(module.module_spec->label);
        progress::report(progress, 76 + 20 * int(k) / 7, u"正在汇总%1排除记录…"_s.arg(label));
        const QualityMask mask = build_mask(d, module, checks, sequence, module.module_spec->screens_shortwave ? &screening : nullptr);
        if (mask.excluded_count == 0) continue;
        // The union over the modules: a record that several analyses exclude counts once in the
        // summary.
        excluded = excluded || mask.excluded;
        QStringList causes;
        for (const auto& [key, indices] : mask.causes) {
            // "drybulb:missing" and "drybulb:range" both yield "drybulb", and the check below then
            // names that field once in the reason.
            const QString prefix = key.section(u':', 0, 0);
            const QString cause = prefix == u"time" ? u"时间索引"_s : field_label(prefix);
            if (!causes.contains(cause)) causes << cause;
        }
        rows.add(SEVERITY_NOTICE, u"分析排除"_s, {}, hits_of(mask.excluded),
                 u"%1 因必要输入、物理范围或时间索引问题排除记录（%2）"_s.arg(label, causes.join(u"、"_s)),
                 u"只影响该分析模块，不改写 EPW"_s);
    }

    // Comes after the last add, because sorted() empties the list.
    report.issues = std::move(rows).sorted();
    report.summary.missing = any_missing.count();
    report.summary.core_missing = core_missing.count();
    report.summary.optional_missing = optional_missing.count();
    // The summary counts flagged records, not rows of the report: a record with several findings
    // counts once.
    report.summary.abnormal = abnormal.count();
    report.summary.excluded = excluded.count();
    progress::report(progress, 100, u"数据质量检查完成，正在更新界面…"_s);
    return report;
}

}  // namespace data_quality
}  // namespace tavoline
