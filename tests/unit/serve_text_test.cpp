#include "shell/serve/percent_decode.h"

#include <gtest/gtest.h>

namespace {

using shell::serve::percent_decode_lossy;
using shell::serve::utf8_lossy;

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Lossy, ValidTextPassesThrough) {
  for (const char* s : {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_EQ(utf8_lossy(s), s);
  }
}

TEST(Utf8Lossy, EachMaximalInvalidSubpartBecomesOneReplacement) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\xFF" "b", std::string("a") + R + "b"},
      {"\xC3", R},                                   // cut short at the end
      {"\xE2\x82", R},                               // a valid prefix is replaced once
      {"\xE2\x82" "x", std::string(R) + "x"},
      {"\xC0\xAF", std::string(R) + R},               // overlong lead
      {"\xE0\x80\x80", std::string(R) + R + R},       // overlong three-byte form
      {"\xED\xA0\x80", std::string(R) + R + R},       // surrogate
      {"\xF4\x90\x80\x80", std::string(R) + R + R + R},  // past U+10FFFF
      {"\xF0\x9F\x98", R},
      {"\x80\x80", std::string(R) + R},               // stray continuations
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out);
}

TEST(PercentDecode, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a%20b", "/a b"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/caf%c3%a9", "/caf\xC3\xA9"},
      {"/%2F", "//"},
      {"/100%", "/100%"},      // a lone "%" stays
      {"/%4", "/%4"},
      {"/%zz", "/%zz"},
      {"/%%41", "/%A"},
      {"/%FF", std::string("/") + R},  // decoded bytes that are not UTF-8 are replaced
      {"/%00", std::string("/\0", 2)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_lossy(in), out) << in;
}

}  // namespace
