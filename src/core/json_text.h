#pragma once
// JSON text in the forms that saved projects and digests depend on: Python-compatible
// layouts, float repr and the NaN/Infinity tokens, plus a hardened reader.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace tavoline::json_text {

enum class Layout {
    Compact,   // "," and ":" with no white space
    Spaced,    // one line, ", " and ": " (Python's default without indent)
    Indented,  // Python's indent layout: one member per line, "," at line ends, ": "
};

enum class KeyOrder {
    Sorted,     // by code point
    Insertion,  // as stored; only an ordered_json keeps insertion order
};

enum class NonFinite {
    Null,    // NaN and infinities become null
    Tokens,  // NaN, Infinity, -Infinity
};

struct WriteOptions {
    Layout layout = Layout::Compact;
    int indent = 2;  // blanks per level, Indented only
    KeyOrder keys = KeyOrder::Sorted;
    NonFinite non_finite = NonFinite::Null;
};

// Writes the value as UTF-8 JSON text. Non-ASCII characters are written as themselves,
// floats as Python's repr, integers as integers. A string that is not valid UTF-8 raises
// ValueError; a binary or discarded value raises TypeError.
std::string dump(const nlohmann::json& value, const WriteOptions& options = {});
std::string dump(const nlohmann::ordered_json& value, const WriteOptions& options = {});

// The fingerprinted form: sorted keys, Compact, non-finite as null. A byte contract.
std::string canonical_json(const nlohmann::json& value);
std::string canonical_json(const nlohmann::ordered_json& value);

// Containers nested deeper than this are refused unless the caller asks for more.
inline constexpr int DEFAULT_MAX_DEPTH = 512;
// No limit on the number of values.
inline constexpr std::size_t ANY_NUMBER_OF_VALUES = std::size_t(-1);

// Reads standard JSON plus the tokens NaN, Infinity and -Infinity. Integers stay integers
// (int64, else uint64, else float), numbers with a fraction or exponent are floats;
// a repeated key keeps its first position and its last value. Malformed text, trailing
// content, invalid UTF-8, lone surrogate escapes and nesting beyond max_depth raise
// ValueError "JSON 解析失败：第 %d 行第 %d 列：%s". More than `max_values` values (every
// scalar, array and object counts one) are refused before the next is built. Never recurses.
nlohmann::json parse(std::string_view utf8, int max_depth = DEFAULT_MAX_DEPTH,
                     std::size_t max_values = ANY_NUMBER_OF_VALUES);
nlohmann::ordered_json parse_ordered(std::string_view utf8, int max_depth = DEFAULT_MAX_DEPTH,
                                     std::size_t max_values = ANY_NUMBER_OF_VALUES);

// Python's truth of a saved value: null, false, zero, "" and empty containers are false
// (NaN is true). Saved projects were written with that rule in mind.
bool truthy(const nlohmann::json& value);

}  // namespace tavoline::json_text
