#include <gtest/gtest.h>

#include <memory>

#include "host/upload_file.h"
#include "shell/core/call.h"
#include "shell/core/reply.h"

using host::upload;
using host::UploadSettings;

namespace {

// Settings for the real store domain whose file reader records that it was asked.
struct Probe {
  bool read = false;
  shell::net::ClientCell cell{[]() -> std::shared_ptr<shell::net::HttpClient> {
    throw std::runtime_error("no client in this test");
  }};
  UploadSettings settings() {
    UploadSettings s;
    s.object_store_domain = "amazonaws.com";
    s.client = &cell;
    s.read_file = [this](const std::string& path) {
      read = true;
      return host::read_whole_file(path);
    };
    return s;
  }
};

}  // namespace

TEST(UploadUrl, ChecksTheUrlBeforeTheFileIsTouched) {
  const struct {
    const char* url;
    const char* expected;  // null: accepted, so the file is read next
  } cases[] = {
      {"http://bucket.s3.amazonaws.com/k", "refusing non-https upload URL"},
      {"ftp://bucket.s3.amazonaws.com/k", "refusing non-https upload URL"},
      {"bucket.s3.amazonaws.com/k", "invalid upload URL: relative URL without a base"},
      {"https://bucket.s3.amazonaws.com:99999/k", "invalid upload URL: invalid port number"},
      {"https://amazonaws.com/k", "refusing upload to unexpected host: Some(\"amazonaws.com\")"},
      {"https://evilamazonaws.com/k",
       "refusing upload to unexpected host: Some(\"evilamazonaws.com\")"},
      {"https://s3.amazonaws.com.evil.net/k",
       "refusing upload to unexpected host: Some(\"s3.amazonaws.com.evil.net\")"},
      {"https://amazonaws.com@evil.net/k", "refusing upload to unexpected host: Some(\"evil.net\")"},
      {"https://a\"b.evil/k", "refusing upload to unexpected host: Some(\"a\\\"b.evil\")"},
      {"https://[::1]/k", "refusing upload to unexpected host: Some(\"[::1]\")"},
      {"HTTPS://BUCKET.S3.AMAZONAWS.COM/K", nullptr},
      {"https://s3.amazonaws.com/k", nullptr},
      {"https://a.b.s3.eu-west-1.amazonaws.com:8443/k?X-Amz-Signature=1", nullptr},
      {"https://bucket.s3.amazonaws.com./k",
       "refusing upload to unexpected host: Some(\"bucket.s3.amazonaws.com.\")"},
  };
  for (const auto& c : cases) {
    Probe probe;
    const auto error = upload("/no/such/file.pdf", c.url, "application/pdf", probe.settings());
    if (c.expected) {
      EXPECT_EQ(error, c.expected) << c.url;
      EXPECT_FALSE(probe.read) << c.url;
    } else {
      EXPECT_EQ(error, "read /no/such/file.pdf: No such file or directory (os error 2)") << c.url;
      EXPECT_TRUE(probe.read) << c.url;
    }
  }
}

TEST(UploadUrl, ReportsAnUnreadableFileWithThePathAsPassed) {
  Probe probe;
  EXPECT_EQ(upload("/tmp", "https://b.s3.amazonaws.com/k", "application/pdf", probe.settings()),
            "read /tmp: Is a directory (os error 21)");
}

namespace {

struct CapturingSink : shell::ReplySink {
  std::optional<shell::Reply> reply;
  void deliver(shell::Reply r) override { reply = std::move(r); }
};

}  // namespace

TEST(UploadCommand, TakesItsArgumentsInOrderBeforeRunning) {
  const auto op = host::upload_file_command();
  const struct {
    shell::Json args;
    const char* expected;
  } cases[] = {
      {{{"contentType", "application/pdf"}},
       "invalid args `path` for command `upload_file`: command upload_file missing required key path"},
      {{{"path", "/no/such"}, {"url", 7}}, "invalid args `url` for command `upload_file`: "},
      {{{"path", "/no/such"}, {"url", "http://a.amazonaws.com/"}},
       "invalid args `contentType` for command `upload_file`: command upload_file missing required key contentType"},
  };
  for (const auto& c : cases) {
    auto sink = std::make_shared<CapturingSink>();
    shell::Call call;
    call.name = "upload_file";
    call.args = c.args;
    call.responder = shell::Responder(sink);
    shell::run_body(op.body, call);
    ASSERT_TRUE(sink->reply.has_value());
    EXPECT_FALSE(sink->reply->ok);
    // The reason for a value of the wrong type is the shell's own wording.
    EXPECT_EQ(sink->reply->value.get<std::string>().rfind(c.expected, 0), 0u)
        << sink->reply->value << " for " << c.args.dump();
  }
}
