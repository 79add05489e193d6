#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/net/url.h"

using shell::net::parse_url;
using shell::net::Url;
using shell::net::UrlError;

namespace {

std::string outcome(std::string_view input) {
  auto r = parse_url(input);
  if (auto* e = std::get_if<UrlError>(&r)) return "error: " + std::string(shell::net::describe(*e));
  return std::get<Url>(r).href();
}

}  // namespace

TEST(UrlParse, NormalisesAndReportsEachFailure) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"HTTPS://Bucket.S3.AmazonAWS.com:443/Key?A=b#F", "https://bucket.s3.amazonaws.com/Key?A=b#F"},
      {"https://bücher.example/", "https://xn--bcher-kva.example/"},
      {"https://a.b:8443/x/../y/./z", "https://a.b:8443/y/z"},
      {"https://a.b/\xFF", "https://a.b/%EF%BF%BD"},  // not UTF-8: taken as U+FFFD
      {"https://[0:0::1]/", "https://[::1]/"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://", "error: empty host"},
      {"https://user@/key", "error: empty host"},
      {"https://xn--a.com/", "error: invalid international domain name"},
      {"https://a\u200d.com/", "error: invalid international domain name"},
      {"https://a.b:65536/", "error: invalid port number"},
      {"https://a.b:1x/", "error: invalid port number"},
      {"https://1.2.3.256/", "error: invalid IPv4 address"},
      {"https://1.2.3.4.5/", "error: invalid IPv4 address"},
      {"https://[::1/", "error: invalid IPv6 address"},
      {"https://[1::2::3]/", "error: invalid IPv6 address"},
      {"https://a%3Cb/", "error: invalid domain character"},
      {"https://a%20b.com/", "error: invalid domain character"},
      {"bucket.s3.amazonaws.com/key", "error: relative URL without a base"},
      {"", "error: relative URL without a base"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.input;
}

TEST(UrlParse, KeepsPortsThatAreNotTheDefault) {
  auto url = std::get<Url>(parse_url("https://bucket.localhost:8443/k"));
  EXPECT_EQ(url.host, "bucket.localhost");
  EXPECT_EQ(url.port, 8443);
  EXPECT_FALSE(std::get<Url>(parse_url("https://a.b:443/")).port.has_value());
}

TEST(UrlParse, DescribesOverflow) {
  EXPECT_EQ(shell::net::describe(UrlError::Overflow), "URLs more than 4 GB are not supported");
}

// Inputs where Node 20's parser is laxer than the standard and ICU: the bidi rule of UTS #46
// (a left-to-right label holding an Arabic letter; a label that begins with an Arabic-Indic
// digit), a punycode label that decodes to plain ASCII, and ".." after a non-special host,
// which must leave an empty segment.
const std::map<std::string, std::string> kNodeIsLax = {
    {"https://a\u0627.com/", "error: invalid international domain name"},
    {"https://\u0661.a/", "error: invalid international domain name"},
    {"https://xn--ab-.com/", "error: invalid international domain name"},
    {"foo://a/..", "foo://a/"},
};

// Node's URL parser is the reference: every input must succeed or fail alike, with the
// same host and the same serialisation.
TEST(UrlParse, AgreesWithNodesUrlParser) {
  const std::string command =
      std::string("\"") + NODE_EXECUTABLE + "\" \"" + URL_REFERENCE_SCRIPT + "\"";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe) << command;
  std::string text;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) text.append(buf, n);
  const auto cases = nlohmann::json::parse(text);
  ASSERT_GT(cases.size(), 300u);

  for (const auto& c : cases) {
    const std::string input = c["input"];
    if (auto lax = kNodeIsLax.find(input); lax != kNodeIsLax.end()) {
      EXPECT_EQ(outcome(input), lax->second) << input;
      continue;
    }
    auto r = parse_url(input);
    const bool ok = std::holds_alternative<Url>(r);
    EXPECT_EQ(ok, c["ok"].get<bool>())
        << input << " -> " << (ok ? std::get<Url>(r).href() : describe(std::get<UrlError>(r)));
    if (!ok || !c["ok"].get<bool>()) continue;
    const auto& url = std::get<Url>(r);
    EXPECT_EQ(url.host.value_or(""), c["host"].get<std::string>()) << input;
    EXPECT_EQ(url.href(), c["href"].get<std::string>()) << input;
  }
}
