#include "shell/serve/prepared_assets.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/serve/serve_request.h"
#include "tests/unit/serve_fixture.h"

namespace {

using serve_test::OwnedIndex;

// The fixture's files under a start page that names a present, a missing, a damaged and an
// outside file, in the attributes a built page uses.
serve_test::Streams streams_with_start_page() {
  auto streams = serve_test::fixture_streams();
  const std::string html =
      R"(<html><head><link rel="modulepreload" crossorigin href="/assets/café.js">)"
      R"(<script type="module" src="/assets/index-Fx12ab.js"></script>)"
      R"(<script src="/assets/missing-Zz9.js"></script><script src="/assets/index-Damaged1.js"></script>)"
      R"(<script src="//elsewhere.example/x.js"></script></head></html>)";
  streams["/index.html"] = shell::serve::brotli_encode(std::vector<std::uint8_t>(html.begin(), html.end()));
  return streams;
}

TEST(PreparedAssets, HandsEachCopyToItsFirstRequestOnlyAndHoldsNothingAfter) {
  OwnedIndex fixture(streams_with_start_page());
  shell::serve::PreparedAssets prepared(fixture.index());
  // Taken before preparing: not worth a copy any more.
  ASSERT_TRUE(prepared.take("/assets/café.js"));
  prepared.prepare_start_page();
  // The start page, its module and the damaged stream (whose copy is its failure).
  EXPECT_EQ(prepared.held(), 3u);
  for (const char* key : {"/index.html", "/assets/index-Fx12ab.js", "/assets/café.js", "/assets/index-Damaged1.js",
                          "/assets/missing-Zz9.js"}) {
    SCOPED_TRACE(key);
    const auto expected = shell::serve::lookup_asset(fixture.index(), key);
    EXPECT_EQ(prepared.take(key), expected);
    EXPECT_EQ(prepared.take(key), expected);  // a reload decompresses again
  }
  EXPECT_EQ(prepared.held(), 0u);
}

TEST(PreparedAssets, ServesWhatTheIndexAloneServes) {
  OwnedIndex fixture(streams_with_start_page());
  shell::serve::PreparedAssets prepared(fixture.index());
  prepared.prepare_start_page();
  for (const char* path : {"/", "/index.html", "/assets/index-Fx12ab.js", "/assets/index-Damaged1.js",
                           "/assets/caf%C3%A9.js", "/workspace/settings", "/manual/"}) {
    SCOPED_TRACE(path);
    const auto plain = shell::serve::serve_request(fixture.index(), path);
    const auto served = shell::serve::serve_request(fixture.index(), path, &prepared);
    EXPECT_EQ(served.status, plain.status);
    EXPECT_EQ(served.key, plain.key);
    EXPECT_EQ(served.content_type, plain.content_type);
    EXPECT_EQ(served.body, plain.body);
  }
}

TEST(PreparedAssets, SaysWhichRequestsItAnswersAtOnce) {
  OwnedIndex fixture(streams_with_start_page());
  shell::serve::PreparedAssets prepared(fixture.index());
  EXPECT_FALSE(shell::serve::is_prepared(fixture.index(), "/", prepared));
  prepared.prepare_start_page();
  // The start page under each of its addresses (an unknown one gets it too) and the files it
  // names; not a file it does not name, nor another page.
  for (const auto& [path, at_once] : std::vector<std::pair<const char*, bool>>{
           {"/", true}, {"/index.html", true}, {"/index", true}, {"/workspace/settings", true},
           {"/assets/index-Fx12ab.js", true}, {"/assets/caf%C3%A9.js", true}, {"/assets/lunvar-Lg0.svg", false},
           {"/manual/", false}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(shell::serve::is_prepared(fixture.index(), path, prepared), at_once);
  }
  // Once served, later requests decompress again; the other copies wait for theirs.
  shell::serve::serve_request(fixture.index(), "/", &prepared);
  EXPECT_FALSE(shell::serve::is_prepared(fixture.index(), "/index.html", prepared));
  EXPECT_TRUE(shell::serve::is_prepared(fixture.index(), "/assets/index-Fx12ab.js", prepared));
}

}  // namespace
