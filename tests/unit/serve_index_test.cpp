#include "shell/serve/asset_index.h"

#include <gtest/gtest.h>

#include <set>

#include "serve_fixture_assets.h"
#include "shell/serve/perfect_hash.h"
#include "shell/serve/serve_request.h"
#include "tests/unit/serve_fixture.h"

namespace {

namespace fs = std::filesystem;
using shell::serve::brotli_decode;
using shell::serve::brotli_encode;
using shell::serve::find_asset;
using shell::serve::lookup_asset;

// The index that assetgen generated from the fixture folder and the build embedded.
TEST(GeneratedIndex, HoldsEveryFileOfTheFolderExactly) {
  const auto& index = serve_fixture_assets();
  const fs::path dist = serve_test::fixture_dir() / "dist";
  std::uint32_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + fs::relative(e.path(), dist).generic_string();
    const auto bytes = lookup_asset(index, key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, serve_test::read_bytes(e.path())) << key;
  }
  EXPECT_EQ(index.entry_count, files);
  EXPECT_EQ(shell::serve::serve_request(index, "/").key, "/index.html");
}

TEST(GeneratedIndex, LookupIsExactAndCaseSensitive) {
  const auto& index = serve_fixture_assets();
  for (const char* key : {"/INDEX.HTML", "index.html", "/index.htm", "/index.html ", "/index.html/", "/assets",
                          "/assets/", "", "/"}) {
    EXPECT_EQ(find_asset(index, key), nullptr) << key;
  }
  ASSERT_NE(find_asset(index, "/index.html"), nullptr);
}

TEST(PerfectHash, PlacesManyKeysOnDistinctSlots) {
  std::vector<std::string> keys;
  for (int i = 0; i < 1500; ++i) keys.push_back("/folvane/cmaps/map-" + std::to_string(i) + ".bcmap");
  keys.push_back("/a");
  keys.push_back("/b");
  const auto hash = shell::serve::build_perfect_hash(keys);
  EXPECT_EQ(hash.displacements.size(), 2 * ((keys.size() + 4) / 5));
  EXPECT_EQ(std::set<std::uint32_t>(hash.slot_of.begin(), hash.slot_of.end()).size(), keys.size());

  serve_test::Streams streams;
  for (const auto& k : keys) streams[k] = brotli_encode(std::vector<std::uint8_t>(k.begin(), k.end()), 1);
  const serve_test::OwnedIndex owned(std::move(streams));
  for (const auto& k : keys) {
    const auto bytes = lookup_asset(owned.index(), k);
    ASSERT_TRUE(bytes) << k;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), k);
  }
  EXPECT_FALSE(lookup_asset(owned.index(), "/folvane/cmaps/map-1500.bcmap"));
}

TEST(PerfectHash, RefusesDuplicateKeysAndHandlesNone) {
  EXPECT_THROW(shell::serve::build_perfect_hash({"/a", "/a"}), std::invalid_argument);
  const serve_test::OwnedIndex empty({});
  EXPECT_EQ(find_asset(empty.index(), "/index.html"), nullptr);
}

TEST(Brotli, DamagedStreamsAreAbsent) {
  const std::string text(20000, 'x');
  const auto good = brotli_encode(std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(brotli_decode(good.data(), good.size()));

  auto trailing = good;
  trailing.push_back(0);
  const auto stored = serve_test::read_bytes(serve_test::fixture_dir() / "damaged/assets/index-Damaged1.js.br");
  const auto garbage = serve_test::read_bytes(serve_test::fixture_dir() / "damaged/manual.html.br");

  EXPECT_FALSE(brotli_decode(good.data(), good.size() - 1));  // cut short
  EXPECT_FALSE(brotli_decode(trailing.data(), trailing.size()));
  EXPECT_FALSE(brotli_decode(good.data(), 0));
  EXPECT_FALSE(brotli_decode(stored.data(), stored.size()));
  EXPECT_FALSE(brotli_decode(garbage.data(), garbage.size()));
}

TEST(Brotli, OutputFarLargerThanTheStreamGrowsTheBuffer) {
  std::vector<std::uint8_t> big(5 << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i / 7) % 251);
  const auto stream = brotli_encode(big, 5);
  ASSERT_LT(stream.size(), big.size() / 50);
  const auto back = brotli_decode(stream.data(), stream.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, big);
  const std::vector<std::uint8_t> nothing;
  const auto empty = brotli_encode(nothing);
  EXPECT_EQ(brotli_decode(empty.data(), empty.size()), std::optional(nothing));
}

}  // namespace
