// The open scope: which targets the shell's open service hands to the system.
#include <gtest/gtest.h>

#include "shell/services/shell/open_scope.h"

namespace {

TEST(OpenScope, WholeTargetMustMatch) {
  const std::string pattern = "^(/.+|https://([a-z0-9-]+\\.)?lunvar\\.app(/.*)?)$";
  struct Case {
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {"/Users/someone/Drawings", true},
      {"/home/u/Out Folder/A-101.pdf", true},
      {"https://lunvar.app", true},
      {"https://lunvar.app/usage", true},
      {"https://www.lunvar.app/releases/0.6.1", true},
      {"/", false},
      {"Drawings/A-101.pdf", false},
      {"file:///home/u/A-101.pdf", false},
      {"http://lunvar.app/", false},
      {"https://a.b.lunvar.app/", false},
      {"https://lunvar.app.example.com/", false},
      {"https://lunvarxapp/", false},
      {"https://lunvar.app?ref=1", false},
      {"https://WWW.lunvar.app/", false},
      {"/home/u/a\nhttps://x", false},
  };
  for (const auto& c : cases) {
    auto refusal = shell::services::check_open_target(pattern, c.target);
    EXPECT_EQ(!refusal, c.allowed) << c.target;
    if (refusal) {
      EXPECT_EQ(*refusal, "Scoped command argument at position 0 was found, but failed regex validation " + pattern);
    }
  }
  // Long targets are matched without deep recursion: a backtracking matcher overflows the
  // stack at about fifty thousand characters.
  EXPECT_FALSE(shell::services::check_open_target(pattern, "/" + std::string(1 << 20, 'a')));
  EXPECT_TRUE(shell::services::check_open_target(pattern, "/" + std::string(1 << 20, 'a') + "\n"));
  EXPECT_TRUE(shell::services::check_open_target(pattern, "https://lunvar.app/" + std::string(1 << 20, 'a') + "\x01\n"));
  EXPECT_TRUE(shell::services::check_open_target(pattern, std::string("/home/u\0x", 9)));
  EXPECT_TRUE(shell::services::check_open_target("", "/home/u"));       // no scope: nothing opens
  EXPECT_TRUE(shell::services::check_open_target("^(/.+", "/home/u"));  // a broken pattern admits nothing
}

}  // namespace
