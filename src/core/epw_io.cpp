#include "core/epw_io.h"

#include "core/epw_reading.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/progress.h"
#include "core/record_years.h"
#include "core/sha256.h"
#include "core/text_format.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace tavoline {

using text_encoding::Encoding;

// ---------------------------------------------------------------------------------------
// Dataset

std::uint64_t DatasetInstanceId::next() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// ---------------------------------------------------------------------------------------
// Import issues

namespace {

// The texts of the reader's issues that depend on the field alone, made once for the process:
// an issue's texts refer to them without copying or counting.
struct FieldIssueTexts {
    std::array<std::u16string, epw_io::N_DATA> fields;
    std::array<std::u16string, epw_io::N_DATA> handlings;
};

const FieldIssueTexts& field_issue_texts() {
    static const FieldIssueTexts texts = [] {
        FieldIssueTexts out;
        for (int k = 0; k < epw_io::N_DATA; ++k) {
            out.fields[std::size_t(k)] = epw_io::field_name(k).toStdU16String();
            out.handlings[std::size_t(k)] =
                u"已替换为该字段的 EPW 缺失编码 %1"_s.arg(text_format::qplain(epw_io::FIELDS[std::size_t(k)].fill_value()))
                    .toStdU16String();
        }
        return out;
    }();
    return texts;
}

QString unowned(const std::u16string& text) {
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

const QString MISSING_REASON = u"数据列缺失或为空"_s;
const QString NOT_A_NUMBER_REASON = u"非数字原值："_s;
const QString BEYOND_DOUBLES_REASON = u"数值超出可表示范围（绝对值大于约 1.8e308）："_s;

// A cell such as "1e309": a number, but one no double holds.
bool beyond_doubles(QStringView cell) {
    QByteArray text = cell.trimmed().toLatin1();
    if (text.startsWith('+')) text.remove(0, 1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), value);
    return error == std::errc::result_out_of_range && end == text.constData() + text.size();
}

}  // namespace

void ImportIssues::clear() {
    issues_.clear();
    quotes_.clear();
    stored_.clear();
}

void ImportIssues::add_missing(std::int64_t record, int field) {
    issues_.append({record, 0, std::uint8_t(field), ImportReason::missing});
}

void ImportIssues::add_not_a_number(std::int64_t record, int field, std::uint32_t quote) {
    issues_.append({record, quote, std::uint8_t(field), ImportReason::not_a_number});
}

std::uint32_t ImportIssues::quote(const QString& cell) {
    quotes_.append(cell);
    return std::uint32_t(quotes_.size() - 1);
}

void ImportIssues::add(std::int64_t record, const Texts& texts) {
    const int k = epw_io::field_index(texts.field);
    if (k >= 0 && texts.field == unowned(field_issue_texts().fields[std::size_t(k)]) &&
        texts.handling == unowned(field_issue_texts().handlings[std::size_t(k)])) {
        if (texts.reason == MISSING_REASON) return add_missing(record, k);
        for (const QString& prefix : {NOT_A_NUMBER_REASON, BEYOND_DOUBLES_REASON}) {
            if (!texts.reason.startsWith(prefix)) continue;
            const QStringView cell = QStringView(texts.reason).sliced(prefix.size());
            if (quotes_.isEmpty() || quotes_.back() != cell) quote(cell.toString());
            return add_not_a_number(record, k, std::uint32_t(quotes_.size() - 1));
        }
    }
    if (stored_.isEmpty() || !(stored_.back() == texts)) stored_.append(texts);
    issues_.append({record, std::uint32_t(stored_.size() - 1), 0, ImportReason::stored});
}

QString ImportIssues::field_text(const ImportIssue& issue) const {
    if (issue.reason == ImportReason::stored) return stored_[issue.detail].field;
    return unowned(field_issue_texts().fields[issue.field]);
}

QString ImportIssues::reason_text(const ImportIssue& issue) const {
    switch (issue.reason) {
        case ImportReason::missing: return MISSING_REASON;
        case ImportReason::not_a_number: {
            const QString& cell = quotes_[issue.detail];
            return (beyond_doubles(cell) ? BEYOND_DOUBLES_REASON : NOT_A_NUMBER_REASON) + cell;
        }
        case ImportReason::stored: break;
    }
    return stored_[issue.detail].reason;
}

QString ImportIssues::handling_text(const ImportIssue& issue) const {
    if (issue.reason == ImportReason::stored) return stored_[issue.detail].handling;
    return unowned(field_issue_texts().handlings[issue.field]);
}

ImportIssues::Texts ImportIssues::texts(const ImportIssue& issue) const {
    return {field_text(issue), reason_text(issue), handling_text(issue)};
}

bool operator==(const ImportIssues& a, const ImportIssues& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ImportIssue& x = a[i];
        const ImportIssue& y = b[i];
        if (x.record != y.record || x.reason != y.reason) return false;
        switch (x.reason) {
            case ImportReason::missing:
                if (x.field != y.field) return false;
                break;
            case ImportReason::not_a_number:
                if (x.field != y.field || a.quotes_[x.detail] != b.quotes_[y.detail]) return false;
                break;
            case ImportReason::stored:
                if (!(a.stored_[x.detail] == b.stored_[y.detail])) return false;
                break;
        }
    }
    return true;
}

bool HeaderRaw::empty() const {
    return std::none_of(HEADER_KEYS.begin(), HEADER_KEYS.end(),
                        [this](const HeaderKey& key) { return (this->*key.line).has_value(); });
}

QStringList EPWFrame::column_names() {
    QStringList names;
    for (int k = 0; k < epw_io::N_DATA; ++k) names << epw_io::field_name(k);
    names << u"year"_s << u"month"_s << u"day"_s << u"hour"_s;
    return names;
}

const IntColumn& EPWData::get_time(QAnyStringView name) const {
    if (name == u"year") return year;
    if (name == u"month") return month;
    if (name == u"day") return day;
    if (name == u"hour") return hour;
    if (name == u"minute") return minute;
    throw KeyError(u"未知 EPW 时间列: %1"_s.arg(name.toString()));
}

FieldView EPWData::get(QAnyStringView name) { return field(epw_io::require_field_index(name)); }

ConstFieldView EPWData::get(QAnyStringView name) const {
    return field(epw_io::require_field_index(name));
}

FieldView EPWData::field(int index) {
    Q_ASSERT(index >= 0 && index < epw_io::N_DATA);
    if (data.rows() == 0) return {nullptr, 0, Eigen::InnerStride<>(epw_io::N_DATA)};
    return {data.data() + index, data.rows(), Eigen::InnerStride<>(data.cols())};
}

ConstFieldView EPWData::field(int index) const {
    Q_ASSERT(index >= 0 && index < epw_io::N_DATA);
    if (data.rows() == 0) return {nullptr, 0, Eigen::InnerStride<>(epw_io::N_DATA)};
    return {data.data() + index, data.rows(), Eigen::InnerStride<>(data.cols())};
}

void EPWData::set(QAnyStringView name, double value) { get(name).setConstant(value); }

void EPWData::set(QAnyStringView name, const epw_io::FieldValues& values) {
    FieldView column = get(name);
    if (values.size() != n_rows || column.size() != n_rows)
        throw ValueError(u"字段 %1 需要 %2 个值，实际为 %3 个"_s.arg(name.toString())
                             .arg(n_rows)
                             .arg(values.size()));
    column = values;
}

bool EPWData::has_feb29() const {
    if (month.size() != day.size()) return false;
    return ((month == 2) && (day == 29)).any();
}

QString EPWData::coverage_label() const {
    const bool feb29 = has_feb29();
    if (n_rows == 8784 && feb29) return u"闰年全年（366天 / 8,784小时）"_s;
    if (n_rows == 8760 && !feb29) return u"普通全年（365天 / 8,760小时）"_s;
    return u"非标准时段（%1行）"_s.arg(n_rows);
}

std::vector<LocalTimestamp> EPWData::datetime_index() const {
    return time_model::datetime_index(time_columns(), QStringLiteral("bucket"));
}

namespace {

// The last report and the time columns it was made from. Every page asks for the report of
// the same data many times over, and an edit of the values leaves the time columns as they
// were: one report serves them all until the time itself differs.
struct SequenceMemo {
    std::mutex mutex;
    std::array<IntColumn, 5> columns;
    std::optional<SequenceReport> report;

    static std::array<const IntColumn*, 5> of(const EPWData& d) { return {&d.year, &d.month, &d.day, &d.hour, &d.minute}; }

    bool describes(const EPWData& d) const {
        if (!report) return false;
        const auto wanted = of(d);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const IntColumn& have = columns[k];
            if (have.size() != wanted[k]->size() || !(have == *wanted[k]).all()) return false;
        }
        return true;
    }
};

}  // namespace

SequenceReport EPWData::time_quality_report() const {
    static SequenceMemo memo;
    {
        const std::lock_guard lock(memo.mutex);
        if (memo.describes(*this)) return *memo.report;
    }
    SequenceReport report = time_model::sequence_report(time_columns());
    const std::lock_guard lock(memo.mutex);
    const auto columns = SequenceMemo::of(*this);
    for (std::size_t k = 0; k < columns.size(); ++k) memo.columns[k] = *columns[k];
    memo.report = report;
    return report;
}

EPWFrame EPWData::to_dataframe() const {
    EPWFrame frame;
    frame.index = time_model::dated_index(time_columns());
    frame.fields = data;
    frame.year = year;
    frame.month = month;
    frame.day = day;
    frame.hour = hour;
    return frame;
}

namespace epw_io {

std::shared_ptr<const EPWData> immutable_snapshot(const EPWData* data) {
    // Eigen columns are copied; Qt texts are implicitly shared with atomic counts and
    // detach on the first write, so the copy shares no mutable state with the original.
    if (!data) return nullptr;
    return std::make_shared<const EPWData>(*data);
}

std::shared_ptr<const EPWData> immutable_snapshot(const std::shared_ptr<const EPWData>& data) {
    return immutable_snapshot(data.get());
}

QString record_time_text(const EPWData& data, Eigen::Index index, QAnyStringView name, bool pad, bool with_year) {
    const QString semantic = is_interval_value(name) ? QStringLiteral("interval") : QStringLiteral("state");
    return time_model::format_record(data.time_columns(), index, semantic, pad, with_year);
}

// ---------------------------------------------------------------------------------------
// Reading
//
// One reader for two kinds of text: the raw bytes of an ASCII file (nearly every weather file)
// and the decoded text of any other. Its steps take std::basic_string_view of char or char16_t,
// so both read by the same rules and give the same results.

namespace {

template <typename Ch>
using TextView = std::basic_string_view<Ch>;

std::u16string_view u16(QStringView text) { return {text.utf16(), std::size_t(text.size())}; }

QString to_qstring(std::u16string_view text) {
    return QStringView(text.data(), qsizetype(text.size())).toString();
}

QString to_qstring(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// White space as Python's str.strip() sees it.
bool is_space(char16_t u) { return QChar(u).isSpace() || (u >= 0x1c && u <= 0x1f); }

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f); }

template <typename Ch>
TextView<Ch> trimmed(TextView<Ch> text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Eight ASCII bytes at once in a 64-bit word.
namespace swar {
static_assert(std::endian::native == std::endian::little, "the lowest byte of a word is its first");

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

std::uint64_t load(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;  // little-endian: the first byte is the lowest
}

// The high bit of each zero byte, exactly: no carry crosses from one byte to the next.
std::uint64_t zero_bytes(std::uint64_t word) {
    constexpr std::uint64_t LOW_BITS = 0x7f7f7f7f7f7f7f7fULL;
    return ~(((word & LOW_BITS) + LOW_BITS) | word | LOW_BITS);
}
}  // namespace swar

template <typename Ch>
bool is_line_break(Ch ch) {
    const auto c = char32_t(std::make_unsigned_t<Ch>(ch));
    if (c < 0x20) return (c >= 0x0a && c <= 0x0d) || (c >= 0x1c && c <= 0x1e);
    return c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Lines as Python's str.splitlines() gives them, without the trailing lines that are empty or
// hold only white space: a final line break opens no new line. Stops after `max_lines`
// lines plus one, so that a flood of lines costs nothing before it is refused.
template <typename Ch>
std::vector<TextView<Ch>> split_lines(TextView<Ch> text, std::size_t max_lines) {
    std::size_t last = text.size();
    while (last > 0 && is_space(text[last - 1])) --last;
    std::vector<TextView<Ch>> lines;
    if (last == 0) return lines;
    const Ch* const chars = text.data();
    std::size_t end = last;
    while (end < text.size() && !is_line_break(chars[end])) ++end;
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if constexpr (std::is_same_v<Ch, char>) {
            // Eight bytes at a time past those that cannot break a line (none below 0x20; the
            // bytes are ASCII, so no sum carries into the next byte).
            while (i + 8 <= end && ((swar::load(chars + i) + 0x6060606060606060ULL) & swar::HIGH_BITS) == swar::HIGH_BITS)
                i += 8;
            if (i >= end) break;
        }
        if (!is_line_break(chars[i])) continue;
        lines.push_back(text.substr(start, i - start));
        if (lines.size() > max_lines) return lines;
        if (chars[i] == u'\r' && i + 1 < end && chars[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    lines.push_back(text.substr(start, end - start));
    return lines;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lower_word[i]) return false;
    }
    return true;
}

// The whole grammar on trimmed, non-empty ASCII text: optional sign, digits with an optional
// point, optional exponent, or the words nan, inf and infinity in any case.
std::optional<double> parse_decimal_grammar(std::string_view s) {
    std::size_t i = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') ++i;
    const std::size_t body = i;
    if (equals_ignoring_case(s.substr(body), "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (equals_ignoring_case(s.substr(body), "inf") || equals_ignoring_case(s.substr(body), "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();

    // The grammar is checked here: from_chars alone would also take "nan(...)" and the like.
    // Out-of-range results need the magnitude: the value lies in [10^(m-1), 10^m) with
    // m = place + exponent, place counting the significant digits before the point, or minus
    // the zeros after it.
    const auto is_digit = [&](std::size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
    std::size_t digits = 0;
    std::int64_t place = 0;
    bool significant = false;
    for (; is_digit(i); ++i, ++digits) {
        if (s[i] != '0') significant = true;
        if (significant) ++place;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; is_digit(i); ++i, ++digits) {
            if (significant) continue;
            if (s[i] != '0') significant = true;
            else --place;
        }
    }
    if (digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool exponent_negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!is_digit(i)) return std::nullopt;
        for (; is_digit(i); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
        if (exponent_negative) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;

    double value = 0.0;
    const char* const last = s.data() + s.size();
    const auto [end, ec] = std::from_chars(s.data() + body, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of doubles: overflow gives infinity and underflow zero, as float() does.
        value = significant && place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Digits with an optional point, at most 15 of them and no exponent: the form of nearly every
// EPW cell. The digits as an integer are exact, and so is every power of ten up to 10^22, so
// one division rounds once and gives the nearest double, which is what from_chars gives.
std::optional<double> short_plain_decimal(const char* p, const char* const last) {
    static constexpr double POWERS[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (last - p > 16) return std::nullopt;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; p < last; ++p) {
        const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - unsigned('0');
        if (digit < 10) {
            mantissa = mantissa * 10 + digit;
            ++digits;
            decimals += point;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || digits > 15) return std::nullopt;
    return decimals == 0 ? double(mantissa) : double(mantissa) / POWERS[decimals];
}

// A decimal floating-point number in the grammar above, on trimmed text.
std::optional<double> parse_trimmed_decimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // A plain number that from_chars takes whole is in the grammar; everything else (words,
    // '+', out of range, no number) is decided by the grammar itself.
    const bool negative = s[0] == '-';
    const char* const first = s.data() + (negative || s[0] == '+' ? 1 : 0);
    const char* const last = s.data() + s.size();
    if (const std::optional<double> value = short_plain_decimal(first, last)) return negative ? -*value : *value;
    if (first < last && ((*first >= '0' && *first <= '9') || *first == '.')) {
        double value = 0.0;
        const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
        if (ec == std::errc() && end == last) return negative ? -value : value;
    }
    return parse_decimal_grammar(s);
}

std::optional<double> parse_trimmed_decimal(std::u16string_view text) {
    if (text.empty()) return std::nullopt;
    char small[64] = {};
    std::string large;
    char* buffer = small;
    if (text.size() > sizeof small) {
        large.resize(text.size());
        buffer = large.data();
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0x80) return std::nullopt;
        buffer[i] = char(text[i]);
    }
    return parse_trimmed_decimal(std::string_view(buffer, text.size()));
}

// A decimal floating-point number in the grammar above; white space around is allowed.
template <typename Ch>
std::optional<double> parse_decimal(TextView<Ch> cell) {
    return parse_trimmed_decimal(trimmed(cell));
}

std::optional<double> parse_decimal(QStringView cell) { return parse_decimal(u16(cell)); }

// Python slices by code point; a surrogate pair is never cut in half.
QString first_code_points(std::u16string_view text, std::size_t count) {
    std::size_t units = 0;
    for (std::size_t points = 0; points < count && units < text.size(); ++points)
        units += (QChar::isHighSurrogate(text[units]) && units + 1 < text.size() &&
                  QChar::isLowSurrogate(text[units + 1]))
                     ? 2
                     : 1;
    return to_qstring(text.substr(0, units));
}

QString first_code_points(std::string_view text, std::size_t count) { return to_qstring(text.substr(0, count)); }

// At most `N` comma-separated parts of a line, and how many parts the line has in all.
template <typename Ch, std::size_t N>
std::size_t split_commas(TextView<Ch> line, std::array<TextView<Ch>, N>& parts) {
    std::size_t count = 0;
    std::size_t start = 0;
    const Ch* const chars = line.data();
    const std::size_t size = line.size();
    const auto cut = [&](std::size_t comma) {
        if (count < N) parts[count] = TextView<Ch>(chars + start, comma - start);
        ++count;
        start = comma + 1;
    };
    std::size_t i = 0;
    if constexpr (std::is_same_v<Ch, char>) {
        for (; i + 8 <= size; i += 8)
            for (std::uint64_t commas = swar::zero_bytes(swar::load(chars + i) ^ 0x2c2c2c2c2c2c2c2cULL); commas != 0;
                 commas &= commas - 1)
                cut(i + std::size_t(std::countr_zero(commas)) / 8);
    }
    for (; i < size; ++i)
        if (chars[i] == Ch(',')) cut(i);
    cut(size);
    return count;
}


// A time cell's whole number ("7", "1.0" and "2e3" alike); anything else refuses the file with
// the line and the field named: a fraction cut to its whole part would move the record in time
// without a word.
template <typename Ch>
std::int64_t parse_time_component(TextView<Ch> cell, const TimeField& field, std::int64_t record) {
    const TextView<Ch> text = trimmed(cell);
    const auto refused = [&](const QString& what) {
        return ValueError(u"EPW 第 %1 行（数据记录 %2）的“%3”字段%4，无法打开"_s
                              .arg(record + 8)
                              .arg(record)
                              .arg(QString::fromUtf16(field.label), what));
    };
    // The text as written: a number beyond the doubles' whole numbers would show rounded.
    const QString written = first_code_points(text, 80);
    if (text.empty()) throw refused(u"为空"_s);
    const std::optional<double> value = parse_trimmed_decimal(text);
    if (!value || std::isnan(*value)) throw refused(u"“%1”不是数字"_s.arg(written));
    if (std::isfinite(*value) && *value != std::trunc(*value)) throw refused(u"“%1”不是整数"_s.arg(written));
    const bool within = *value >= double(field.lowest()) && *value <= double(field.highest());
    if (!within)
        throw refused(u"值 %1 超出可保存的范围 %2 至 %3"_s.arg(written).arg(qlonglong(field.lowest())).arg(qlonglong(field.highest())));
    return static_cast<std::int64_t>(*value);
}

Location parse_location(const QString& line) {
    std::array<std::u16string_view, 10> parts;
    const std::size_t count = split_commas(u16(line), parts);
    Location location;
    QString* const texts[] = {&location.city, &location.state, &location.country,
                              &location.source, &location.wmo};
    for (std::size_t i = 0; i < 5; ++i)
        if (1 + i < count) *texts[i] = to_qstring(parts[1 + i]);

    struct Number {
        double Location::*member;
        const char16_t* label;
    };
    static constexpr Number numbers[] = {{&Location::latitude, u"纬度"},
                                         {&Location::longitude, u"经度"},
                                         {&Location::timezone, u"时区"},
                                         {&Location::elevation, u"海拔"}};
    for (std::size_t i = 0; i < 4; ++i) {
        if (6 + i >= count) break;
        const std::u16string_view part = parts[6 + i];
        const std::optional<double> value = parse_decimal(part);
        if (!value)
            throw ValueError(u"EPW 位置行的%1无法解析为数字：“%2”"_s.arg(
                QString::fromUtf16(numbers[i].label), to_qstring(part)));
        location.*numbers[i].member = *value;
    }
    return location;
}

// The file's bytes, refused before they are read when the path is no regular file (a FIFO
// would block, a device never end) or the file is beyond the size limit.
QByteArray read_file(const QString& path) {
    const auto too_large = [&](qint64 size) {
        return ValueError(u"EPW 文件过大（%1 MB），超过可打开的上限 %2 MB：%3"_s
                              .arg(text_format::qfixed(double(size) / (1024 * 1024), 1))
                              .arg(MAX_FILE_BYTES / (1024 * 1024))
                              .arg(path));
    };
    std::unique_ptr<file_io::RegularFile> file;
    try {
        file = std::make_unique<file_io::RegularFile>(path);
    } catch (const file_io::ReadError& e) {
        if (e.refusal() == file_io::ReadRefusal::NotRegular)
            throw FileError(u"无法打开 EPW 文件：%1（不是普通文件）"_s.arg(path));
        throw FileError(u"无法打开 EPW 文件：%1（%2）"_s.arg(path, e.message()));
    }
    if (file->size() > MAX_FILE_BYTES) throw too_large(file->size());
    QByteArray bytes;
    try {
        // A file that grew since it was measured is caught here.
        bytes = file->read_at_most(MAX_FILE_BYTES);
    } catch (const file_io::ReadError& e) {
        throw FileError(u"无法读取 EPW 文件：%1（%2）"_s.arg(path, e.message()));
    }
    if (bytes.size() > MAX_FILE_BYTES) throw too_large(bytes.size());
    return bytes;
}

bool is_ascii(QByteArrayView bytes) {
    unsigned char any = 0;
    for (const char c : bytes) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// The quote of each non-number cell, as its reason shows it: a column of the same garbage
// shares one.
template <typename Ch>
class CellQuotes {
public:
    std::uint32_t operator()(int k, TextView<Ch> cell, ImportIssues& issues) {
        Recent& recent = recent_[std::size_t(k)];
        if (!recent.quoted || recent.cell != cell) recent = {cell, issues.quote(first_code_points(cell, 80)), true};
        return recent.quote;
    }

private:
    struct Recent {
        TextView<Ch> cell;  // into the file's text, which outlives the reader
        std::uint32_t quote = 0;
        bool quoted = false;
    };
    std::array<Recent, N_DATA> recent_;
};

// A text that repeats from record to record (the flags, the weather codes) is one shared
// string, not one allocation per record.
template <typename Ch>
class RepeatedText {
public:
    const QString& operator()(TextView<Ch> text) {
        if (!filled_ || text != last_) {
            last_ = text;  // into the file's text, which outlives the reader
            value_ = to_qstring(text);
            filled_ = true;
        }
        return value_;
    }

private:
    bool filled_ = false;
    TextView<Ch> last_;
    QString value_;
};

constexpr int WEATHER_CODES = 21;  // pres_weather_codes
static_assert(FIELDS[WEATHER_CODES].name == "pres_weather_codes");

// The trimmed code cell once it reads as a number; a longer text is no code to keep.
template <typename Ch>
QString weather_code_text(TextView<Ch> text, RepeatedText<Ch>& repeated) {
    return text.size() <= 16 ? repeated(text) : QString();
}

// The decimals a number's text carries: the digits after its point less its exponent
// ("94.38": 2, "1.5e2": 0, "2e-3": 3), within what the writer keeps.
template <typename Ch>
int text_decimals(TextView<Ch> text) {
    const auto is_digit = [&](std::size_t at) { return at < text.size() && text[at] >= Ch('0') && text[at] <= Ch('9'); };
    std::size_t i = 0;
    while (i < text.size() && text[i] != Ch('.') && text[i] != Ch('e') && text[i] != Ch('E')) ++i;
    std::int64_t decimals = 0;
    if (i < text.size() && text[i] == Ch('.'))
        for (++i; is_digit(i); ++i) ++decimals;
    if (i < text.size() && (text[i] == Ch('e') || text[i] == Ch('E'))) {
        ++i;
        const bool negative = i < text.size() && text[i] == Ch('-');
        if (i < text.size() && (text[i] == Ch('+') || text[i] == Ch('-'))) ++i;
        std::int64_t exponent = 0;
        for (; is_digit(i); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - Ch('0')), 1'000);
        decimals += negative ? exponent : -exponent;
    }
    return int(std::clamp<std::int64_t>(decimals, 0, MAX_SOURCE_DECIMALS));
}

// A report at every whole percent of the records.
class RecordProgress {
public:
    RecordProgress(ProgressSink* sink, Eigen::Index total) : sink_(sink), total_(std::max<Eigen::Index>(total, 1)) {}
    void at(Eigen::Index done) {
        if (!sink_ || done < next_) return;
        const int percent = int(done * 100 / total_);
        sink_->report(percent, u"正在读取 EPW 数据记录 %1 / %2…"_s.arg(done).arg(total_));
        next_ = ((Eigen::Index(percent) + 1) * total_ + 99) / 100;
    }

private:
    ProgressSink* sink_;
    Eigen::Index total_;
    Eigen::Index next_ = 0;
};

template <typename Ch>
EPWData read_lines(TextView<Ch> text, Encoding encoding, const QString& path, ProgressSink* progress) {
    const std::vector<TextView<Ch>> lines = split_lines(text, std::size_t(8 + MAX_RECORDS));
    if (lines.size() < 9) throw ValueError(u"EPW 文件行数过少，无法解析：%1"_s.arg(path));
    if (lines.size() > std::size_t(8 + MAX_RECORDS))
        throw ValueError(u"EPW 文件的数据记录超过 %1 条上限，无法打开：%2"_s.arg(QLocale(QLocale::English).toString(qlonglong(MAX_RECORDS)), path));

    EPWData result;
    result.encoding = encoding;
    for (std::size_t i = 0; i < HEADER_KEYS.size(); ++i) {
        if (lines[i].size() > std::size_t(MAX_CELL_CHARS))
            throw ValueError(u"EPW 表头第 %1 行超过 %2 KB 上限，无法打开：%3"_s.arg(i + 1).arg(MAX_CELL_CHARS / 1024).arg(path));
        result.header_raw.*HEADER_KEYS[i].line = to_qstring(lines[i]);
    }
    result.location = parse_location(*result.header_raw.location);

    const Eigen::Index n = Eigen::Index(lines.size()) - 8;
    IntColumn* const time_columns[] = {&result.year, &result.month, &result.day, &result.hour,
                                       &result.minute};
    for (IntColumn* column : time_columns) column->resize(n);
    result.flags.reserve(n);
    result.weather_code_texts.reserve(n);
    result.data.resize(n, N_DATA);

    CellQuotes<Ch> quotes;
    RecordProgress record_progress(progress, n);
    RepeatedText<Ch> flag_texts;
    RepeatedText<Ch> code_texts;
    // One part more than a record has, to tell a trailing comma from a field too many.
    std::array<TextView<Ch>, 6 + N_DATA + 1> parts;
    for (Eigen::Index r = 0; r < n; ++r) {
        const std::int64_t record = r + 1;
        record_progress.at(r);
        const std::size_t count = split_commas(lines[std::size_t(r + 8)], parts);
        if (count < 6)
            throw ValueError(u"EPW 数据记录 %1 少于 6 个时间/标志字段"_s.arg(record));
        if (count > std::size_t(6 + N_DATA + 1) || (count == std::size_t(6 + N_DATA + 1) && !trimmed(parts.back()).empty()))
            result.overlong_records.push_back(r);
        for (std::size_t c = 0; c < std::min(count, parts.size()); ++c)
            if (parts[c].size() > std::size_t(MAX_CELL_CHARS))
                throw ValueError(u"EPW 数据记录 %1 的第 %2 列超过 %3 KB 上限，无法打开"_s.arg(record)
                                     .arg(c + 1)
                                     .arg(MAX_CELL_CHARS / 1024));
        for (std::size_t c = 0; c < 5; ++c) (*time_columns[c])(r) = parse_time_component(parts[c], TIME_FIELDS[c], record);
        result.flags.append(flag_texts(parts[5]));

        double* const row = result.data.data() + r * N_DATA;
        QString code_text;
        for (int k = 0; k < N_DATA; ++k) {
            const std::size_t column = std::size_t(6 + k);
            const TextView<Ch> cell = column < count ? parts[column] : TextView<Ch>();
            const TextView<Ch> text = trimmed(cell);
            const std::optional<double> value = parse_trimmed_decimal(text);
            // nan, inf and numbers beyond the doubles are no values a field can hold: like
            // any other text that is no number, they are repaired and reported.
            if (value && std::isfinite(*value)) {
                row[k] = *value;
                if (k == WEATHER_CODES) {
                    code_text = weather_code_text(text, code_texts);
                } else if (const int places = text_decimals(text); places > decimals(FIELDS[std::size_t(k)].format)) {
                    // Only a file that carries more than the formats pays for the table.
                    if (result.source_decimals.empty()) result.source_decimals.resize(std::size_t(n * N_DATA));
                    result.source_decimals[std::size_t(r * N_DATA + k)] = std::uint8_t(places);
                }
                continue;
            }
            const bool present = !text.empty();
            row[k] = FIELDS[std::size_t(k)].fill_value();
            if (present) result.import_issues.add_not_a_number(record, k, quotes(k, cell, result.import_issues));
            else result.import_issues.add_missing(record, k);
        }
        result.weather_code_texts.append(std::move(code_text));
    }

    result.source_file = path;
    result.n_rows = n;
    if (n > 0) result.year0 = result.year(0);
    result.leap = result.holds_leap_year();
    return result;
}

// The line, counted from 1, that holds byte `at`; line ends as the reader splits lines.
qsizetype line_of(const QByteArray& bytes, qsizetype at) {
    qsizetype line = 1;
    for (qsizetype i = 0; i < at; ++i) {
        const char c = bytes[i];
        // Bytes above ASCII break no line here: in UTF-8 they are parts of characters.
        if (std::uint8_t(c) >= 0x80 || !is_line_break(c)) continue;
        if (c == '\r' && i + 1 < at && bytes[i + 1] == '\n') ++i;
        ++line;
    }
    return line;
}

EPWData parse_file(const QString& path, bool raw_bytes_allowed, ProgressSink* progress, FileDigest* digest = nullptr) {
    const QByteArray bytes = read_file(path);
    if (digest) {
        *digest = {QString::fromLatin1(Sha256::hash(bytes).toHex().toUpper()), std::int64_t(bytes.size())};
    }
    // UTF-16 and UTF-32 files hold NUL bytes; no text file in a supported encoding does.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        throw ValueError(u"EPW 文件第 %1 行含有 NUL 字节：文件不是受支持编码（UTF-8、GB 18030 或 Windows-1252）的文本文件，"
                         u"或该行已损坏：%2"_s.arg(line_of(bytes, nul)).arg(path));
    // ASCII is valid UTF-8 and reads alike in every supported encoding: its bytes are its text.
    if (raw_bytes_allowed && is_ascii(bytes))
        return read_lines(std::string_view(bytes.constData(), std::size_t(bytes.size())), Encoding::Utf8, path,
                          progress);
    text_encoding::Decoded decoded = text_encoding::decode(bytes);
    const QString& text = decoded.text;
    return read_lines(u16(text), decoded.encoding, path, progress);
}

}  // namespace

EPWData parse(const QString& path, FileDigest* digest) { return parse_file(path, true, nullptr, digest); }

EPWData parse_with_progress(const QString& path, ProgressSink& progress, FileDigest* digest) {
    return parse_file(path, true, &progress, digest);
}

namespace detail {
EPWData parse_decoded(const QString& path) { return parse_file(path, false, nullptr); }
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Coverage

QStringList implausible_location_values(const Location& location) {
    struct Entry {
        QString name;
        double value;
        double lowest;
        double highest;
        QString unit;
    };
    const Entry entries[] = {
        {u"纬度"_s, location.latitude, -LATITUDE_LIMIT, LATITUDE_LIMIT, u"°"_s},
        {u"经度"_s, location.longitude, -LONGITUDE_LIMIT, LONGITUDE_LIMIT, u"°"_s},
        {u"时区"_s, location.timezone, TIMEZONE_LOWEST, TIMEZONE_HIGHEST, u" h"_s},
        {u"海拔"_s, location.elevation, ELEVATION_LOWEST, ELEVATION_HIGHEST, u" m"_s},
    };
    QStringList out;
    for (const Entry& e : entries) {
        if (e.value >= e.lowest && e.value <= e.highest) continue;  // NaN is in no range
        out << u"%1 %2%3（应在 %4～%5%3）"_s.arg(e.name, QString::number(e.value, 'g', 6), e.unit)
                   .arg(e.lowest)
                   .arg(e.highest);
    }
    return out;
}

std::optional<double> plausible_elevation(const EPWData& data) {
    if (!data.location) return std::nullopt;
    const double z = data.location->elevation;
    if (!(z >= ELEVATION_LOWEST && z <= ELEVATION_HIGHEST)) return std::nullopt;
    return z;
}

std::vector<CoverageIssue> coverage_issues(const EPWData& data) {
    std::vector<CoverageIssue> issues;
    const auto year = [&issues](const QString& text) { issues.push_back({CoverageKind::year_length, text}); };
    const auto sequence = [&issues](const QString& text) { issues.push_back({CoverageKind::time_sequence, text}); };
    const bool feb29 = data.has_feb29();
    if (data.n_rows != 8760 && data.n_rows != 8784)
        year(u"数据行数为 %1，不是标准全年 8,760 或 8,784 小时"_s.arg(data.n_rows));
    if (data.n_rows == 8784 && !feb29) year(u"文件有 8,784 行，但日期中没有 2月29日"_s);
    if (data.n_rows == 8760 && feb29) year(u"文件包含 2月29日，但总行数仍为 8,760"_s);

    // A short or absent holidays line declares no leap year; the warning names what it holds.
    const QStringList holidays = data.header_raw.holidays.value_or(QString()).split(u',');
    const QString declared = holidays.size() >= 2 ? holidays[1].trimmed() : QString();
    const bool header_leap = declared.compare(u"yes", Qt::CaseInsensitive) == 0;
    if (header_leap != feb29)
        // Built by concatenation: "%22月" would read as placeholder 22.
        year(u"EPW表头的 LeapYear Observed="_s + (declared.isEmpty() ? u"（空）"_s : declared) +
             u" 与实际日期"_s + (feb29 ? u"包含"_s : u"不包含"_s) + u"2月29日不一致"_s);
    for (const QString& fault : record_years::layout(data.time_columns()).faults)
        issues.push_back({CoverageKind::years, fault});

    const SequenceReport report = data.time_quality_report();
    if (!report.invalid_indices.empty())
        sequence(u"存在 %1 条年月日时分越界记录"_s.arg(qsizetype(report.invalid_indices.size())));
    if (!report.duplicate_indices.empty())
        sequence(u"存在 %1 条重复小时记录"_s.arg(qsizetype(report.duplicate_indices.size())));
    if (!report.out_of_order_indices.empty())
        sequence(u"存在 %1 处时间倒序记录"_s.arg(qsizetype(report.out_of_order_indices.size())));
    if (!report.gap_after.empty())
        sequence(u"时间序列存在 %1 处缺口，共缺少 %2 个小时"_s.arg(qsizetype(report.gap_after.size()))
                     .arg(report.missing_hour_count));
    if (!data.overlong_records.empty()) {
        const std::int64_t first = data.overlong_records.front() + 1;
        issues.push_back({CoverageKind::field_count,
                          u"%1 条记录的字段多于 EPW 的 %2 个（首条为第 %3 条记录，文件第 %4 行）：其中某个数值可能用逗号作小数点"
                          u"（如“1,5”被读成 1 和 5 两个字段），其后各字段已错位。请在原文件中改用小数点后重新打开"_s
                              .arg(qsizetype(data.overlong_records.size()))
                              .arg(6 + N_DATA)
                              .arg(first)
                              .arg(first + 8)});
    }
    return issues;
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Python's round() to a whole number, -0 written as 0.
double round_half_even(double x) { return text_format::round_half_even(x) + 0.0; }

}  // namespace

std::string cell_text(double value, int decimals) {
    return text_format::fixed(decimals == 0 ? round_half_even(value) : value, decimals);
}

namespace {

// Powers of ten up to the most decimals a source cell keeps, each the double nearest to it.
constexpr std::array<double, MAX_SOURCE_DECIMALS + 1> POWERS_OF_TEN{
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30};

// Parts of the last decimal below which two values written alike are the same value.
constexpr double LAST_DECIMAL_SHARE = 1e-9;
// Units of a value's floating-point resolution that arithmetic may have moved it by.
constexpr double RESOLUTION_UNITS = 8.0;

}  // namespace

bool negligible(double difference, double value, int decimals) {
    const int d = std::clamp(decimals, 0, MAX_SOURCE_DECIMALS);
    return std::abs(difference) <= LAST_DECIMAL_SHARE / POWERS_OF_TEN[std::size_t(d)] +
                                       RESOLUTION_UNITS * std::numeric_limits<double>::epsilon() * std::abs(value);
}

int needed_decimals(double value, int least) {
    if (!std::isfinite(value)) return least;
    for (int d = least; d < MAX_WRITTEN_DECIMALS; ++d) {
        const double scale = POWERS_OF_TEN[std::size_t(d)];
        const double written = std::nearbyint(value * scale) / scale;
        if (negligible(value - written, value, d)) return d;
    }
    return std::max(least, MAX_WRITTEN_DECIMALS);
}

int written_decimals(const EPWData& data, Eigen::Index record, int field) {
    const int own = decimals(FIELDS[std::size_t(field)].format);
    if (field == WEATHER_CODES || record < 0 || record >= data.n_rows || data.data.cols() != N_DATA) return own;
    const double value = data.data(record, field);
    const bool kept = data.source_decimals.size() == std::size_t(data.n_rows * N_DATA);
    const int source = kept ? std::max<int>(own, data.source_decimals[std::size_t(record * N_DATA + field)]) : own;
    // A value that is still zero at every decimal the writer would spend on it ("1e-320", a
    // subnormal) is zero as the field writes it: there is no digit to keep.
    const int needed = needed_decimals(value, source);
    if (std::nearbyint(value * POWERS_OF_TEN[std::size_t(std::min(needed, MAX_SOURCE_DECIMALS))]) == 0.0) return own;
    return needed;
}

namespace {

void append_int(QByteArray& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void append_ascii(QByteArray& out, const std::string& text) { out.append(text.data(), qsizetype(text.size())); }

void append_value(QByteArray& out, double value, int places) { append_ascii(out, cell_text(value, places)); }

void append_value(QByteArray& out, double value, FieldFormat format) { append_value(out, value, decimals(format)); }

void check_writable(const EPWData& data) {
    const Eigen::Index n = data.n_rows;
    const bool consistent = n >= 0 && data.year.size() == n && data.month.size() == n &&
                            data.day.size() == n && data.hour.size() == n &&
                            data.minute.size() == n && data.data.rows() == n &&
                            (n == 0 || data.data.cols() == N_DATA);
    if (!consistent) throw ValueError(u"EPW 数据集的列长度与记录数 %1 不一致，无法写出 EPW"_s.arg(n));
}

QString location_line(const EPWData& data) {
    if (data.header_raw.location && !data.header_raw.location->isEmpty()) return *data.header_raw.location;
    if (!data.location) throw ValueError(u"数据集缺少位置信息，无法生成 EPW 表头第 1 行"_s);
    const Location& l = *data.location;
    return QStringList{u"LOCATION"_s, l.city, l.state, l.country, l.source, l.wmo,
                       text_format::qfixed(l.latitude, 2), text_format::qfixed(l.longitude, 2),
                       text_format::qfixed(l.timezone, 1), text_format::qfixed(l.elevation, 2)}
        .join(u',');
}

// A code without a text as read is written with all nine positions: each position is a code.
void append_weather_code(QByteArray& out, double value) {
    const double rounded = round_half_even(value);
    if (rounded >= 0 && rounded <= 999'999'999) {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::int64_t(rounded));
        out.append(9 - (result.ptr - buffer), '0');
        out.append(buffer, result.ptr - buffer);
        return;
    }
    append_value(out, value, FieldFormat::i);
}

// The code's text as read while its value is unchanged.
bool keeps_text_as_read(const QString* as_read, double value) {
    return as_read && !as_read->isEmpty() && parse_decimal(*as_read) == value;
}

void append_weather_code(QByteArray& out, double value, const QString* as_read) {
    if (keeps_text_as_read(as_read, value)) out.append(as_read->toLatin1());
    else append_weather_code(out, value);
}

enum class TextsFit : unsigned char { Yes, CannotHold, ReadAsAnother };

// Whether the reader, which recognises a file's encoding from its bytes, takes the written
// texts back as they are: GB 18030 bytes may happen to be valid UTF-8, windows-1252 ones may
// come in pairs. The data cells between the texts are ASCII and do not sway it.
bool read_back_unchanged(const QByteArray& head, const std::vector<QByteArray>& flags, const QStringList& header,
                         const EPWData& data) {
    QByteArray bytes = head;
    QString texts = header.join(u'\n') + u'\n';
    for (std::size_t r = 0; r < flags.size(); ++r) {
        bytes.append(flags[r]).append('\n');
        texts.append(data.flags[qsizetype(r)]).append(u'\n');
    }
    return text_encoding::decode(bytes).text == texts;
}

// The header lines and flag texts in one encoding, when it holds them and they read back.
TextsFit encoded_texts(const EPWData& data, const QStringList& header, Encoding encoding, QByteArray& head,
                       std::vector<QByteArray>& flags) {
    head.clear();
    for (const QString& line : header) {
        std::optional<QByteArray> bytes = text_encoding::encode(line, encoding);
        if (!bytes) return TextsFit::CannotHold;
        head.append(*bytes);
        head.append('\n');
    }
    flags.clear();
    flags.reserve(std::size_t(std::min<qsizetype>(data.flags.size(), data.n_rows)));
    for (qsizetype r = 0; r < data.flags.size() && r < data.n_rows; ++r) {
        std::optional<QByteArray> bytes = text_encoding::encode(data.flags[r], encoding);
        if (!bytes) return TextsFit::CannotHold;
        flags.push_back(std::move(*bytes));
    }
    return read_back_unchanged(head, flags, header, data) ? TextsFit::Yes : TextsFit::ReadAsAnother;
}

struct EpwBytes {
    QByteArray bytes;
    WriteResult result;
};

EpwBytes epw_bytes(const EPWData& data, const std::optional<QString>& design_conditions) {
    static const char16_t* const defaults[] = {
        nullptr,
        u"DESIGN CONDITIONS,0",
        u"TYPICAL/EXTREME PERIODS,0",
        u"GROUND TEMPERATURES,0",
        u"HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,0",
        u"COMMENTS 1, NA",
        u"COMMENTS 2, NA",
        u"DATA PERIODS,1,1,Data,Sunday,1/1,12/31",
    };
    QStringList header;
    for (std::size_t i = 0; i < HEADER_KEYS.size(); ++i) {
        const std::optional<QString>& stored = data.header_raw.*HEADER_KEYS[i].line;
        if (i == 0) header << location_line(data);
        else if (i == 1 && design_conditions) header << *design_conditions;
        else header << (stored ? *stored : QString::fromUtf16(defaults[i]));
    }

    EpwBytes built;
    built.result.encoding = data.encoding;
    QByteArray head;
    std::vector<QByteArray> flags;
    const TextsFit fit = encoded_texts(data, header, data.encoding, head, flags);
    if (fit != TextsFit::Yes) {
        built.result.encoding = Encoding::Utf8;
        built.result.note = (fit == TextsFit::CannotHold
                                 ? u"表头或标志文本含有 %1 编码无法表示的字符，文件已改用 UTF-8 编码保存"_s
                                 : u"表头或标志文本按 %1 编码写出后会被读成别的字符，文件已改用 UTF-8 编码保存"_s)
                                .arg(text_encoding::name(data.encoding));
        encoded_texts(data, header, Encoding::Utf8, head, flags);
    }

    QByteArray& out = built.bytes;
    out.reserve(qsizetype(data.n_rows) * 180 + head.size());
    out.append(head);
    const QString* const code_texts =
        data.weather_code_texts.size() == data.n_rows ? data.weather_code_texts.constData() : nullptr;
    const IntColumn* const time_columns[] = {&data.year, &data.month, &data.day, &data.hour, &data.minute};
    for (Eigen::Index r = 0; r < data.n_rows; ++r) {
        for (const IntColumn* column : time_columns) {
            append_int(out, (*column)(r));
            out.append(',');
        }
        if (std::size_t(r) < flags.size()) out.append(flags[std::size_t(r)]);
        const double* const row = data.data.data() + r * N_DATA;
        for (int k = 0; k < N_DATA; ++k) {
            out.append(',');
            // No file may hold "nan" or "inf": no reader of weather files takes them for a
            // value, and every one takes the missing code for what such a cell means.
            if (!std::isfinite(row[k])) {
                append_value(out, FIELDS[std::size_t(k)].fill_value(), FIELDS[std::size_t(k)].format);
                ++built.result.missing_codes_written;
            } else if (k == WEATHER_CODES)
                append_weather_code(out, row[k], code_texts ? code_texts + r : nullptr);
            else
                append_value(out, row[k], written_decimals(data, r, k));
        }
        out.append('\n');
    }
    return built;
}

}  // namespace

std::vector<std::pair<Eigen::Index, QString>> unusual_weather_code_texts(const EPWData& data) {
    std::vector<std::pair<Eigen::Index, QString>> texts;
    if (data.weather_code_texts.size() != data.n_rows || data.data.cols() != N_DATA) return texts;
    for (Eigen::Index r = 0; r < data.n_rows; ++r) {
        const QString& text = data.weather_code_texts[r];
        const double value = data.data(r, WEATHER_CODES);
        if (!keeps_text_as_read(&text, value)) continue;
        QByteArray written;
        append_weather_code(written, value);
        if (text != QLatin1StringView(written)) texts.emplace_back(r, text);
    }
    return texts;
}

WriteResult write(const QString& path, const EPWData& data, const std::optional<QString>& design_conditions,
                  ProgressSink* progress) {
    check_writable(data);
    EpwBytes built = epw_bytes(data, design_conditions);

    QString notice;
    try {
        notice = file_io::write_file(path, built.bytes, {.progress = progress});
    } catch (const file_io::WriteError& e) {
        const QString wording = e.stage() == file_io::Stage::Open ? u"无法写入 EPW 文件：%1（%2）"_s
                                : e.kept_original()                ? u"写入 EPW 文件失败，原文件保持不变：%1（%2）"_s
                                                                   : u"写入 EPW 文件失败，未创建文件：%1（%2）"_s;
        throw FileError(wording.arg(e.path(), e.reason()));  // a part file's error names its target
    }
    if (!notice.isEmpty()) built.result.note += (built.result.note.isEmpty() ? QString() : u"\n"_s) + notice;
    return built.result;
}

}  // namespace epw_io
}  // namespace tavoline
