// The interface as the build embeds it: the start page names a module that is there, and
// the renderer's and SQL engine's data sit under the fixed names the interface asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "lunvar_assets.h"
#include "shell/serve/serve_request.h"

namespace {

std::set<std::string> keys_under(std::string_view folder) {
  std::set<std::string> keys;
  const auto& index = lunvar_assets();
  for (std::uint32_t i = 0; i < index.entry_count; ++i) {
    const std::string_view key(index.entries[i].key, index.entries[i].key_length);
    if (key.starts_with(folder)) keys.emplace(key.substr(folder.size()));
  }
  return keys;
}

TEST(EmbeddedUi, StartPageLoadsAHashedMainModuleThatIsEmbedded) {
  const auto page = shell::serve::serve_request(lunvar_assets(), "/");
  ASSERT_EQ(page.key, "/index.html");
  const std::string html(page.body.begin(), page.body.end());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(html, m, std::regex(R"re(src="(/assets/index-[A-Za-z0-9_-]+\.js)")re"))) << html;
  const auto module = shell::serve::serve_request(lunvar_assets(), m[1].str());
  EXPECT_EQ(module.key, m[1].str());
  EXPECT_EQ(module.content_type, "text/javascript");
  for (const auto& name : keys_under("/assets/")) {
    EXPECT_TRUE(std::regex_match(name, std::regex(R"([A-Za-z0-9_.]+(-[A-Za-z0-9_.]+)*-[A-Za-z0-9_-]{8}\.[a-z0-9]+)")))
        << name;
  }
}

TEST(EmbeddedUi, RendererAndSqlDataUnderTheirFixedNames) {
  const std::set<std::string> fonts = {
      "FoxitDingbats.pfb", "FoxitFixed.pfb", "FoxitFixedBold.pfb", "FoxitFixedBoldItalic.pfb",
      "FoxitFixedItalic.pfb", "FoxitSerif.pfb", "FoxitSerifBold.pfb", "FoxitSerifBoldItalic.pfb",
      "FoxitSerifItalic.pfb", "FoxitSymbol.pfb", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
      "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf", "LICENSE_FOXIT", "LICENSE_LIBERATION"};
  const std::set<std::string> wasm = {
      "jbig2.wasm", "jbig2_nowasm_fallback.js", "openjpeg.wasm", "openjpeg_nowasm_fallback.js", "qcms_bg.wasm",
      "quickjs-eval.wasm", "quickjs-eval.js", "LICENSE_JBIG2", "LICENSE_OPENJPEG", "LICENSE_QCMS",
      "LICENSE_FOLVANE_JBIG2", "LICENSE_FOLVANE_OPENJPEG", "LICENSE_FOLVANE_QCMS"};
  EXPECT_EQ(keys_under("/folvane/standard_fonts/"), fonts);
  EXPECT_EQ(keys_under("/folvane/wasm/"), wasm);

  const auto cmaps = keys_under("/folvane/cmaps/");
  EXPECT_EQ(cmaps.size(), 169u);
  EXPECT_EQ(cmaps.count("LICENSE"), 1u);
  EXPECT_EQ(std::count_if(cmaps.begin(), cmaps.end(), [](const std::string& n) { return n.ends_with(".bcmap"); }),
            168);

  for (const char* path : {"/tamsel/sql-wasm.wasm", "/folvane/wasm/openjpeg.wasm", "/folvane/wasm/qcms_bg.wasm"}) {
    const auto r = shell::serve::serve_request(lunvar_assets(), path);
    EXPECT_EQ(r.key, path);
    EXPECT_EQ(r.content_type, "application/wasm") << path;
  }
  EXPECT_EQ(shell::serve::serve_request(lunvar_assets(), "/folvane/cmaps/Adobe-Japan1-UCS2.bcmap").key,
            "/folvane/cmaps/Adobe-Japan1-UCS2.bcmap");
}

}  // namespace
