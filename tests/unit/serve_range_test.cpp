#include "shell/serve/range.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using shell::serve::decide_local_file;
using shell::serve::FileOpen;
using shell::serve::parse_range;
using shell::serve::RangeKind;

struct RangeCase {
  const char* header;
  std::uint64_t size;
  RangeKind kind;
  std::uint64_t first = 0, last = 0;
};

TEST(ParseRange, Table) {
  const RangeCase cases[] = {
      {"bytes=0-99", 1000, RangeKind::satisfiable, 0, 99},
      {"bytes=500-", 1000, RangeKind::satisfiable, 500, 999},
      {"bytes=-200", 1000, RangeKind::satisfiable, 800, 999},
      {"bytes=0-0", 1, RangeKind::satisfiable, 0, 0},
      {"bytes=999-999", 1000, RangeKind::satisfiable, 999, 999},
      // The end is clamped to the file; a suffix longer than the file takes all of it.
      {"bytes=900-5000", 1000, RangeKind::satisfiable, 900, 999},
      {"bytes=0-99999999999999999999999", 1000, RangeKind::satisfiable, 0, 999},
      {"bytes=-5000", 1000, RangeKind::satisfiable, 0, 999},
      {"bytes=-99999999999999999999999", 10, RangeKind::satisfiable, 0, 9},
      // Unit case and optional white space.
      {"Bytes=1-2", 10, RangeKind::satisfiable, 1, 2},
      {" bytes = 1-2 ", 10, RangeKind::satisfiable, 1, 2},
      {"bytes=1-2,", 10, RangeKind::satisfiable, 1, 2},
      // Unsatisfiable: starts at or past the end, zero suffix, anything of an empty file.
      {"bytes=1000-", 1000, RangeKind::unsatisfiable},
      {"bytes=1000-2000", 1000, RangeKind::unsatisfiable},
      {"bytes=99999999999999999999999-", 1000, RangeKind::unsatisfiable},
      {"bytes=-0", 1000, RangeKind::unsatisfiable},
      {"bytes=0-", 0, RangeKind::unsatisfiable},
      {"bytes=-5", 0, RangeKind::unsatisfiable},
      // Malformed, foreign units and several ranges: the header is ignored.
      {"bytes=5-1", 1000, RangeKind::none},
      {"bytes=-", 1000, RangeKind::none},
      {"bytes=abc", 1000, RangeKind::none},
      {"bytes=1-2-3", 1000, RangeKind::none},
      {"bytes=+1-2", 1000, RangeKind::none},
      {"bytes=0x10-20", 1000, RangeKind::none},
      {"bytes 0-1", 1000, RangeKind::none},
      {"items=0-1", 1000, RangeKind::none},
      {"bytesx=0-1", 1000, RangeKind::none},
      {"", 1000, RangeKind::none},
      {"bytes=", 1000, RangeKind::none},
      {"bytes=0-1,5-9", 1000, RangeKind::none},
  };
  for (const auto& c : cases) {
    const auto r = parse_range(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    if (c.kind == RangeKind::satisfiable && r.kind == c.kind) {
      EXPECT_EQ(r.range.first, c.first) << c.header;
      EXPECT_EQ(r.range.last, c.last) << c.header;
    }
  }
}

using Headers = std::vector<std::pair<std::string, std::string>>;

struct DecideCase {
  std::optional<std::string_view> range;
  std::uint64_t size;
  int status;
  std::uint64_t offset, length;
  Headers headers;
};

TEST(DecideLocalFile, WholeFilePartialAndUnsatisfiable) {
  const DecideCase cases[] = {
      {std::nullopt, 1234, 200, 0, 1234, {{"accept-ranges", "bytes"}, {"content-length", "1234"}}},
      {"bytes=100-199", 1234, 206, 100, 100,
       {{"accept-ranges", "bytes"}, {"content-range", "bytes 100-199/1234"}, {"content-length", "100"}}},
      {"bytes=-34", 1234, 206, 1200, 34,
       {{"accept-ranges", "bytes"}, {"content-range", "bytes 1200-1233/1234"}, {"content-length", "34"}}},
      {"bytes=1234-", 1234, 416, 0, 0,
       {{"accept-ranges", "bytes"}, {"content-range", "bytes */1234"}, {"content-length", "0"}}},
      // A malformed header is ignored: the whole file.
      {"bytes=9-1", 1234, 200, 0, 1234, {{"accept-ranges", "bytes"}, {"content-length", "1234"}}},
      {std::nullopt, 0, 200, 0, 0, {{"accept-ranges", "bytes"}, {"content-length", "0"}}},
  };
  for (const auto& c : cases) {
    const auto r = decide_local_file(FileOpen::ok, c.size, c.range);
    const std::string label(c.range.value_or("(none)"));
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.offset, c.offset) << label;
    EXPECT_EQ(r.length, c.length) << label;
    EXPECT_EQ(r.headers, c.headers) << label;
  }
}

TEST(DecideLocalFile, OpenFailures) {
  for (auto [error, status] : {std::pair{ENOENT, 404}, {ENOTDIR, 404}, {EISDIR, 404}, {EACCES, 403}, {EPERM, 403}}) {
    const auto r = decide_local_file(shell::serve::file_open_from_errno(error), 99, "bytes=0-1");
    EXPECT_EQ(r.status, status) << error;
    EXPECT_EQ(r.length, 0u);
    EXPECT_TRUE(r.headers.empty());
  }
}

}  // namespace
