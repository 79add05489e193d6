// The bridge's JSON reader against the JSON type's own parser: the same verdict and the same
// value, number types included, on the texts where readers tend to differ.
#include <gtest/gtest.h>

#include "shell/core/json_text.h"

using shell::Json;
using shell::JsonTextError;
using shell::parse_json_text;

TEST(JsonText, AgreesWithTheJsonTypesParser) {
  const char* texts[] = {
      // values and layout
      "{}", "[]", " \t\r\n{\"a\" : [1, 2 , {\"b\":null}] }\n", "\"\"", "true", "false", "null",
      "{\"a\":1,\"a\":2}", "\xEF\xBB\xBF{}", "", " ", "{", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{1:2}",
      "{} x", "tru", "nul", "[true false]", "'a'",
      // numbers
      "0", "-0", "01", "1.", ".5", "-", "+1", "1.5e3", "1E-2", "2e+8", "1e400", "-1e400", "1e-400",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
      "3.141592653589793", "1e", "1e+", "0x10", "NaN", "Infinity",
      // strings
      "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"\\u00e9\\u20AC\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ude00\"",
      "\"\\ud83d\\u0041\"", "\"\\u12\"", "\"\\x41\"", "\"a\nb\"", "\"a\x01\"", "\"tab\there\"", "\"open",
      "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"", "\"\xC0\x80\"", "\"\xE0\x80\x80\"", "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"", "\"\xC3\"", "\"\xFF\"", "\"\x80\"",
      // what ends a run, at several places in and across eight-byte words
      "\"abcdefghijklmno\"", "\"abcdefgh\\nijklmnop\"", "\"abcdefghi\x1fjklmnop\"", "\"abcdefgh\xC3\xA9ijklmnopq\"",
      "\"abcdefg\xC3\xA9hijklmnopq\xFF\"", "\"abcdefghijklmnopqrstuvw\"x", "\"abcdefghijklmnopqrstuvwxy", "\"~~~~~~~~\x7f~~~~\"",
  };
  for (std::string_view text : texts) {
    Json slow = Json::parse(text, nullptr, false);
    auto fast = parse_json_text(text, 64);
    ASSERT_EQ(std::holds_alternative<Json>(fast), !slow.is_discarded()) << text;
    if (slow.is_discarded()) continue;
    const Json& value = std::get<Json>(fast);
    EXPECT_EQ(value.dump(), slow.dump()) << text;
    EXPECT_EQ(value.type(), slow.type()) << text;
  }
}

TEST(JsonText, StopsAtTheDepthItIsGiven) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(std::holds_alternative<Json>(parse_json_text(nested(64), 64)));
  auto deep = parse_json_text(nested(65), 64);
  ASSERT_TRUE(std::holds_alternative<JsonTextError>(deep));
  EXPECT_EQ(std::get<JsonTextError>(deep), JsonTextError::too_deep);
  // Far too deep is refused as early, without reading on.
  EXPECT_EQ(std::get<JsonTextError>(parse_json_text(std::string(1 << 20, '{'), 64)), JsonTextError::syntax);
  EXPECT_EQ(std::get<JsonTextError>(parse_json_text(std::string(1 << 20, '['), 64)), JsonTextError::too_deep);
}

TEST(JsonText, TakesALargeStringWhole) {
  std::string data(3 << 20, 'Q');
  data[1000] = '+';
  std::string text = "{\"path\":\"/a\",\"data\":\"" + data + "\\n\"}";
  auto value = parse_json_text(text, 64);
  ASSERT_TRUE(std::holds_alternative<Json>(value));
  EXPECT_EQ(std::get<Json>(value)["data"].get_ref<const std::string&>(), data + "\n");
}
