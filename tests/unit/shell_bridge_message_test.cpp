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

TEST(BridgeParts, HeadersAreCheckedAsCallsAre) {
  const std::string page = "lunvar://localhost/", origin = "lunvar://localhost";
  const std::string malformed = "a part of a call's bytes must name its call, argument, index and size";
  const std::string too_large = "a call's bytes sent in parts may be at most 1073741824 bytes";
  struct Case {
    std::string token, header, page, refused;  // refused empty when accepted
  } cases[] = {
      {"t0k", R"({"part":7,"arg":1,"index":2,"size":3000000})", page, ""},
      {"guess", R"({"part":7,"arg":1,"index":2,"size":3000000})", page, "calls are accepted only from the app's own pages"},
      {"t0k", R"({"part":7,"arg":1,"index":2,"size":3000000})", "https://example.com/",
       "calls are accepted only from the app's own pages"},
      {"t0k", R"({"part":7,"arg":1,"index":2})", page, malformed},
      {"t0k", R"({"part":7,"arg":1,"index":2,"size":3,"more":1})", page, malformed},
      {"t0k", R"({"part":-7,"arg":1,"index":2,"size":3})", page, malformed},
      {"t0k", R"({"part":7,"arg":1.5,"index":2,"size":3})", page, malformed},
      {"t0k", R"({"part":"7","arg":1,"index":2,"size":3})", page, malformed},
      {"t0k", R"({"part":7,"arg":16,"index":0,"size":3})", page, malformed},
      {"t0k", R"({"part":7,"arg":0,"index":0,"size":{"a":[1]}})", page, malformed},
      {"t0k", R"({"part":7,"arg":0,"index":0)", page, malformed},
      {"t0k", R"({"part":7,"arg":0,"index":0,"size":0})", page, too_large},
      {"t0k", R"({"part":7,"arg":0,"index":0,"size":1073741825})", page, too_large},
      {"t0k", R"({"part":7,"arg":0,"index":0,"size":1073741824})", page, ""},
  };
  for (const auto& c : cases) {
    auto r = parse_bridge_part(c.token, c.header, "t0k", c.page, origin);
    if (c.refused.empty()) {
      EXPECT_TRUE(std::holds_alternative<BridgePart>(r)) << c.header;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.header;
      EXPECT_EQ(std::get<std::string>(r), c.refused) << c.header;
    }
  }
  auto part = std::get<BridgePart>(parse_bridge_part("t0k", cases[0].header, "t0k", page, origin));
  EXPECT_EQ(part.call, 7u);
  EXPECT_EQ(part.arg, 1u);
  EXPECT_EQ(part.index, 2u);
  EXPECT_EQ(part.size, 3000000u);
  // A call's own id is read, so that its parts can be found.
  auto msg = std::get<BridgeMessage>(
      parse_bridge_message("t0k", R"({"id":12,"cmd":"w","args":{},"bytes":["data"]})", "t0k", page, origin, 1));
  EXPECT_EQ(msg.id, 12u);
}

TEST(BridgeParts, PartsInOrderAreTheWholeBytes) {
  HeldParts held;
  std::vector<std::uint8_t> bytes(10);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 37);
  // Two calls at once, one with two parted arguments.
  EXPECT_EQ(held.receive({5, 0, 0, 10}, bytes.data(), 4, 0), std::nullopt);
  EXPECT_EQ(held.receive({6, 0, 0, 3}, bytes.data(), 3, 0), std::nullopt);
  EXPECT_EQ(held.receive({5, 0, 1, 10}, bytes.data() + 4, 4, 1), std::nullopt);
  EXPECT_EQ(held.receive({5, 1, 0, 2}, bytes.data(), 2, 1), std::nullopt);
  EXPECT_EQ(held.receive({5, 0, 2, 10}, bytes.data() + 8, 2, 2), std::nullopt);
  EXPECT_EQ(held.held(), 15u);
  BridgeMessage msg;
  msg.args = shell::Json::object();
  EXPECT_EQ(held.take(msg, 5, 0, "data", 10, 3), std::nullopt);
  EXPECT_EQ(held.take(msg, 5, 1, "more", 2, 3), std::nullopt);
  EXPECT_EQ(msg.args["data"], shell::Json::binary(std::vector<std::uint8_t>(bytes)));
  EXPECT_EQ(msg.args["more"], shell::Json::binary({0, 37}));
  EXPECT_FALSE(held.drop(5));
  EXPECT_EQ(held.held(), 3u);
  EXPECT_TRUE(held.drop(6));
  EXPECT_EQ(held.held(), 0u);
}

// Every refusal frees what the call had sent, and nothing of the other call held beside it.
TEST(BridgeParts, ABadSequenceIsRefusedAndFreed) {
  const std::uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::int64_t idle = kPartsIdleMicroseconds;
  struct Step {
    BridgePart part;  // a part received, or, when take is set, the call taking argument 0 with this size
    std::size_t size;
    std::int64_t at;
    bool take = false;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::string refused;  // by the last step
  } cases[] = {
      {"a part without the ones before", {{{9, 0, 1, 8}, 4, 0}},
       "part 1 of a call's bytes came without the parts before it"},
      {"a part skipped", {{{9, 0, 0, 8}, 2, 0}, {{9, 0, 2, 8}, 2, 0}},
       "the parts of a call's bytes must come in order, each naming the same size (part 2 came where part 1 was due)"},
      {"a part twice", {{{9, 0, 0, 8}, 2, 0}, {{9, 0, 0, 8}, 2, 0}},
       "the parts of a call's bytes must come in order, each naming the same size (part 0 came where part 1 was due)"},
      {"another size", {{{9, 0, 0, 8}, 2, 0}, {{9, 0, 1, 6}, 2, 0}},
       "the parts of a call's bytes must come in order, each naming the same size (part 1 came where part 1 was due)"},
      {"more than the size", {{{9, 0, 0, 8}, 6, 0}, {{9, 0, 1, 8}, 4, 0}},
       "the parts of a call's bytes carry more than the size they name (8 bytes)"},
      {"an empty part", {{{9, 0, 0, 8}, 0, 0}}, "a part of a call's bytes must carry some"},
      {"a call before its last part", {{{9, 0, 0, 8}, 4, 0}, {{9, 0, 0, 8}, 0, 0, true}},
       "the bytes of argument `data` did not all arrive (4 of 8 bytes)"},
      {"a call naming another size", {{{9, 0, 0, 8}, 8, 0}, {{9, 0, 0, 7}, 0, 0, true}},
       "the bytes of argument `data` did not all arrive (8 of 7 bytes)"},
      {"a call whose parts never came", {{{9, 0, 0, 8}, 0, 0, true}},
       "the bytes of argument `data` did not all arrive (0 of 8 bytes)"},
      {"parts given up", {{{9, 0, 0, 8}, 4, 0}, {{9, 0, 1, 8}, 4, idle + 1}},
       "part 1 of a call's bytes came without the parts before it"},
      {"a call after its parts were given up", {{{9, 0, 0, 8}, 8, 0}, {{9, 0, 0, 8}, 0, idle + 1, true}},
       "the bytes of argument `data` did not all arrive (0 of 8 bytes)"},
      {"more than a window may hold", {{{9, 0, 0, kMaxHeldBytes - 2}, 4, 0}},
       "calls being sent may hold at most 1073741824 bytes at once"},
  };
  for (const auto& c : cases) {
    HeldParts held;
    // Another call's parts, held beside (and never idle): untouched by the refusal.
    ASSERT_EQ(held.receive({3, 0, 0, 4}, b, 2, c.steps.back().at), std::nullopt);
    std::optional<std::string> last;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      BridgeMessage msg;
      msg.args = shell::Json::object();
      last = s.take ? held.take(msg, s.part.call, 0, "data", s.part.size, s.at)
                    : held.receive(s.part, b, s.size, s.at);
      if (i + 1 < c.steps.size()) ASSERT_EQ(last, std::nullopt) << c.what << " step " << i;
    }
    EXPECT_EQ(last, c.refused) << c.what;
    EXPECT_FALSE(held.drop(9)) << c.what << ": the refused call's parts are freed";
    EXPECT_EQ(held.held(), 4u) << c.what;
    held.clear();
    EXPECT_EQ(held.held(), 0u);
  }
}
