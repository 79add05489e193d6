#include "shell/fonts/engine_font.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/fonts/start_page_fonts.h"

namespace {

namespace fonts = shell::fonts;
using Families = std::vector<std::string>;

TEST(FontFamilies, ParsesQuotedAndUnquotedNamesAndRefusesWhatIsNoList) {
  struct Case {
    const char* css;
    std::optional<Families> families;
  };
  const Case cases[] = {
      {"'Segoe UI Variable Text', 'Segoe UI', system-ui, -apple-system, BlinkMacSystemFont, sans-serif",
       Families{"Segoe UI Variable Text", "Segoe UI", "system-ui", "-apple-system", "BlinkMacSystemFont",
                "sans-serif"}},
      {R"(  "A \"B\"" ,Noto   Sans	CJK ,E)", Families{R"(A "B")", "Noto Sans CJK", "E"}},
      {R"('\44 ejaVu Sans', 'it\'s', \31 0x)", Families{"DejaVu Sans", "it's", "10x"}},
      {R"('\6587\6cc9 ')", Families{"\xe6\x96\x87\xe6\xb3\x89"}},
      {"", std::nullopt},
      {"a,,b", std::nullopt},
      {"a,", std::nullopt},
      {"'open", std::nullopt},
      {"a 'b'", std::nullopt},
      {"'a' b", std::nullopt},
      {"a; color: red", std::nullopt},
      {"var(--x)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(fonts::parse_font_families(c.css), c.families);
  }
}

TEST(FontFamilies, WritesAnyNameAsAStringThatCannotLeaveItsStyleElementOrAttribute) {
  for (std::string name : {"DejaVu Sans", "it's", R"(back\slash)", "</style><script>alert(1)</script>", R"(a&b"c)",
                           "\xe6\x96\x87\xe6\xb3\x89", "tab\there"}) {
    SCOPED_TRACE(name);
    const std::string css = fonts::css_string(name);
    ASSERT_GE(css.size(), 2u);
    EXPECT_EQ(css.front(), '\'');
    EXPECT_EQ(css.back(), '\'');
    const std::string inside = css.substr(1, css.size() - 2);
    EXPECT_EQ(inside.find_first_of("'\"<>&\t"), std::string::npos) << css;
    EXPECT_EQ(fonts::parse_font_families(css), Families{name}) << css;
  }
  // Bytes that are no UTF-8 are written as the replacement character, as the engine reads them.
  EXPECT_EQ(fonts::parse_font_families(fonts::css_string("a\xff")), Families{"a\xef\xbf\xbd"});
}

// Installed families by name (any case, as fontconfig compares them) and weight: the face taken.
class TableMatcher : public fonts::FamilyMatcher {
 public:
  std::map<std::pair<std::string, int>, fonts::MatchedFace> faces;
  std::vector<std::string> asked;

  void add(std::string name, fonts::MatchedFace face, std::vector<int> weights = {400, 700}) {
    for (int w : weights) faces[{lower(name), w}] = {face.family, face.face + "/" + std::to_string(w)};
  }
  std::optional<fonts::MatchedFace> match(const std::string& family, int weight) override {
    asked.push_back(family);
    auto it = faces.find({lower(family), weight});
    if (it == faces.end()) return std::nullopt;
    return it->second;
  }

 private:
  static std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
};

TEST(FamilyDrawnFirst, IsTheFirstFamilyTheEngineTakesWhenDrawingItFirstChangesNothing) {
  const fonts::MatchedFace dejavu{"DejaVu Sans", "DejaVuSans.ttf"}, segoe{"Segoe UI", "segoeui.ttf"},
      roboto{"Roboto", "Roboto.ttf"};
  const Families design{"Segoe UI Variable Text", "Segoe UI", "system-ui", "-apple-system", "BlinkMacSystemFont",
                        "sans-serif"};
  const Families toolkit{"Segoe UI", "Segoe UI Web (West European)", "-apple-system", "BlinkMacSystemFont", "Roboto",
                         "Helvetica Neue", "sans-serif"};
  struct Case {
    const char* what;
    Families stack;
    std::function<void(TableMatcher&)> installed;
    std::optional<std::string> drawn_first;
    bool keywords_as_written = true;
  };
  const auto linux_fonts = [&](TableMatcher& m) { m.add("sans-serif", dejavu), m.add("DejaVu Sans", dejavu); };
  const Case cases[] = {
      {"every family missing up to the generic", design, linux_fonts, "'DejaVu Sans'"},
      {"a family present before the generic", design,
       [&](TableMatcher& m) { linux_fonts(m), m.add("Segoe UI", segoe); }, "'Segoe UI'"},
      {"the stack's first family present: nothing to put first", toolkit,
       [&](TableMatcher& m) { linux_fonts(m), m.add("Segoe UI", segoe); }, std::nullopt},
      {"a family present further on", toolkit, [&](TableMatcher& m) { linux_fonts(m), m.add("Roboto", roboto); },
       "'Roboto'"},
      {"a name in another case: the face's own name", Families{"Segoe UI Variable Text", "segoe ui", "sans-serif"},
       [&](TableMatcher& m) { m.add("Segoe UI", segoe); }, "'Segoe UI'"},
      {"nothing found at all: the engine's last resort, left alone", design, [](TableMatcher&) {}, std::nullopt},
      {"found at one weight only", design,
       [&](TableMatcher& m) { linux_fonts(m), m.add("Segoe UI", segoe, {400}); }, std::nullopt},
      {"another family at another weight", design,
       [&](TableMatcher& m) {
         linux_fonts(m), m.add("Segoe UI", segoe, {400}), m.add("Segoe UI", roboto, {700});
       },
       std::nullopt},
      {"the family by its own name not found", design, [&](TableMatcher& m) { m.add("sans-serif", dejavu); },
       std::nullopt},
      {"the family by its own name drawn otherwise", design,
       [&](TableMatcher& m) { m.add("sans-serif", dejavu), m.add("DejaVu Sans", {"DejaVu Sans", "hinted"}); },
       std::nullopt},
      {"system keywords whose lookup the engine may not take as written", design, linux_fonts, std::nullopt, false},
      {"a family found before the system keywords", design,
       [&](TableMatcher& m) { linux_fonts(m), m.add("Segoe UI", segoe); }, "'Segoe UI'", false},
      {"a -webkit- name before the drawn family", Families{"Segoe UI", "-webkit-body", "sans-serif"}, linux_fonts,
       std::nullopt},
      {"a name the engine retries as another when missing", Families{"Segoe UI", "Arial", "sans-serif"}, linux_fonts,
       std::nullopt},
      {"such names after the drawn family are never reached", Families{"Segoe UI", "sans-serif", "Arial"}, linux_fonts,
       "'DejaVu Sans'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableMatcher matcher;
    c.installed(matcher);
    EXPECT_EQ(fonts::family_drawn_first(c.stack, {400, 700}, matcher, c.keywords_as_written), c.drawn_first);
  }
}

TEST(StartPageFontStack, IsReadFromItsMetaElementAndPutBehindTheDrawnFamilyWhereverItAppears) {
  const std::string stack = "'Segoe UI', system-ui, sans-serif";
  const std::string page = "<html><head><meta name=\"weft-font-stack\" content=\"" + stack +
                           "\"><style>.a{--fontFamilyBase: " + stack + ";}.b{font-family:" + stack +
                           "}</style></head><body>'Segoe UI', system-ui</body></html>";
  EXPECT_EQ(fonts::declared_font_stack(page), stack);
  EXPECT_EQ(fonts::declared_font_stack("<meta name=\"weft-font-stack\" content=\"a&amp;b\">"), std::nullopt);
  EXPECT_EQ(fonts::declared_font_stack("<meta name=\"weft-font-stack\" content=\"\">"), std::nullopt);
  EXPECT_EQ(fonts::declared_font_stack("<meta name=\"other\" content=\"sans-serif\">"), std::nullopt);
  EXPECT_EQ(fonts::declared_font_stack("<meta name=\"weft-font-stack\" content=\"sans-serif"), std::nullopt);

  const std::string first = "'DejaVu Sans', " + stack;
  EXPECT_EQ(fonts::with_family_first(page, stack, "'DejaVu Sans'"),
            "<html><head><meta name=\"weft-font-stack\" content=\"" + first + "\"><style>.a{--fontFamilyBase: " +
                first + ";}.b{font-family:" + first + "}</style></head><body>'Segoe UI', system-ui</body></html>");
}

// A fontconfig configuration of this test's own over the system's DejaVu files: a strong alias,
// a weak one preferred ahead of its name, a weak one accepted after it, and a generic that
// prefers one family.
class FontconfigRule : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDir / "DejaVuSans.ttf") || !std::filesystem::exists(kDir / "DejaVuSerif.ttf"))
      GTEST_SKIP() << "no DejaVu fonts at " << kDir;
    config_ = build("");
    ASSERT_TRUE(config_);
  }
  void TearDown() override {
    for (FcConfig* config : built_) FcConfigDestroy(config);
    for (const auto& cache : caches_) std::filesystem::remove_all(cache);
  }
  // The configuration, with `extra` rules, over a cache folder of its own.
  FcConfig* build(const std::string& extra) {
    char cache[] = "/tmp/fonts-test-XXXXXX";
    caches_.emplace_back(::mkdtemp(cache));
    const std::string xml = "<fontconfig><dir>" + kDir.string() + "</dir><cachedir>" + caches_.back().string() +
                            "</cachedir>"
                            "<alias binding=\"strong\"><family>Strong Alias</family><prefer><family>DejaVu Serif"
                            "</family></prefer></alias>"
                            "<alias><family>Preferred</family><prefer><family>DejaVu Serif</family></prefer></alias>"
                            "<alias><family>Weak Alias</family><accept><family>DejaVu Serif</family></accept></alias>"
                            "<alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>" +
                            extra + "</fontconfig>";
    FcConfig* config = FcConfigCreate();
    built_.push_back(config);
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config))
      return nullptr;
    return config;
  }
  // A rule that gives DejaVu Serif's files another family name, as if that family were installed.
  static std::string installed_as(const std::string& family) {
    return "<match target=\"scan\"><test name=\"family\"><string>DejaVu Serif</string></test><edit name=\"family\" "
           "mode=\"assign_replace\"><string>" + family + "</string></edit></match>";
  }
  inline static const std::filesystem::path kDir = "/usr/share/fonts/truetype/dejavu";
  FcConfig* config_ = nullptr;
  std::vector<FcConfig*> built_;
  std::vector<std::filesystem::path> caches_;
};

TEST_F(FontconfigRule, TakesAFamilyByAnyCaseOrStrongAliasAndRefusesWeakSubstitutes) {
  fonts::FontconfigMatcher matcher(config_);
  const auto regular = matcher.match("DejaVu Sans", 400);
  ASSERT_TRUE(regular);
  EXPECT_EQ(regular->family, "DejaVu Sans");
  EXPECT_NE(regular->face.find("DejaVuSans.ttf"), std::string::npos) << regular->face;
  EXPECT_EQ(matcher.match("dejavu SANS", 400), regular);
  const auto bold = matcher.match("DejaVu Sans", 700);
  ASSERT_TRUE(bold);
  EXPECT_NE(bold->face.find("DejaVuSans-Bold.ttf"), std::string::npos) << bold->face;
  // The generic takes what it prefers, which is the same face as that family by its name.
  EXPECT_EQ(matcher.match("sans-serif", 400), regular);
  const auto strong = matcher.match("Strong Alias", 400);
  ASSERT_TRUE(strong);
  EXPECT_EQ(strong->family, "DejaVu Serif");
  // A weak alias ahead of the name asked for is the user's preference, as a generic's are.
  EXPECT_EQ(matcher.match("Preferred", 400), strong);
  // Fontconfig always finds some font: these are substitutes after the name, which the engine
  // refuses (the weak alias's family, and for the others whatever fontconfig falls back on).
  EXPECT_EQ(matcher.match("Weak Alias", 400), std::nullopt);
  EXPECT_EQ(matcher.match("Segoe UI", 400), std::nullopt);
  EXPECT_EQ(matcher.match("system-ui", 400), std::nullopt);

  const std::vector<int> weights{400, 500, 600, 700};
  const Families design{"Segoe UI Variable Text", "Segoe UI", "system-ui", "-apple-system", "BlinkMacSystemFont",
                        "sans-serif"};
  EXPECT_EQ(fonts::family_drawn_first(design, weights, matcher, true), "'DejaVu Sans'");
  EXPECT_EQ(fonts::family_drawn_first({"Segoe UI", "Weak Alias", "sans-serif"}, weights, matcher, true),
            "'DejaVu Sans'");
  EXPECT_EQ(fonts::family_drawn_first({"Segoe UI", "Strong Alias", "sans-serif"}, weights, matcher, true),
            "'DejaVu Serif'");
}

TEST_F(FontconfigRule, ServesTheStartPageWithTheDrawnFamilyFirstOrAsItIs) {
  FcConfig* before = FcConfigReference(nullptr);
  ASSERT_TRUE(FcConfigSetCurrent(config_));
  const std::string stack = "'Segoe UI', system-ui, sans-serif";
  const std::string page = "<meta name=\"weft-font-stack\" content=\"" + stack + "\"><style>p{font-family:" + stack +
                           "}</style>";
  // Not worked out in time: served as it is.
  fonts::StartPageFonts served;
  EXPECT_FALSE(served.ready());
  EXPECT_EQ(served.apply(page, std::chrono::milliseconds(1)), page);
  served.resolve(page, true);
  EXPECT_TRUE(served.ready());
  EXPECT_EQ(served.apply(page, std::chrono::milliseconds(0)),
            "<meta name=\"weft-font-stack\" content=\"'DejaVu Sans', " + stack + "\"><style>p{font-family:'DejaVu Sans', " +
                stack + "}</style>");
  fonts::StartPageFonts unsure;
  unsure.resolve(page, false);
  EXPECT_EQ(unsure.apply(page, std::chrono::milliseconds(0)), page);
  fonts::StartPageFonts undeclared;
  undeclared.resolve("<style>p{font-family:" + stack + "}</style>", true);
  EXPECT_EQ(undeclared.apply(page, std::chrono::milliseconds(0)), page);
  FcConfigSetCurrent(before);
  FcConfigDestroy(before);
}

TEST_F(FontconfigRule, OnAMachineWithTheDesignsFamiliesTheEngineWouldTakeThem) {
  const Families design{"Segoe UI Variable Text", "Segoe UI", "system-ui", "-apple-system", "BlinkMacSystemFont",
                        "sans-serif"};
  const std::vector<int> weights{400, 500, 600, 700};
  FcConfig* segoe = build(installed_as("Segoe UI"));
  ASSERT_TRUE(segoe);
  fonts::FontconfigMatcher with_segoe(segoe);
  EXPECT_EQ(fonts::family_drawn_first(design, weights, with_segoe, true), "'Segoe UI'");
  // The stack's first family installed: the engine finds it at once already.
  FcConfig* variable = build(installed_as("Segoe UI Variable Text"));
  ASSERT_TRUE(variable);
  fonts::FontconfigMatcher with_variable(variable);
  ASSERT_TRUE(with_variable.match("Segoe UI Variable Text", 400));
  EXPECT_EQ(fonts::family_drawn_first(design, weights, with_variable, true), std::nullopt);
}

}  // namespace
