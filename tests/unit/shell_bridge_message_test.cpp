// Which messages posted to the bridge reach the app.
#include <gtest/gtest.h>

#include "shell/gtk/bridge_message.h"
#include "shell/gtk/bridge_script.h"

using namespace shell::gtk;

TEST(BridgeMessage, OnlyTheAppsOwnPageWithItsTokenIsHeard) {
  const std::string origin = "lunvar://localhost";
  const std::string good = R"({"id":7,"cmd":"file_size","args":{"path":"/a"}})";
  struct Case {
    std::string token, text, page;
    bool accepted;
  } cases[] = {
      {"t0k", good, "lunvar://localhost/index.html", true},
      {"t0k", good, "lunvar://localhost/", true},
      {"t0k", good, "lunvar://localhost", true},
      {"t0k", good, "lunvar://localhost.evil/index.html", false},
      {"t0k", good, "https://example.com/", false},
      {"t0k", good, "lunvar://localhost:81/", false},
      {"t0k", good, "", false},
      {"guess", good, "lunvar://localhost/", false},
      {"", good, "lunvar://localhost/", false},
      {"t0k0", good, "lunvar://localhost/", false},
      // A token inside the text is only text.
      {"guess", R"({"token":"t0k","cmd":"file_size","args":{}})", "lunvar://localhost/", false},
      {"t0k", R"({"cmd":"file_size"})", "lunvar://localhost/", true},
      {"t0k", R"({"cmd":5})", "lunvar://localhost/", false},
      {"t0k", R"(["file_size"])", "lunvar://localhost/", false},
      {"t0k", "not json", "lunvar://localhost/", false},
  };
  for (const auto& c : cases) {
    auto r = parse_bridge_message(c.token, c.text, "t0k", c.page, origin);
    EXPECT_EQ(std::holds_alternative<BridgeMessage>(r), c.accepted) << c.token << " " << c.text << " from " << c.page;
  }
  auto ok = std::get<BridgeMessage>(parse_bridge_message("t0k", good, "t0k", "lunvar://localhost/", origin));
  EXPECT_EQ(ok.cmd, "file_size");
  EXPECT_EQ(ok.args, shell::Json({{"path", "/a"}}));
  auto no_args = std::get<BridgeMessage>(parse_bridge_message("t0k", R"({"cmd":"x"})", "t0k", "lunvar://localhost/", origin));
  EXPECT_EQ(no_args.args, shell::Json::object());
}

TEST(BridgeNavigation, OnlyTheAppsOwnPagesAreShown) {
  const std::string origin = "lunvar://localhost";
  struct Case {
    const char* uri;
    Navigation verdict;
  } cases[] = {
      {"lunvar://localhost/index.html#/review", Navigation::stay},
      {"lunvar://localhost", Navigation::stay},
      {"about:blank", Navigation::stay},
      {"about:srcdoc", Navigation::stay},
      {"blob:lunvar://localhost/0b9f5f4e-3c1d-4a8e-9a55-1c2d3e4f5a6b", Navigation::stay},
      {"blob:https://example.com/0b9f", Navigation::refuse},
      {"lunvar://localhost.example.com/", Navigation::refuse},
      {"lunvar://localhost:8080/", Navigation::refuse},
      {"https://lunvar.app/usage", Navigation::elsewhere},
      {"http://127.0.0.1:8080/", Navigation::elsewhere},
      {"file:///etc/passwd", Navigation::refuse},
      {"data:text/html,<script>1</script>", Navigation::refuse},
      {"javascript:alert(1)", Navigation::refuse},
      {"asset://localhost/%2Fetc%2Fpasswd", Navigation::refuse},
      {"", Navigation::refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_verdict(c.uri, origin), c.verdict) << c.uri;
}

TEST(BridgeMessage, DeepNestingIsRefusedBeforeParsing) {
  const std::string origin = "lunvar://localhost";
  auto message = [](std::size_t depth) {
    return R"({"id":1,"cmd":"x","args":{"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  };
  // The message object and "args" are two levels.
  EXPECT_TRUE(std::holds_alternative<BridgeMessage>(
      parse_bridge_message("t0k", message(kMaxMessageDepth - 2), "t0k", "lunvar://localhost/", origin)));
  auto deep = parse_bridge_message("t0k", message(100000), "t0k", "lunvar://localhost/", origin);
  ASSERT_TRUE(std::holds_alternative<std::string>(deep));
  EXPECT_NE(std::get<std::string>(deep).find("levels deep"), std::string::npos);
  // Brackets inside strings, escaped quotes included, are text.
  std::string in_text = R"({"id":1,"cmd":"x","args":{"a":"\"[[[[)" + std::string(200, '[') + R"("}})";
  EXPECT_TRUE(std::holds_alternative<BridgeMessage>(parse_bridge_message("t0k", in_text, "t0k", "lunvar://localhost/", origin)));
}

TEST(BridgeMessage, ScriptCarriesTheWindowsToken) {
  std::string channel = bridge_channel_script("abc123");
  EXPECT_NE(channel.find("'abc123'"), std::string::npos);
  EXPECT_EQ(channel.find("{{WEFT_TOKEN}}"), std::string::npos);
  // The page's half defines the global and never holds the token.
  std::string page = bridge_script();
  EXPECT_NE(page.find("__WEFT__"), std::string::npos);
  EXPECT_EQ(page.find("WEFT_TOKEN"), std::string::npos);
}

TEST(BridgeMessage, ByteArgumentsAreNamedOnceAndSentOneElementEach) {
  const std::string page = "lunvar://localhost/";
  const std::string malformed = "the byte arguments of a call must be named by distinct new argument names";
  auto refusal = [](std::size_t named, std::size_t sent) {
    return "a call must send one element for each byte argument it names (it names " + std::to_string(named) +
           ", it sent " + std::to_string(sent) + ")";
  };
  struct Case {
    std::string text;
    std::size_t parts;
    std::string refused;  // empty when accepted
  } cases[] = {
      {R"({"id":1,"cmd":"w","args":{"path":"/a"},"bytes":["data"]})", 1, ""},
      {R"({"id":1,"cmd":"w","args":{},"bytes":["a","b"]})", 2, ""},
      {R"({"id":1,"cmd":"w","args":{},"bytes":[]})", 0, ""},
      {R"({"id":1,"cmd":"w","args":{"path":"/a"},"bytes":["data"]})", 0, refusal(1, 0)},
      {R"({"id":1,"cmd":"w","args":{"path":"/a"},"bytes":["data"]})", 2, refusal(1, 2)},
      {R"({"id":1,"cmd":"w","args":{"path":"/a"}})", 1, refusal(0, 1)},
      {R"({"id":1,"cmd":"w","args":{"data":"x"},"bytes":["data"]})", 1, malformed},
      {R"({"id":1,"cmd":"w","args":{},"bytes":["a","a"]})", 2, malformed},
      {R"({"id":1,"cmd":"w","args":{},"bytes":"data"})", 1, malformed},
      {R"({"id":1,"cmd":"w","args":{},"bytes":[0]})", 1, malformed},
      {R"({"id":1,"cmd":"w","args":[],"bytes":["data"]})", 1, malformed},
      {R"({"id":1,"cmd":"w","args":{},"bytes":["0","1","2","3","4","5","6","7","8","9","a","b","c","d","e","f","g"]})",
       17, malformed},
  };
  for (const auto& c : cases) {
    auto r = parse_bridge_message("t0k", c.text, "t0k", page, "lunvar://localhost", c.parts);
    if (c.refused.empty()) {
      EXPECT_TRUE(std::holds_alternative<BridgeMessage>(r)) << c.text << " with " << c.parts;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.text << " with " << c.parts;
      EXPECT_EQ(std::get<std::string>(r), c.refused) << c.text;
    }
  }
  // A message from elsewhere is refused as ever, before its bytes are looked at.
  auto foreign = parse_bridge_message("guess", R"({"id":1,"cmd":"w","args":{},"bytes":["data"]})", "t0k", page,
                                      "lunvar://localhost", 0);
  EXPECT_EQ(std::get<std::string>(foreign), "calls are accepted only from the app's own pages");

  auto msg = std::get<BridgeMessage>(parse_bridge_message(
      "t0k", R"({"id":1,"cmd":"w","args":{"path":"/a"},"bytes":["data","more"]})", "t0k", page, "lunvar://localhost", 2));
  EXPECT_EQ(msg.bytes, (std::vector<std::string>{"data", "more"}));
  EXPECT_EQ(set_byte_argument(msg, "data", "AP8A/w=="), std::nullopt);
  EXPECT_EQ(set_byte_argument(msg, "more", ""), std::nullopt);
  EXPECT_EQ(msg.args["data"], shell::Json::binary({0x00, 0xff, 0x00, 0xff}));
  EXPECT_EQ(msg.args["more"], shell::Json::binary({}));
  EXPECT_EQ(msg.args["path"], "/a");
  for (const char* bad : {"AP8", "AP8A/w=", "****", "AP8A/w==AA==", "AP 8"})
    EXPECT_EQ(set_byte_argument(msg, "data", bad), "the bytes of argument `data` are not base64") << bad;
}
