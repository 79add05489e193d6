#include "shell/serve/serve_request.h"

#include <gtest/gtest.h>

#include <cctype>

#include "tests/unit/serve_fixture.h"

namespace {

using serve_test::OwnedIndex;

struct Case {
  const char* request;
  const char* served_key;
  const char* content_type;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.request << '"'; }

class ServeRequest : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { fixture = new OwnedIndex(serve_test::fixture_streams()); }
  static void TearDownTestSuite() { delete fixture; }
  static inline OwnedIndex* fixture = nullptr;
};

TEST_P(ServeRequest, ServesTheFirstCandidateWithItsType) {
  const Case& c = GetParam();
  const auto r = shell::serve::serve_request(fixture->index(), c.request);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.key, c.served_key);
  EXPECT_EQ(r.content_type, c.content_type);
  if (!r.key.ends_with(".html")) {
    EXPECT_EQ(r.body, serve_test::read_bytes(serve_test::fixture_dir() / "dist" / r.key.substr(1)));
  }
}

INSTANTIATE_TEST_SUITE_P(Fixture, ServeRequest, ::testing::Values(
  Case{"/", "/index.html", "text/html"},
  Case{"", "/index.html", "text/html"},
  Case{"/index.html", "/index.html", "text/html"},
  Case{"/assets/index-Fx12ab.js", "/assets/index-Fx12ab.js", "text/javascript"},
  Case{"/tamsel/sql-wasm.wasm", "/tamsel/sql-wasm.wasm", "application/wasm"},
  Case{"/folvane/wasm/openjpeg.wasm", "/folvane/wasm/openjpeg.wasm", "application/wasm"},
  Case{"/assets/lunvar-Lg0.svg", "/assets/lunvar-Lg0.svg", "image/svg+xml"},
  // Nothing recognises a packed character map and "bcmap" is no listed extension.
  Case{"/folvane/cmaps/Adobe-Japan1-UCS2.bcmap", "/folvane/cmaps/Adobe-Japan1-UCS2.bcmap", "text/html"},
  Case{"/folvane/standard_fonts/LiberationSans-Regular.ttf", "/folvane/standard_fonts/LiberationSans-Regular.ttf",
       "font/ttf"},
  Case{"/notes.txt", "/notes.txt", "text/plain"},
  Case{"/notes.txt/", "/notes.txt", "text/plain"},
  // Routes of the interface and unknown files get the start page.
  Case{"/workspace/settings", "/index.html", "text/html"},
  Case{"/assets/", "/index.html", "text/html"},
  Case{"/INDEX.HTML", "/index.html", "text/html"},
  Case{"/%FF", "/index.html", "text/html"},
  // The type follows the request, not the start page that stands in for it.
  Case{"/assets/missing-Zz9.js", "/index.html", "text/javascript"},
  Case{"/assets/missing-Zz9.svg", "/index.html", "image/svg+xml"},
  // ".html" and "/index.html" candidates, in that order; a damaged stream is skipped.
  Case{"/guide", "/guide.html", "text/html"},
  Case{"/guide/", "/guide.html", "text/html"},
  Case{"/guide/index", "/guide/index.html", "text/html"},
  Case{"/manual", "/manual/index.html", "text/html"},
  Case{"/manual/", "/manual/index.html", "text/html"},
  Case{"/assets/index-Damaged1.js", "/index.html", "text/javascript"},
  // Percent-decoding before the lookup, either case of hex digits.
  Case{"/assets/caf%C3%A9.js", "/assets/café.js", "text/javascript"},
  Case{"/assets/caf%c3%a9.js", "/assets/café.js", "text/javascript"},
  Case{"/%61ssets/index-Fx12ab.js", "/assets/index-Fx12ab.js", "text/javascript"}),
  [](const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.request; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
  });

TEST(ServeRequestText, HtmlIsServedWithInvalidUtf8Replaced) {
  const OwnedIndex fixture(serve_test::fixture_streams());
  const auto r = shell::serve::serve_request(fixture.index(), "/guide");
  const std::string body(r.body.begin(), r.body.end());
  EXPECT_EQ(body, "<!doctype html><p>caf\xEF\xBF\xBD \xEF\xBF\xBD guide</p>\n");
}

TEST(ServeRequestText, NonHtmlBytesAreUntouched) {
  serve_test::Streams streams = serve_test::fixture_streams();
  const std::vector<std::uint8_t> latin1 = {'x', '=', 0xe9, 0xff, ';'};
  streams["/assets/latin1.js"] = shell::serve::brotli_encode(latin1);
  const OwnedIndex fixture(std::move(streams));
  EXPECT_EQ(shell::serve::serve_request(fixture.index(), "/assets/latin1.js").body, latin1);
}

TEST(ServeRequestFailure, DamagedStartPageIsA404NotACrash) {
  const OwnedIndex fixture({{"/index.html", {0x1b, 0x02}}});
  const auto r = shell::serve::serve_request(fixture.index(), "/anything");
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.body.empty());
  EXPECT_TRUE(r.key.empty());
}

}  // namespace
