// The local-file protocol's answers: whole files, ranges, failures, the scope and the
// CORS header, with the body pulled through the reader as the window would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/services/asset/asset_protocol.h"

namespace stdfs = std::filesystem;
using shell::WebRequest;
using shell::WebResponse;

namespace {

std::string header(const WebResponse& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "<none>";
}

std::string drain(const WebResponse& r) {
  if (!r.reader) return r.body;
  std::string out;
  char buf[7000];  // an odd size, so ranges end mid-chunk
  for (std::ptrdiff_t n; (n = r.reader(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

std::string encode(const std::string& path) {
  std::string out = "/";
  char b[4];
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.') out += static_cast<char>(c);
    else std::snprintf(b, sizeof b, "%%%02X", c), out += b;
  }
  return out;
}

class AssetProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = stdfs::temp_directory_path() / ("asset-" + std::to_string(::getpid()));
    stdfs::create_directories(dir_ / ".hidden");
    std::ofstream f(dir_ / ".hidden/big.pdf", std::ios::binary);
    content_ = "%PDF-1.7\n";
    for (int i = 0; i < 100000; ++i) content_ += static_cast<char>(i % 251);
    f << content_;
  }
  void TearDown() override { stdfs::remove_all(dir_); }

  WebResponse get(const std::string& path, std::optional<std::string> range = std::nullopt,
                  shell::AssetProtocolConfig scope = {false, {"**"}, {}, false}) {
    WebRequest req;
    req.path = encode(path);
    if (range) req.headers["range"] = *range;
    return shell::services::asset_protocol("lunvar://localhost", scope)(req);
  }

  stdfs::path dir_;
  std::string content_;
};

TEST_F(AssetProtocol, WholeFileAndRangesStreamFromTheFile) {
  const std::string file = (dir_ / ".hidden/big.pdf").string();
  auto whole = get(file);
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body.empty());  // nothing held in memory: the reader streams it
  EXPECT_EQ(whole.reader_length, content_.size());
  EXPECT_EQ(whole.content_type, "application/pdf");
  EXPECT_EQ(header(whole, "access-control-allow-origin"), "lunvar://localhost");
  EXPECT_EQ(drain(whole), content_);

  struct Case {
    const char* range;
    int status;
    std::size_t first, length;
    const char* content_range;
  };
  const Case cases[] = {
      {"bytes=0-9", 206, 0, 10, "bytes 0-9/100009"},
      {"bytes=50000-", 206, 50000, 50009, "bytes 50000-100008/100009"},
      {"bytes=-100", 206, 99909, 100, "bytes 99909-100008/100009"},
      {"bytes=100009-", 416, 0, 0, "bytes */100009"},
  };
  for (const auto& c : cases) {
    auto r = get(file, c.range);
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(header(r, "content-range"), c.content_range) << c.range;
    EXPECT_EQ(drain(r), c.status == 206 ? content_.substr(c.first, c.length) : "") << c.range;
  }
}

TEST_F(AssetProtocol, FailuresAndScope) {
  shell::AssetProtocolConfig strict{false, {"**"}, {}, true};
  EXPECT_EQ(get((dir_ / "missing.pdf").string()).status, 404);
  EXPECT_EQ(get(dir_.string()).status, 404);  // a folder is not a file
  EXPECT_EQ(get("relative.pdf").status, 404);
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(get((dir_ / "pipe").string()).status, 404);  // answered at once, not waiting for a writer
  EXPECT_EQ(get("/dev/zero").status, 404);
  // The scope is checked where the kernel goes: ".." after a link is taken from its target.
  stdfs::create_directories(dir_ / ".hidden/sub");
  stdfs::create_directories(dir_ / "docs");
  stdfs::create_symlink(dir_ / ".hidden/sub", dir_ / "docs/link");
  EXPECT_EQ(get((dir_ / "docs/link/../big.pdf").string(), std::nullopt, strict).status, 403);
  std::ofstream(dir_ / "docs/big.pdf") << "%PDF-1.4";
  EXPECT_EQ(get((dir_ / "docs/link/../big.pdf").string()).reader_length, content_.size());
  EXPECT_EQ(get((dir_ / ".hidden/big.pdf").string(), std::nullopt, strict).status, 403);
  shell::AssetProtocolConfig denied{false, {"**"}, {dir_.string() + "/**"}, false};
  EXPECT_EQ(get((dir_ / ".hidden/big.pdf").string(), std::nullopt, denied).status, 403);
}

TEST(AssetPath, DecodesTheAddressByteForByte) {
  EXPECT_EQ(shell::services::asset_path("/%2Fhome%2Fu%2FA%20101.pdf"), "/home/u/A 101.pdf");
  EXPECT_EQ(shell::services::asset_path("/home/u/a.pdf"), "/home/u/a.pdf");
  EXPECT_EQ(shell::services::asset_path("/%2Ftmp%2F%FF.pdf"), "/tmp/\xff.pdf");
  EXPECT_EQ(shell::services::asset_path("/%00"), "");
  EXPECT_EQ(shell::services::asset_path("relative"), "");
}

}  // namespace
