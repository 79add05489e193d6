#include "shell/serve/percent_decode.h"

#include <gtest/gtest.h>

namespace {

using shell::serve::percent_decode_lossy;

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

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
