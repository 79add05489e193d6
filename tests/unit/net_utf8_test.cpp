#include <gtest/gtest.h>

#include "shell/net/utf8.h"

using shell::net::utf8_lossy;
using shell::net::utf8_prefix;

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain <Error/>", "plain <Error/>"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE2\x82" "x", R + "x"},                // truncated sequence: one replacement
      {"\xF0\x9F\x98", R},                      // cut off at the end
      {"\xC0\xAF", R + R},                      // overlong: each byte on its own
      {"\xED\xA0\x80", R + R + R},              // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},      // above U+10FFFF
      {"\x80\x80", R + R},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(Utf8Prefix, CountsScalarValuesNotBytes) {
  EXPECT_EQ(utf8_prefix("h\xC3\xA9llo", 2), "h\xC3\xA9");
  EXPECT_EQ(utf8_prefix("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_prefix("abc", 200), "abc");
  EXPECT_EQ(utf8_prefix("", 3), "");
}
