/*
 * Checks the JSON writer against exact expected text and the reader against expected values and
 * error messages, then sends written text back through the reader. A mixed value with unsorted
 * keys, nested and empty containers and non-finite numbers feeds both the layout test and the
 * round trip. The error tests turn a refused text into its message, so that reason and position
 * can be compared as plain strings. Each test builds its own data, so none depends on another
 * having run.
 */
#include "core/json_text.h"

#include "core/errors.h"
#include "core/not_a_number.h"
#include "support/arrays.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace jt = tavoline::json_text;
using nlohmann::json;
using nlohmann::ordered_json;
using tavoline::TypeError;
using tavoline::ValueError;

namespace {

using tavoline::NaN;
using tavoline::test::kInf;

// Message of the ValueError that parsing text raises ("" when it parses).
std::string parse_error(const std::string& text, int max_depth = jt::DEFAULT_MAX_DEPTH,
                        std::size_t max_values = jt::ANY_NUMBER_OF_VALUES) {
    // An empty result stands for success, so comparing with "" asserts that the text is accepted.
    // Exceptions of other types are not caught here; they leave the helper and fail the calling
    // test.
    try {
        jt::parse(text, max_depth, max_values);
    } catch (const ValueError& e) {
        return e.what();
    }
    return {};
}

// A value that uses every kind of member, in an insertion order that is not sorted.
ordered_json mixed_value() {
    ordered_json v = ordered_json::object();
    // The inner braces make a one-member object inside the array, so an indented layout has three
    // levels to show.
    v["zeta"] = ordered_json::array({1, 2.5, ordered_json{{"k", nullptr}}});
    v["alpha"] = ordered_json{{"y", true}, {"x", false}};
    v["empty_list"] = ordered_json::array();
    v["empty_obj"] = ordered_json::object();
    // The key's first UTF-8 byte lies above every ASCII byte, so sorting puts it last. Inserted
    // before n, i and m, it tells a sorted result from one in insertion order.
    v["城市"] = "北京";
    v["n"] = NaN;
    v["i"] = kInf;
    v["m"] = -kInf;
    return v;
}

// ---------------------------------------------------------------------------------------
// Writer

TEST(JsonTextCanonical, ExactBytes) {
    // Each inner brace pair starts with a string and has two elements, which is how the library
    // decides to build an object and not an array. 1e16 is just past the point where the writer
    // changes to an exponent: 1e15 in the number table is still written out in full.
    const json v = {{"b", 1}, {"a", json::array({1.0, NaN, "栖岚"})}, {"c", 1e16}};
    EXPECT_EQ(jt::canonical_json(v), R"({"a":[1.0,null,"栖岚"],"b":1,"c":1e+16})");

    // The digest that a standard JSON library and SHA-256 give for the same value.
    const json w = {{"b", 1}, {"a", json::array({NaN, 2.5})}};
    const std::string text = jt::canonical_json(w);
    EXPECT_EQ(text, R"({"a":[null,2.5],"b":1})");
    // The text is compared before its digest, so a failure here alone points at the hashing. toHex
    // gives lower-case digits, hence the change of case before comparing with the literal.
    EXPECT_EQ(QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toUpper(),
              "6B997A052102649AAB4F24D00BF7999E5FBE69110F67BC81F56D0D4B77DD70A6");

    // Insertion order never reaches the canonical form.
    EXPECT_EQ(jt::canonical_json(mixed_value()),
              R"({"alpha":{"x":false,"y":true},"empty_list":[],"empty_obj":{},"i":null,"m":null,)"
              R"("n":null,"zeta":[1,2.5,{"k":null}],"城市":"北京"})");
}

TEST(JsonTextCanonical, NumbersAsPython) {
    // The C++ type of each literal picks the stored number kind: 25.0 becomes a real, 0 a signed
    // integer and the uint64 maximum an unsigned one. The writer has to follow that kind, which is
    // why a whole real keeps its ".0".
    struct Case {
        json value;
        const char* text;
    };
    // Rows come in pairs around the switches of notation: 0.0001 stays positional while 1e-05 gets
    // an exponent with two digits. Negative zero keeps its sign, and one third is cut to the
    // shortest digits that read back as the same double.
    const Case cases[] = {
        {25.0, "25.0"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e15, "1000000000000000.0"},
        {1.5e16, "1.5e+16"},
        {-0.0, "-0.0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0, "0"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {true, "true"},
        {nullptr, "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(jt::canonical_json(c.value), c.text) << c.text;
}

TEST(JsonTextWriter, EscapesAsPythonAndKeepsNonAscii) {
    // Five control characters have short escapes; 0x01 and 0x1f fall back to the four-digit form.
    // DEL, the slash, é and U+2028 must pass through untouched. The slash after \x7f also ends
    // that C++ escape, which would otherwise swallow following hex digits.
    const json s = "\"\\\b\f\n\r\t\x01\x1f\x7f/é\u2028";
    EXPECT_EQ(jt::canonical_json(s), "\"\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f/é\u2028\"");
    // The length is given because construction from a bare character pointer would stop at the NUL
    // and leave just "a".
    EXPECT_EQ(jt::canonical_json(json(std::string("a\0b", 3))), R"("a\u0000b")");
    // Keys are escaped like any text.
    EXPECT_EQ(jt::canonical_json(json{{"a\"b", 1}}), R"({"a\"b":1})");
}

TEST(JsonTextWriter, LayoutsMatchPythonDumps) {
    // The first two calls below leave the key order out and get sorted keys, although the value
    // remembers insertion order. Designated initializers must follow the declaration order of the
    // options (layout, indent, keys, non_finite), or the calls do not compile.
    const ordered_json v = mixed_value();
    // json.dumps(v, sort_keys=True, ensure_ascii=False)
    EXPECT_EQ(jt::dump(v, {.layout = jt::Layout::Spaced, .non_finite = jt::NonFinite::Tokens}),
              R"({"alpha": {"x": false, "y": true}, "empty_list": [], "empty_obj": {}, "i": Infinity, )"
              R"("m": -Infinity, "n": NaN, "zeta": [1, 2.5, {"k": null}], "城市": "北京"})");
    // json.dumps(v, sort_keys=True, ensure_ascii=False, indent=2)
    EXPECT_EQ(jt::dump(v, {.layout = jt::Layout::Indented, .non_finite = jt::NonFinite::Tokens}),
              "{\n  \"alpha\": {\n    \"x\": false,\n    \"y\": true\n  },\n  \"empty_list\": [],\n"
              "  \"empty_obj\": {},\n  \"i\": Infinity,\n  \"m\": -Infinity,\n  \"n\": NaN,\n"
              "  \"zeta\": [\n    1,\n    2.5,\n    {\n      \"k\": null\n    }\n  ],\n"
              "  \"城市\": \"北京\"\n}");
    // json.dumps(v, ensure_ascii=False, indent=0): insertion order, line breaks without blanks
    EXPECT_EQ(jt::dump(v, {.layout = jt::Layout::Indented, .indent = 0, .keys = jt::KeyOrder::Insertion,
                           .non_finite = jt::NonFinite::Tokens}),
              "{\n\"zeta\": [\n1,\n2.5,\n{\n\"k\": null\n}\n],\n\"alpha\": {\n\"y\": true,\n\"x\": false\n},\n"
              "\"empty_list\": [],\n\"empty_obj\": {},\n\"城市\": \"北京\",\n\"n\": NaN,\n\"i\": Infinity,\n"
              "\"m\": -Infinity\n}");
    // A scalar has no layout.
    EXPECT_EQ(jt::dump(json(2.0), {.layout = jt::Layout::Indented}), "2.0");
}

TEST(JsonTextWriter, RefusesValuesWithoutJsonForm) {
    // A json string accepts arbitrary bytes when it is built, so bad UTF-8 first shows when it is
    // written. Bad text raises ValueError, while a kind of value with no JSON form raises
    // TypeError.
    EXPECT_THROW(jt::canonical_json(json("caf\xC3")), ValueError);               // truncated sequence
    EXPECT_THROW(jt::canonical_json(json{{"\xED\xA0\x80", 1}}), ValueError);     // encoded surrogate key
    EXPECT_THROW(jt::canonical_json(json::binary({1, 2, 3})), TypeError);
    // The discarded value sits inside an array, so the check has to reach elements and not just
    // the outermost value.
    EXPECT_THROW(jt::dump(json::array({json(json::value_t::discarded)})), TypeError);
}

// ---------------------------------------------------------------------------------------
// Reader

TEST(JsonTextReader, RoundTripsEveryLayout) {
    const ordered_json v = mixed_value();
    for (const jt::Layout layout : {jt::Layout::Compact, jt::Layout::Spaced, jt::Layout::Indented}) {
        // Tokens are needed for a faithful round trip: written as null, the members n, i and m
        // would come back as null, and reading n as a double below would throw.
        const jt::WriteOptions options{.layout = layout, .keys = jt::KeyOrder::Insertion,
                                       .non_finite = jt::NonFinite::Tokens};
        const std::string text = jt::dump(v, options);
        const ordered_json back = jt::parse_ordered(text);
        // Texts are compared, not values, because NaN is unequal to itself and would make equal
        // documents differ.
        EXPECT_EQ(jt::dump(back, options), text);
        EXPECT_TRUE(std::isnan(back["n"].get<double>()));
        EXPECT_EQ(back["m"].get<double>(), -kInf);
        // One side went through the sorted json type and the other kept insertion order; the
        // canonical form has to bring both to the same bytes.
        EXPECT_EQ(jt::canonical_json(jt::parse(text)), jt::canonical_json(v));
    }
}

TEST(JsonTextReader, KeepsIntegersApartFromReals) {
    struct Case {
        const char* text;
        json::value_t type;
        double value;
    };
    // A number without fraction or exponent tries the signed range, then the unsigned one, and
    // then becomes a real: 9223372036854775807 is signed, one more is unsigned, and
    // 18446744073709551616 is a real. Below the signed minimum there is no unsigned step. Reals
    // too large become infinity and too small ones zero, without an error.
    const Case cases[] = {
        {"1", json::value_t::number_integer, 1},
        {"-0", json::value_t::number_integer, 0},
        {"1.0", json::value_t::number_float, 1},
        {"1e2", json::value_t::number_float, 100},
        {"1E+2", json::value_t::number_float, 100},
        {"-2.5e-3", json::value_t::number_float, -0.0025},
        {"9223372036854775807", json::value_t::number_integer, 9223372036854775807.0},
        {"-9223372036854775808", json::value_t::number_integer, -9223372036854775808.0},
        {"9223372036854775808", json::value_t::number_unsigned, 9223372036854775808.0},
        {"18446744073709551615", json::value_t::number_unsigned, 18446744073709551615.0},
        {"18446744073709551616", json::value_t::number_float, 18446744073709551616.0},
        {"-9223372036854775809", json::value_t::number_float, -9223372036854775809.0},
        {"5e-324", json::value_t::number_float, 5e-324},
        {"2.2250738585072014e-308", json::value_t::number_float, 2.2250738585072014e-308},
        {"1e400", json::value_t::number_float, kInf},
        {"-1e400", json::value_t::number_float, -kInf},
        {"1e-400", json::value_t::number_float, 0.0},
        {"0.0000000000000000000001e-400", json::value_t::number_float, 0.0},
    };
    for (const auto& c : cases) {
        const json v = jt::parse(c.text);
        EXPECT_EQ(v.type(), c.type) << c.text;
        // Converting to double rounds the largest integers, so 9223372036854775807 would pass here
        // even if it were off by one. The exact checks after the loop close that gap.
        EXPECT_EQ(v.get<double>(), c.value) << c.text;
    }
    EXPECT_EQ(jt::parse("9223372036854775807").get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(jt::parse("18446744073709551615").get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(jt::parse(std::string(400, '9')), json(kInf));  // beyond every integer type and float
    // Zero and negative zero compare equal, so the sign bit has to be asked for. It must also
    // survive underflow, as in the next line.
    EXPECT_TRUE(std::signbit(jt::parse("-0.0").get<double>()));
    EXPECT_TRUE(std::signbit(jt::parse("-1e-400").get<double>()));
    // The distinction survives a round trip, which the digests rely on.
    EXPECT_EQ(jt::canonical_json(jt::parse(R"([120, 120.0, -0, 1e2])")), "[120,120.0,0,100.0]");
}

TEST(JsonTextReader, AcceptsPythonNonFiniteTokens) {
    // The blanks around the array also show that space before and after the value is accepted.
    const json v = jt::parse(" [NaN, Infinity, -Infinity, {\"x\": NaN}] ");
    EXPECT_TRUE(std::isnan(v[0].get<double>()));
    EXPECT_EQ(v[1].get<double>(), kInf);
    EXPECT_EQ(v[2].get<double>(), -kInf);
    EXPECT_TRUE(std::isnan(v[3]["x"].get<double>()));
    EXPECT_EQ(jt::dump(v, {.non_finite = jt::NonFinite::Tokens}), R"([NaN,Infinity,-Infinity,{"x":NaN}])");
}

TEST(JsonTextReader, DecodesStringsAndEscapes) {
    EXPECT_EQ(jt::parse(R"("\"\\\/\b\f\n\r\t")").get<std::string>(), "\"\\/\b\f\n\r\t");
    // Hex digits are taken in either case: 00e9 gives é and 00C9 gives É.
    EXPECT_EQ(jt::parse(R"("\u00e9\u00C9\u6816")").get<std::string>(), "éÉ栖");
    // A high and a low surrogate join into one character: 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    EXPECT_EQ(jt::parse(R"("\ud83d\ude00")").get<std::string>(), "😀");
    EXPECT_EQ(jt::parse(R"("a\u0000b")").get<std::string>(), std::string("a\0b", 3));
    EXPECT_EQ(jt::parse("\"栖岚 😀\"").get<std::string>(), "栖岚 😀");
    EXPECT_EQ(jt::parse(R"({"\u6816": 1})").begin().key(), "栖");
}

TEST(JsonTextReader, LastDuplicateWinsInFirstPosition) {
    EXPECT_EQ(jt::parse(R"({"a": 1, "b": 2, "a": 3})"), json({{"a", 3}, {"b", 2}}));
    // The ordered type is needed to see the position: z keeps its first place but takes its last
    // value, even though that changes from a number to an object.
    const ordered_json v = jt::parse_ordered(R"({"z": 1, "a": 2, "z": {"n": 3}})");
    EXPECT_EQ(jt::dump(v, {.keys = jt::KeyOrder::Insertion}), R"({"z":{"n":3},"a":2})");
}

TEST(JsonTextReader, LimitsNestingWithoutRecursion) {
    // For example, a depth of 2 gives "[[]]".
    auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
    EXPECT_EQ(parse_error(nested(jt::DEFAULT_MAX_DEPTH)), "");
    EXPECT_THAT(parse_error(nested(jt::DEFAULT_MAX_DEPTH + 1)),
                testing::HasSubstr("嵌套层数超过上限 512 层"));
    // Depth counts open containers, so the number inside adds nothing and a limit of 2 suffices.
    EXPECT_EQ(parse_error("[[1]]", 2), "");
    // The outer object uses up the limit of 1; the error points at the inner brace, the seventh
    // character.
    EXPECT_EQ(parse_error(R"({"a": {}})", 1), "JSON 解析失败：第 1 行第 7 列：嵌套层数超过上限 1 层");
    // A scalar opens no container, so it passes even with a limit of 0.
    EXPECT_EQ(parse_error("7", 0), "");

    // Hostile input is refused at the limit, long before the end of the text.
    const std::string brackets(1'000'000, '[');
    EXPECT_EQ(parse_error(brackets), "JSON 解析失败：第 1 行第 513 列：嵌套层数超过上限 512 层");
    std::string objects;
    for (int i = 0; i < 200'000; ++i) objects += R"({"a":)";
    EXPECT_THAT(parse_error(objects), testing::HasSubstr("嵌套层数超过上限"));
    // Even without a limit the reader needs no call stack: it reaches the end and reports it.
    EXPECT_THAT(parse_error(std::string(200'000, '['), std::numeric_limits<int>::max()),
                testing::HasSubstr("此处应为 JSON 值"));
}

// Every scalar, array and object counts, and the value past the limit is refused before it
// is built: a text of empty containers would otherwise cost many times its size.
TEST(JsonTextReader, LimitsTheNumberOfValues) {
    // The count is outer object 1, array 2, number 3, inner object 4, inner array 5, "x" 6. Keys
    // do not count, so a limit of 6 is just enough and 5 stops at "x" in column 25.
    EXPECT_EQ(parse_error(R"({"a": [1, {}, []], "b": "x"})", jt::DEFAULT_MAX_DEPTH, 6), "");
    EXPECT_EQ(parse_error(R"({"a": [1, {}, []], "b": "x"})", jt::DEFAULT_MAX_DEPTH, 5),
              "JSON 解析失败：第 1 行第 25 列：元素数量超过上限 5 个");
    EXPECT_EQ(parse_error("[]", jt::DEFAULT_MAX_DEPTH, 1), "");
    EXPECT_EQ(parse_error("7", jt::DEFAULT_MAX_DEPTH, 0), "JSON 解析失败：第 1 行第 1 列：元素数量超过上限 0 个");
    std::string empties = "[";
    for (int i = 0; i < 1'000'000; ++i) empties += "{},";
    // The array is value 1, so the 1000th pair of braces is value 1001 and is refused. It starts
    // at column 2 + 3 * 999 = 2999.
    EXPECT_EQ(parse_error(empties + "{}]", jt::DEFAULT_MAX_DEPTH, 1000),
              "JSON 解析失败：第 1 行第 2999 列：元素数量超过上限 1000 个");
}

TEST(JsonTextReader, RefusesMalformedText) {
    struct Case {
        // A std::string, unlike a character pointer, can carry the NUL byte of the last row.
        std::string text;
        const char* reason;
    };
    // A number ends where its grammar ends: "01" reads as 0 followed by extra content, and "1." as
    // 1 followed by a stray dot. A text that begins with no complete value, such as "-" or ".5",
    // is reported as a missing value instead.
    const Case cases[] = {
        {"", "此处应为 JSON 值"},
        {" \n ", "此处应为 JSON 值"},
        {"[1,]", "此处应为 JSON 值"},
        {"[1 2]", "数组中此处应为“,”或“]”"},
        {"[1", "数组中此处应为“,”或“]”"},
        {R"({"a":1,})", "此处应为用双引号括起的键名"},
        {"{a:1}", "此处应为用双引号括起的键名"},
        {R"({"a" 1})", "键名之后应为“:”"},
        {R"({"a")", "键名之后应为“:”"},
        {R"({"a":1)", "对象中此处应为“,”或“}”"},
        {R"({"a":1]})", "对象中此处应为“,”或“}”"},
        {"[1] x", "JSON 值之后还有多余内容"},
        {"01", "JSON 值之后还有多余内容"},
        {"1.", "JSON 值之后还有多余内容"},
        {"1e", "JSON 值之后还有多余内容"},
        {"NaNx", "JSON 值之后还有多余内容"},
        {"-", "此处应为 JSON 值"},
        {"+1", "此处应为 JSON 值"},
        {".5", "此处应为 JSON 值"},
        {"nan", "此处应为 JSON 值"},
        {"-NaN", "此处应为 JSON 值"},
        {"tru", "此处应为 JSON 值"},
        {"None", "此处应为 JSON 值"},
        {"'a'", "此处应为 JSON 值"},
        {"\"abc", "字符串没有结束的双引号"},
        {"\"a\\", "无效的转义序列"},
        {"\"a\tb\"", "字符串中含有未转义的控制字符"},
        {"\"a\nb\"", "字符串中含有未转义的控制字符"},
        {"\"\\x\"", "无效的转义序列"},
        {"\"\\u12\"", "无效的 \\u 转义"},
        {"\"\\u-123\"", "无效的 \\u 转义"},
        {"\"\\ud800\"", "孤立的 UTF-16 代理项转义"},
        {"\"\\udc00\"", "孤立的 UTF-16 代理项转义"},
        {"\"\\ud800\\u0041\"", "孤立的 UTF-16 代理项转义"},
        {"\"\xC3\x28\"", "无效的 UTF-8 字节"},
        {"\"\xC0\xAF\"", "无效的 UTF-8 字节"},              // overlong "/"
        {"\"\xED\xA0\x80\"", "无效的 UTF-8 字节"},          // encoded surrogate
        {"\"\xF4\x90\x80\x80\"", "无效的 UTF-8 字节"},      // above U+10FFFF
        {"\"\xE6\xA0\"", "无效的 UTF-8 字节"},              // truncated
        {"\xE6\xA0\x96", "此处应为 JSON 值"},               // text outside a string
        {"\xEF\xBB\xBF{}", "文本以 UTF-8 BOM 开头"},
        {std::string("[1,\0]", 5), "此处应为 JSON 值"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(parse_error(c.text), testing::StartsWith("JSON 解析失败：第 ")) << c.text;
        // The colon before the reason makes the match cover the whole reason, not just its tail.
        // The position in between is left to the next test.
        EXPECT_THAT(parse_error(c.text), testing::EndsWith(std::string("：") + c.reason)) << c.text;
        EXPECT_THROW(jt::parse_ordered(c.text), ValueError) << c.text;
    }
}

TEST(JsonTextReader, ReportsLineAndColumnInCharacters) {
    EXPECT_EQ(parse_error("{\n  \"a\": tru\n}"), "JSON 解析失败：第 2 行第 8 列：此处应为 JSON 值");
    // Columns count characters: x is the eighth, though the two Chinese characters take three
    // bytes each and put it at byte 12.
    EXPECT_EQ(parse_error("[\"栖岚\", x]"), "JSON 解析失败：第 1 行第 8 列：此处应为 JSON 值");
    EXPECT_EQ(parse_error(""), "JSON 解析失败：第 1 行第 1 列：此处应为 JSON 值");
    EXPECT_EQ(parse_error("[1]\n\n  ]"), "JSON 解析失败：第 3 行第 3 列：JSON 值之后还有多余内容");
}

}  // namespace

namespace {

TEST(JsonTextTruthy, FollowsPythonTruthOfSavedValues) {
    using nlohmann::json;
    struct Case {
        json value;
        bool truth;
    };
    // Each numeric kind has a zero row, since zero is false in all of them, while NaN is true
    // because it is not zero. Text and containers go by emptiness and not by content, so "0" and
    // an array holding 0 are true.
    const Case cases[] = {
        {nullptr, false},  {false, false},   {true, true},  {0, false},       {-3, true},
        {0u, false},       {0.0, false},     {0.5, true},   {std::nan(""), true}, {"", false},
        {"0", true},       {json::array(), false}, {json::array({0}), true},
        {json::object(), false}, {json{{"a", 1}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(tavoline::json_text::truthy(c.value), c.truth) << c.value.dump();
}

}  // namespace
