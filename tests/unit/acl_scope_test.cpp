// Glob matching and the file-system scope, with the hidden-component rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/acl/glob.h"
#include "shell/acl/scope.h"

using shell::acl::FsScope;
using shell::acl::glob_match;

namespace {

TEST(AclGlob, Patterns) {
  struct Case {
    const char* pattern;
    const char* path;
    bool hidden_literal;
    bool match;
  };
  const Case cases[] = {
      {"**", "/home/u/a.pdf", true, true},
      {"/**", "/home/u/a.pdf", true, true},
      {"/**", "/", true, true},
      {"**", "/home/u/.secret", true, false},          // hidden file
      {"**", "/home/u/.cache/a.pdf", true, false},     // file in a hidden folder
      {"/**", "/home/u/.cache/a.pdf", true, false},
      {"**", "/home/u/.cache/a.pdf", false, true},     // the local-file protocol's setting
      {"/home/u/.config/app/*", "/home/u/.config/app/x.db", true, true},  // literal dot component
      {"/home/u/.config/app/*", "/home/u/.config/app/sub/x.db", true, false},
      {"/home/u/.config/app/*", "/home/u/.config/app/.hidden", true, false},
      {"/home/u/.config/app", "/home/u/.config/app", true, true},
      {"/home/u/.config/app", "/home/u/.config/app/x", true, false},
      {"/home/*/a.pdf", "/home/u/a.pdf", true, true},
      {"/home/*/a.pdf", "/home/u/v/a.pdf", true, false},
      {"/home/**/a.pdf", "/home/a.pdf", true, true},
      {"/home/**/a.pdf", "/home/u/v/a.pdf", true, true},
      {"/a/**/b/**", "/a/x/b/y/z", true, true},
      {"/a/*.pdf", "/a/plan.pdf", true, true},
      {"/a/*.pdf", "/a/plan.pdf.txt", true, false},
      {"/a/p?an[0-9].pdf", "/a/plan7.pdf", true, true},
      {"/a/[!p]lan.pdf", "/a/plan.pdf", true, false},
      {"/a/[!p]lan.pdf", "/a/clan.pdf", true, true},
      {"/a/[ab", "/a/[ab", true, true},  // an unclosed class is literal text
      {"/a/\\*", "/a/*", true, true},
      {"/a/\\*", "/a/b", true, false},
      {"/a/**/.h/x", "/a/b/.h/x", true, true},  // a literal dot component after "**"
      {"/a/**/**/x", "/a/x", true, true},
      {"/a/**/x/**", "/a/x", true, true},
      {"/a/**/x", "/a/b/.h/x", true, false},
      {"main", "main", false, true},
      {"main", "mainx", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_match(c.pattern, c.path, {.require_literal_leading_dot = c.hidden_literal}), c.match)
        << c.pattern << " ~ " << c.path;
}

// Many "**" against a long path that does not match: a backtracking matcher tries every
// way to share the components among them and would not finish.
TEST(AclGlob, ManyDoubleStarsStayLinear) {
  std::string pattern, path;
  for (int i = 0; i < 24; ++i) pattern += "/**/a";
  pattern += "/b";
  for (int i = 0; i < 80; ++i) path += "/a";
  EXPECT_FALSE(glob_match(pattern, path));
  EXPECT_TRUE(glob_match(pattern, path + "/b"));
  EXPECT_FALSE(glob_match(pattern, path + "/.h/a/b"));
  EXPECT_TRUE(glob_match(pattern, path + "/.h/a/b", {.require_literal_leading_dot = false}));
}

FsScope app_scope() {
  return FsScope::resolve({"$APPCONFIG", "$APPCONFIG/*", "**", "/**"}, {}, [](std::string_view v) {
    return v == "APPCONFIG" ? std::optional<std::string>("/home/u [1]/.config/com.example.app/")
                            : std::nullopt;
  });
}

TEST(AclScope, AppDirectoriesAndTheRestOfTheDisk) {
  auto scope = app_scope();
  struct Case {
    const char* path;
    bool allowed;
  };
  const Case cases[] = {
      {"/home/u [1]/.config/com.example.app", true},
      {"/home/u [1]/.config/com.example.app/lunvar.db", true},       // child
      {"/home/u [1]/.config/com.example.app/sub/x.json", false},     // grandchild, under a hidden folder
      {"/home/u [1]/.config/com.example.app/.window-state.json", false},
      {"/home/u [1]/Drawings/A-101.pdf", true},
      {"/tmp/out/A-101.pdf", true},
      {"/home/u [1]/.local/share/x.pdf", false},
      {"/home/u/Drawings/../.ssh/id", false},   // ".." is folded before matching
      {"/home/u/./Drawings//a.pdf", true},
      {"relative/a.pdf", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto refusal = scope.check(c.path);
    EXPECT_EQ(!refusal, c.allowed) << c.path;
    if (refusal) {
      EXPECT_EQ(*refusal, std::string("forbidden path: ") + c.path);
    }
  }
}

TEST(AclScope, DenyWinsAndUnresolvedVariablesMatchNothing) {
  auto scope = FsScope::resolve({"$NOPE/*", "/data/**"}, {"/data/private/**"},
                                [](std::string_view) { return std::nullopt; });
  EXPECT_EQ(scope.allow(), std::vector<std::string>{"/data/**"});
  EXPECT_TRUE(scope.allows("/data/a.pdf"));
  EXPECT_FALSE(scope.allows("/data/private/a.pdf"));
}

TEST(AclScope, NormalizeAbsolute) {
  EXPECT_EQ(shell::acl::normalize_absolute("/a/./b/../c"), "/a/c");
  EXPECT_EQ(shell::acl::normalize_absolute("/../.."), "/");
  EXPECT_EQ(shell::acl::normalize_absolute("//a//b/"), "/a/b");
}

// The generator refuses a capability that names a permission no manifest has.
TEST(AclGenerator, UnknownPermissionFailsTheBuild) {
  namespace fs = std::filesystem;
  auto dir = fs::temp_directory_path() / ("aclgen-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "m.json") << R"({"name": "fs", "default": [], "permissions": {"allow-exists": {"commands": {"allow": ["exists"]}}}})";
  std::ofstream(dir / "ok.json") << R"({"identifier": "default", "windows": ["main"], "permissions": ["fs:allow-exists"]})";
  std::ofstream(dir / "bad.json") << R"({"identifier": "default", "windows": ["main"], "permissions": ["fs:allow-size"]})";
  auto run = [&](const char* cap) {
    std::string cmd = std::string(ACLGEN_PATH) + " --function t::grants --out " + (dir / "g.cpp").string() +
                      " --header " + (dir / "g.h").string() + " --capability " + (dir / cap).string() + " " +
                      (dir / "m.json").string() + " 2>" + (dir / "err.txt").string();
    return std::system(cmd.c_str());
  };
  EXPECT_EQ(run("ok.json"), 0);
  EXPECT_NE(run("bad.json"), 0);
  std::ifstream err(dir / "err.txt");
  std::string text((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(text.find("unknown permission fs:allow-size"), std::string::npos) << text;
  fs::remove_all(dir);
}

}  // namespace
