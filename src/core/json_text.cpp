/*
 * Writes nlohmann JSON values as text and parses UTF-8 text back, for the key-sorted json type and
 * for ordered_json, which keeps insertion order. Writer recurses through a value and appends to
 * one string. Parser goes through the text once and keeps its open containers on its own stack, so
 * deep input uses heap up to a given limit instead of the call stack. Both use the same UTF-8
 * check, so malformed bytes are refused in either direction. Errors are thrown and no partial
 * result is returned.
 */
#include "core/json_text.h"

#include "core/errors.h"
#include "core/text_format.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavoline::json_text {
namespace {

// Tells the vector-backed ordered_json from the map-backed json. Writer needs it to know whether
// keys must be sorted, Parser to know whether it must track key positions itself.
template <class J>
inline constexpr bool kOrdered = std::is_same_v<J, nlohmann::ordered_json>;

// Such bytes have the form 10xxxxxx, and the mask keeps the top two bits: 0xB0 & 0xC0 is 0x80.
// fail uses it as well, to count characters instead of bytes.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when the bytes there are
// not one: stray continuation bytes, overlong forms, surrogates, values above U+10FFFF.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t available) {
    // Reads p[0] without a check, so at least one byte must be available.
    const unsigned c0 = p[0];
    if (c0 < 0x80) return 1;
    // 0x80 to 0xBF are continuation bytes with no lead, and 0xC0 and 0xC1 could only start
    // overlong forms of ASCII.
    if (c0 < 0xC2) return 0;
    if (c0 < 0xE0) return available >= 2 && is_continuation(p[1]) ? 2 : 0;
    if (c0 < 0xF0) {
        if (available < 3) return 0;
        // The second byte carries the limits. After 0xE0 it must be at least 0xA0, or the value
        // would fit in two bytes; after 0xED at most 0x9F, because ED A0 80 would already be the
        // surrogate U+D800.
        const unsigned lo = c0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = c0 == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && is_continuation(p[2]) ? 3 : 0;
    }
    if (c0 < 0xF5) {
        if (available < 4) return 0;
        // After 0xF0 a second byte below 0x90 would be an overlong form, and after 0xF4 one above
        // 0x8F would pass U+10FFFF.
        const unsigned lo = c0 == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = c0 == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && is_continuation(p[2]) && is_continuation(p[3]) ? 4 : 0;
    }
    return 0;
}

// Does not test cp; read_escape rules out lone surrogates before it calls. U+00E9 takes the
// two-byte branch: 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29 give A9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

template <class Int>
void append_integer(std::string& out, Int value) {
    // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
    // cannot run out of room. It writes no terminator; result.ptr marks the end.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// ---------------------------------------------------------------------------------------
// Writer

template <class J>
class Writer {
public:
    // A negative indent counts as 0, since converted to an unsigned size it would be enormous. The
    // options are held by reference and must outlive the writer.
    explicit Writer(const WriteOptions& options)
        : options_(options), indent_(options.indent > 0 ? std::size_t(options.indent) : 0) {}

    // Moves the buffer out, so a Writer is good for one run.
    std::string run(const J& value) {
        write(value, 0);
        return std::move(out_);
    }

private:
    // level is the nesting depth of the value and is used only for indentation. Signed and
    // unsigned integers are written separately, so values above the signed range keep their
    // digits. Each nested container adds a level of recursion.
    void write(const J& value, std::size_t level) {
        using nlohmann::detail::value_t;
        switch (value.type()) {
        case value_t::null: out_ += "null"; return;
        case value_t::boolean: out_ += value.template get<bool>() ? "true" : "false"; return;
        case value_t::number_integer:
            append_integer(out_, value.template get<typename J::number_integer_t>());
            return;
        case value_t::number_unsigned:
            append_integer(out_, value.template get<typename J::number_unsigned_t>());
            return;
        case value_t::number_float: write_float(value.template get<double>()); return;
        case value_t::string: write_string(value.template get_ref<const std::string&>()); return;
        case value_t::array: write_array(value, level); return;
        case value_t::object: write_object(value, level); return;
        case value_t::binary:
        case value_t::discarded: break;
        }
        throw TypeError(QStringLiteral("该值没有 JSON 形式，无法写出"));
    }

    void write_float(double x) {
        if (std::isfinite(x)) {
            out_ += text_format::py_repr(x);
        } else if (options_.non_finite == NonFinite::Null) {
            // null drops the distinction between NaN and the infinities. The words written
            // otherwise are not standard JSON, but Parser reads them back.
            out_ += "null";
        } else {
            out_ += std::isnan(x) ? "NaN" : x > 0 ? "Infinity" : "-Infinity";
        }
    }

    // Non-ASCII text is copied as it is, not escaped. It is checked sequence by sequence because a
    // std::string can hold arbitrary bytes, and keys pass through here too.
    void write_string(const std::string& text) {
        static constexpr char kHex[] = "0123456789abcdef";
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        out_ += '"';
        for (std::size_t i = 0; i < n;) {
            const unsigned char c = p[i];
            if (c >= 0x80) {
                // n - i limits the look-ahead, so a sequence cut off by the end of the string
                // counts as invalid.
                const std::size_t len = utf8_sequence_length(p + i, n - i);
                if (len == 0) throw ValueError(QStringLiteral("JSON 文本含有无效的 UTF-8 字节，无法写出"));
                out_.append(text, i, len);
                i += len;
                continue;
            }
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_ += kHex[c >> 4];
                    out_ += kHex[c & 0xF];
                } else {
                    out_ += char(c);
                }
            }
            ++i;
        }
        out_ += '"';
    }

    // Python puts the separator's blank (or the line break) after the comma.
    void item_separator(std::size_t level) {
        // level is that of the items, not of the container, so the next item lines up with the
        // first one that open placed.
        out_ += ',';
        if (options_.layout == Layout::Spaced) out_ += ' ';
        if (options_.layout == Layout::Indented) newline(level);
    }

    void newline(std::size_t level) {
        out_ += '\n';
        out_.append(level * indent_, ' ');
    }

    // Called only for containers with items; empty ones are written as [] or {} before this point
    // and stay on one line even when indented.
    void open(char bracket, std::size_t level) {
        out_ += bracket;
        if (options_.layout == Layout::Indented) newline(level + 1);
    }

    void close(char bracket, std::size_t level) {
        if (options_.layout == Layout::Indented) newline(level);
        out_ += bracket;
    }

    void write_array(const J& value, std::size_t level) {
        const auto& items = value.template get_ref<const typename J::array_t&>();
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        open('[', level);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) item_separator(level + 1);
            write(items[i], level + 1);
        }
        close(']', level);
    }

    void write_object(const J& value, std::size_t level) {
        const auto& members = value.template get_ref<const typename J::object_t&>();
        if (members.empty()) {
            out_ += "{}";
            return;
        }
        using Member = typename J::object_t::value_type;
        // Sorting pointers leaves the const value untouched and avoids copying whole subtrees.
        std::vector<const Member*> order;
        order.reserve(members.size());
        for (const auto& member : members) order.push_back(&member);
        // std::map keeps its keys sorted by bytes already, which is code point order.
        if (kOrdered<J> && options_.keys == KeyOrder::Sorted) {
            // std::string compares its characters as unsigned bytes, the order std::map uses with
            // its default comparison, so both JSON types come out with their keys in the same
            // sequence.
            std::sort(order.begin(), order.end(),
                      [](const Member* a, const Member* b) { return a->first < b->first; });
        }
        open('{', level);
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0) item_separator(level + 1);
            write_string(order[i]->first);
            out_ += options_.layout == Layout::Compact ? ":" : ": ";
            write(order[i]->second, level + 1);
        }
        close('}', level);
    }

    const WriteOptions& options_;
    const std::size_t indent_;
    std::string out_;
};

// ---------------------------------------------------------------------------------------
// Reader

template <class J>
class Parser {
public:
    // A negative depth limit becomes 0, which still admits a single scalar but refuses any
    // container. max_values_ is kept beside the countdown for the error message.
    Parser(std::string_view text, int max_depth, std::size_t max_values)
        : text_(text), max_depth_(std::size_t(std::max(max_depth, 0))), max_values_(max_values), values_left_(max_values) {}

    J run() {
        // A BOM is not JSON whitespace and would fail as an unexpected character; testing for it
        // first gives a message that names the cause.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") fail(0, QStringLiteral("文本以 UTF-8 BOM 开头"));
        for (;;) {
            skip_whitespace();
            J value;
            if (!begin_value(value)) continue;  // a container was opened: read its first item
            // A value is complete: hand it to its container, closing every container it ends.
            for (;;) {
                if (stack_.empty()) {
                    skip_whitespace();
                    if (pos_ != text_.size()) fail(pos_, QStringLiteral("JSON 值之后还有多余内容"));
                    return value;
                }
                // The reference holds until pop_back. For [1,[2]] the inner loop stores 1 and
                // leaves at the comma; after 2 is stored, ] turns the inner list into the value,
                // which the next pass stores in the outer list.
                Frame& top = stack_.back();
                store(top, std::move(value));
                skip_whitespace();
                // At the end of the text this is '\0', which is neither a comma nor a bracket, so
                // an unclosed container fails in the tests below.
                const char c = peek();
                if (top.value.is_array()) {
                    if (c == ',') {
                        ++pos_;
                        // After a comma begin_value insists on a value, so [1,] is refused at the
                        // bracket. In an object read_key insists on a quoted key in the same way.
                        break;
                    }
                    if (c != ']') fail(pos_, QStringLiteral("数组中此处应为“,”或“]”"));
                } else {
                    if (c == ',') {
                        ++pos_;
                        read_key(top);
                        break;
                    }
                    if (c != '}') fail(pos_, QStringLiteral("对象中此处应为“,”或“}”"));
                }
                ++pos_;
                // The container has to be moved out before pop_back destroys its frame.
                value = std::move(top.value);
                stack_.pop_back();
            }
        }
    }

private:
    // One open container. key holds the name already read for the member whose value comes next,
    // until store uses it.
    struct Frame {
        J value;
        std::string key;
        std::unordered_map<std::string, std::size_t> index;  // key positions, ordered objects only
    };

    // A NUL byte inside the text looks like the end here, but no branch of the grammar accepts
    // one, so it still ends in an error.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // Near the end substr returns fewer characters, so a cut-off word does not match. What follows
    // the word is not looked at: "nullx" reads as null, and the x is then refused by run.
    bool at(std::string_view word) const { return text_.substr(pos_, word.size()) == word; }

    // Skips only the four whitespace characters of JSON; other Unicode blanks are errors.
    void skip_whitespace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++pos_;
        }
    }

    // Reads a scalar into value and returns true, or opens a container and returns false
    // (an empty container is a complete value).
    bool begin_value(J& value) {
        // Counted before anything is built: a short text of empty containers would otherwise
        // cost many times its size.
        if (values_left_ == 0) fail(pos_, QStringLiteral("元素数量超过上限 %1 个").arg(qulonglong(max_values_)));
        // A container and each of its items count, keys do not: [1,2] uses three. A limit of 0
        // refuses any text.
        --values_left_;
        const char c = peek();
        if (c == '[' || c == '{') {
            // The stack holds the containers already open, so a limit of 2 accepts [[1]] and
            // refuses [[[1]]] at its third bracket.
            if (stack_.size() >= max_depth_) {
                fail(pos_, QStringLiteral("嵌套层数超过上限 %1 层").arg(qlonglong(max_depth_)));
            }
            ++pos_;
            skip_whitespace();
            if (c == '[') {
                value = J::array();
            } else {
                value = J::object();
            }
            // An empty container is never pushed, so run hands it on like a scalar.
            if (peek() == (c == '[' ? ']' : '}')) {
                ++pos_;
                return true;
            }
            stack_.push_back(Frame{std::move(value), {}, {}});
            // run reads a key only after a comma, so the first key has to be read here.
            if (c == '{') read_key(stack_.back());
            return false;
        }
        if (c == '"') {
            value = read_string();
        } else if (at("null")) {
            pos_ += 4;
            value = nullptr;
        } else if (at("true")) {
            pos_ += 4;
            value = true;
        } else if (at("false")) {
            pos_ += 5;
            value = false;
        } else if (at("NaN")) {
            pos_ += 3;
            value = std::numeric_limits<double>::quiet_NaN();
        } else if (at("Infinity")) {
            pos_ += 8;
            value = std::numeric_limits<double>::infinity();
        } else if (at("-Infinity")) {
            // Tested before the number branch, which also starts at a minus and would refuse the
            // I.
            pos_ += 9;
            value = -std::numeric_limits<double>::infinity();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            read_number(value);
        } else {
            fail(pos_, QStringLiteral("此处应为 JSON 值"));
        }
        return true;
    }

    // Leaves pos_ just after the colon, where begin_value expects to continue; the whitespace
    // before the value is skipped by run.
    void read_key(Frame& frame) {
        skip_whitespace();
        if (peek() != '"') fail(pos_, QStringLiteral("此处应为用双引号括起的键名"));
        frame.key = read_string();
        skip_whitespace();
        if (peek() != ':') fail(pos_, QStringLiteral("键名之后应为“:”"));
        ++pos_;
    }

    // A repeated key keeps its first position and takes the last value, as a Python dict does.
    void store(Frame& frame, J&& value) {
        if (frame.value.is_array()) {
            frame.value.push_back(std::move(value));
            return;
        }
        auto& members = frame.value.template get_ref<typename J::object_t&>();
        if constexpr (kOrdered<J>) {
            // ordered_map looks keys up linearly; the index keeps large objects linear overall.
            auto& slots = static_cast<typename J::object_t::Container&>(members);
            // The index takes its own copy of the key, so this must come before the key is moved
            // into the member. In {"a":1,"b":2,"a":3} a gets slot 0 and b slot 1; the second a
            // finds slot 0 and its value becomes 3.
            const auto [slot, fresh] = frame.index.try_emplace(frame.key, slots.size());
            if (fresh) {
                slots.emplace_back(std::move(frame.key), std::move(value));
            } else {
                slots[slot->second].second = std::move(value);
            }
        } else {
            members.insert_or_assign(std::move(frame.key), std::move(value));
        }
    }

    // Starts at the opening quote and ends after the closing one, returning the text with its
    // escapes decoded.
    std::string read_string() {
        const std::size_t start = pos_;
        ++pos_;  // opening quote
        std::string out;
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
        const std::size_t n = text_.size();
        for (;;) {
            // Plain ASCII is gathered into a run and appended at once; only quotes, backslashes,
            // control characters and bytes from 0x80 up stop it.
            std::size_t run = pos_;
            while (run < n && p[run] >= 0x20 && p[run] < 0x80 && p[run] != '"' && p[run] != '\\') ++run;
            out.append(text_, pos_, run - pos_);
            pos_ = run;
            // Reported at the opening quote, since the end of the text would not show which string
            // was left open.
            if (pos_ >= n) fail(start, QStringLiteral("字符串没有结束的双引号"));
            const unsigned char c = p[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                read_escape(out);
            } else if (c < 0x20) {
                fail(pos_, QStringLiteral("字符串中含有未转义的控制字符"));
            } else {
                const std::size_t len = utf8_sequence_length(p + pos_, n - pos_);
                if (len == 0) fail(pos_, QStringLiteral("无效的 UTF-8 字节"));
                out.append(text_, pos_, len);
                pos_ += len;
            }
        }
    }

    void read_escape(std::string& out) {
        const std::size_t start = pos_;
        // A backslash as the last byte gives '\0', which the default case refuses. Errors are
        // reported at start because pos_ has already moved past the escape letter.
        const char c = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        pos_ += 2;
        switch (c) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': break;
        default: fail(start, QStringLiteral("无效的转义序列"));
        }
        std::uint32_t cp = read_hex4(start);
        // The first escape must not be a low surrogate, and a high one must be followed directly
        // by an escape holding a low one. Otherwise append_utf8 would produce bytes that
        // utf8_sequence_length rejects.
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail(start, QStringLiteral("孤立的 UTF-16 代理项转义"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!at("\\u")) fail(start, QStringLiteral("孤立的 UTF-16 代理项转义"));
            pos_ += 2;
            const std::uint32_t low = read_hex4(start);
            if (low < 0xDC00 || low > 0xDFFF) fail(start, QStringLiteral("孤立的 UTF-16 代理项转义"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
    }

    std::uint32_t read_hex4(std::size_t escape_start) {
        std::uint32_t value = 0;
        const char* first = text_.data() + pos_;
        if (text_.size() - pos_ >= 4) {
            const auto result = std::from_chars(first, first + 4, value, 16);
            if (result.ec == std::errc() && result.ptr == first + 4 && first[0] != '-' && first[0] != '+') {
                pos_ += 4;
                return value;
            }
        }
        fail(escape_start, QStringLiteral("无效的 \\u 转义"));
    }

    // The number grammar of JSON: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][-+]?[0-9]+)?; what
    // follows a complete number is left to the caller, as Python's scanner does.
    void read_number(J& value) {
        const std::size_t start = pos_;
        auto digit = [this](std::size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
        std::size_t i = pos_;
        if (text_[i] == '-') ++i;
        if (!digit(i)) fail(start, QStringLiteral("此处应为 JSON 值"));
        // A leading zero stands alone: for 012 only the 0 is read, and run then refuses the 1.
        if (text_[i] == '0') {
            ++i;
        } else {
            while (digit(i)) ++i;
        }
        bool real = false;
        // The point belongs to the number only when a digit follows; for "1." the value is 1 and
        // the point is left over, which run refuses.
        if (i < text_.size() && text_[i] == '.' && digit(i + 1)) {
            real = true;
            i += 1;
            while (digit(i)) ++i;
        }
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
            // Likewise an exponent needs a digit after its optional sign; in "1e+" the number ends
            // before the e.
            if (digit(j)) {
                real = true;
                i = j;
                while (digit(i)) ++i;
            }
        }
        pos_ = i;
        const char* first = text_.data() + start;
        const char* last = text_.data() + i;
        // The spelling decides the type: 1 becomes an integer, 1.0 and 1e0 become doubles.
        if (!real) {
            std::int64_t signed_value = 0;
            // Signed is tried first, so unsigned is used only from 9223372036854775808 to
            // 18446744073709551615. Integers outside both ranges fall through to double and may
            // lose digits.
            if (std::from_chars(first, last, signed_value).ec == std::errc()) {
                value = signed_value;
                return;
            }
            std::uint64_t unsigned_value = 0;
            if (*first != '-' && std::from_chars(first, last, unsigned_value).ec == std::errc()) {
                value = unsigned_value;
                return;
            }
        }
        value = to_double(std::string_view(first, std::size_t(last - first)));
    }

    // Python's float(): a magnitude beyond the double range is infinite, one below it zero.
    static double to_double(std::string_view number) {
        double x = 0.0;
        const auto result = std::from_chars(number.data(), number.data() + number.size(), x);
        // Out of range, from_chars leaves x unchanged and does not say in which direction. The
        // rest therefore works out the decimal exponent of the number to choose between infinity
        // and zero.
        if (result.ec == std::errc()) return x;
        const bool negative = number.front() == '-';
        if (negative) number.remove_prefix(1);
        const std::size_t exp_at = number.find_first_of("eE");
        const std::string_view mantissa = number.substr(0, exp_at);
        long long exponent = 0;
        if (exp_at != std::string_view::npos) {
            std::string_view e = number.substr(exp_at + 1);
            const bool e_negative = !e.empty() && e.front() == '-';
            if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
            for (const char d : e) {
                // The cap keeps an exponent of many digits from overflowing, and it is still far
                // beyond anything a double can hold.
                exponent = std::min(exponent * 10 + (d - '0'), 1'000'000'000LL);
            }
            if (e_negative) exponent = -exponent;
        }
        // Decimal exponent of the leading significant digit.
        const std::size_t point = mantissa.find('.');
        const std::string_view whole = mantissa.substr(0, point);
        const std::size_t leading = whole.find_first_not_of('0');
        long long magnitude = 0;
        if (leading != std::string_view::npos) {
            // For 123e400 the leading digit has the exponent 400 + 3 - 0 - 1 = 402, so the result
            // is infinite.
            magnitude = exponent + (long long)(whole.size() - leading) - 1;
        } else if (point != std::string_view::npos) {
            const std::string_view fraction = mantissa.substr(point + 1);
            const std::size_t first_digit = fraction.find_first_not_of('0');
            // For 0.001e-400 the first nonzero digit is at index 2, giving -400 - 2 - 1 = -403, so
            // the result is zero. A mantissa of zeros alone gets a very small exponent and also
            // ends as zero.
            magnitude = first_digit == std::string_view::npos ? -1'000'000'000LL
                                                              : exponent - (long long)first_digit - 1;
        }
        // Only numbers outside the double range get here, so the sign of magnitude is enough to
        // decide. A negative number that is too small becomes -0.0.
        const double limit = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -limit : limit;
    }

    // Works out line and column from the byte offset only when an error occurs, so normal parsing
    // carries no counters. Both count from 1. Being noreturn, it lets read_hex4 end without a
    // return after it.
    [[noreturn]] void fail(std::size_t at, const QString& reason) const {
        at = std::min(at, text_.size());
        const std::string_view before = text_.substr(0, at);
        const std::size_t line_start = before.rfind('\n');
        const long long line = std::count(before.begin(), before.end(), '\n') + 1;
        const std::string_view line_text =
            line_start == std::string_view::npos ? before : before.substr(line_start + 1);
        // Continuation bytes are left out, so é moves the column by one although it takes two
        // bytes.
        const long long column =
            std::count_if(line_text.begin(), line_text.end(),
                          [](char c) { return !is_continuation(static_cast<unsigned char>(c)); }) + 1;
        throw ValueError(QStringLiteral("JSON 解析失败：第 %1 行第 %2 列：%3").arg(line).arg(column).arg(reason));
    }

    // Only a view: the caller's text must stay alive until run returns.
    std::string_view text_;
    std::size_t max_depth_;
    std::size_t max_values_;
    std::size_t values_left_;
    std::size_t pos_ = 0;
    std::vector<Frame> stack_;
};

}  // namespace

std::string dump(const nlohmann::json& value, const WriteOptions& options) {
    return Writer<nlohmann::json>(options).run(value);
}

std::string dump(const nlohmann::ordered_json& value, const WriteOptions& options) {
    return Writer<nlohmann::ordered_json>(options).run(value);
}

namespace {
// Spelled out rather than left to the defaults: the digests of saved projects depend on it.
constexpr WriteOptions kCanonical{
    .layout = Layout::Compact, .indent = 0, .keys = KeyOrder::Sorted, .non_finite = NonFinite::Null};
}  // namespace

// The same members inserted in a different order give the same text, through this overload or the
// one for ordered_json. NaN and the infinities become null, so they cannot be told apart in the
// result.
std::string canonical_json(const nlohmann::json& value) { return dump(value, kCanonical); }

std::string canonical_json(const nlohmann::ordered_json& value) { return dump(value, kCanonical); }

// The members end up sorted by key and the order of the text is lost; parse_ordered keeps it.
nlohmann::json parse(std::string_view utf8, int max_depth, std::size_t max_values) {
    return Parser<nlohmann::json>(utf8, max_depth, max_values).run();
}

nlohmann::ordered_json parse_ordered(std::string_view utf8, int max_depth, std::size_t max_values) {
    return Parser<nlohmann::ordered_json>(utf8, max_depth, max_values).run();
}

// Follows Python's rules: zero, null, false and empty strings, lists and objects are false.
// Contents are not examined, so the string "0" and the list [0] are true.
bool truthy(const nlohmann::json& value) {
    using value_t = nlohmann::json::value_t;
    switch (value.type()) {
        case value_t::null: return false;
        case value_t::boolean: return value.get<bool>();
        case value_t::number_integer: return value.get<std::int64_t>() != 0;
        case value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
        case value_t::number_float: return value.get<double>() != 0.0;  // NaN is true
        case value_t::string: return !value.get_ref<const std::string&>().empty();
        case value_t::array:
        case value_t::object: return !value.empty();
        default: return false;
    }
}

}  // namespace tavoline::json_text
