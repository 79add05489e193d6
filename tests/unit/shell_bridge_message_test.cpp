// Which messages posted to the bridge reach the app.
#include <gtest/gtest.h>

#include "shell/gtk/bridge_message.h"
#include "shell/gtk/bridge_script.h"

using namespace shell::gtk;

TEST(BridgeMessage, OnlyTheAppsOwnPageWithItsTokenIsHeard) {
  const std::string origin = "lunvar://localhost";
  const std::string good = R"({"token":"t0k","cmd":"file_size","args":{"path":"/a"}})";
  struct Case {
    std::string text, page;
    bool accepted;
  } cases[] = {
      {good, "lunvar://localhost/index.html", true},
      {good, "lunvar://localhost/", true},
      {good, "lunvar://localhost", true},
      {good, "lunvar://localhost.evil/index.html", false},
      {good, "https://example.com/", false},
      {good, "lunvar://localhost:81/", false},
      {good, "", false},
      {R"({"token":"guess","cmd":"file_size","args":{}})", "lunvar://localhost/", false},
      {R"({"cmd":"file_size","args":{}})", "lunvar://localhost/", false},
      {R"({"token":"t0k","cmd":5})", "lunvar://localhost/", false},
      {"not json", "lunvar://localhost/", false},
  };
  for (const auto& c : cases) {
    auto r = parse_bridge_message(c.text, "t0k", c.page, origin);
    EXPECT_EQ(std::holds_alternative<BridgeMessage>(r), c.accepted) << c.text << " from " << c.page;
  }
  auto ok = std::get<BridgeMessage>(parse_bridge_message(good, "t0k", "lunvar://localhost/", origin));
  EXPECT_EQ(ok.cmd, "file_size");
  EXPECT_EQ(ok.args, shell::Json({{"path", "/a"}}));
}

TEST(BridgeMessage, DeepNestingIsRefusedBeforeParsing) {
  const std::string origin = "lunvar://localhost";
  auto message = [](std::size_t depth) {
    return R"({"token":"t0k","cmd":"x","args":{"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  };
  // The message object and "args" are two levels.
  EXPECT_TRUE(std::holds_alternative<BridgeMessage>(
      parse_bridge_message(message(kMaxMessageDepth - 2), "t0k", "lunvar://localhost/", origin)));
  auto deep = parse_bridge_message(message(100000), "t0k", "lunvar://localhost/", origin);
  ASSERT_TRUE(std::holds_alternative<std::string>(deep));
  EXPECT_NE(std::get<std::string>(deep).find("levels deep"), std::string::npos);
  // Brackets inside strings, escaped quotes included, are text.
  std::string in_text = R"({"token":"t0k","cmd":"x","args":{"a":"\"[[[[)" + std::string(200, '[') + R"("}})";
  EXPECT_TRUE(std::holds_alternative<BridgeMessage>(parse_bridge_message(in_text, "t0k", "lunvar://localhost/", origin)));
}

TEST(BridgeMessage, ScriptCarriesTheWindowsToken) {
  std::string script = bridge_script("abc123");
  EXPECT_NE(script.find("'abc123'"), std::string::npos);
  EXPECT_EQ(script.find("{{WEFT_TOKEN}}"), std::string::npos);
  EXPECT_NE(script.find("__WEFT__"), std::string::npos);
}
