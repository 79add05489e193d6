#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "host/command_handler.h"
#include "host/upload_file.h"
#include "host/whole_file.h"
#include "shell/core/app.h"
#include "tests/unit/fake_reply_sink.h"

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
    s.open_file = [this](const std::string& path) {
      read = true;
      return host::open_upload_file(path);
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

TEST(UploadUrl, RefusesSpecialFilesWithoutWaitingOnThem) {
  // A pipe with no writer would hold an ordinary open for ever; a device never ends.
  char tmpl[] = "/tmp/upload-special-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string fifo = std::string(tmpl) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    Probe probe;
    EXPECT_EQ(upload(path, "https://b.s3.amazonaws.com/k", "application/pdf", probe.settings()),
              "read " + path + ": not a regular file");
  }
  std::filesystem::remove_all(tmpl);
}

TEST(WholeFileRead, ReadsNoMoreThanTheSizeAtOpenAndNoSpecialFile) {
  // What a file's size says is what is read: a pseudo-file that reports 0 gives nothing,
  // a device that never ends or a pipe that never answers is refused at once.
  const auto status = host::read_whole_file("/proc/self/status");
  ASSERT_FALSE(status.error.has_value());
  EXPECT_EQ(status.bytes.view(), "");
  char tmpl[] = "/tmp/upload-read-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string fifo = std::string(tmpl) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& special : {fifo, std::string("/dev/zero")}) {
    const auto read = host::read_whole_file(special);
    EXPECT_EQ(read.error, "not a regular file") << special;
  }
  std::filesystem::remove_all(tmpl);
}

namespace {

// The reply as the page receives it, from a call routed through the host's command handler.
std::string call_upload(shell::App& app, shell::Json args) {
  auto sink = std::make_shared<FakeReplySink>();
  shell::Call call;
  call.name = "upload_file";
  call.args = std::move(args);
  call.responder = shell::Responder(sink);
  app.handle(std::move(call));
  EXPECT_TRUE(sink->wait());
  return sink->count() ? sink->first().wire_text() : "";
}

}  // namespace

TEST(UploadCommand, RunsThroughTheHostCommandHandler) {
  shell::Builder builder;
  builder.command_handler(host::host_commands().handler());
  shell::Context ctx;
  ctx.permissions = [](const shell::Call&) { return std::optional<std::string>(); };  // the check is tested elsewhere
  auto app = std::move(builder).build(std::move(ctx));
  const std::string url = "https://bucket." + std::string(host::kObjectStoreDomain) + "/k";
  const struct {
    shell::Json args;
    std::string expected;
  } cases[] = {
      // Arguments are taken in order, before the body runs.
      {{{"contentType", "application/pdf"}},
       R"j({"err":"invalid args `path` for command `upload_file`: command upload_file missing required key path"})j"},
      {{{"path", "/no/such"}, {"url", "http://a.amazonaws.com/"}},
       R"j({"err":"invalid args `contentType` for command `upload_file`: command upload_file missing required key contentType"})j"},
      {{{"path", "/no/such"}, {"url", "http://x/"}, {"contentType", "application/pdf"}},
       R"j({"err":"refusing non-https upload URL"})j"},
      // The file is read on the runtime's blocking pool.
      {{{"path", "/no/such.pdf"}, {"url", url}, {"contentType", "application/pdf"}, {"extra", 1}},
       R"j({"err":"read /no/such.pdf: No such file or directory (os error 2)"})j"},
      // A device that never ends is refused before anything is sent.
      {{{"path", "/dev/zero"}, {"url", url}, {"contentType", "application/pdf"}},
       R"j({"err":"read /dev/zero: not a regular file"})j"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_upload(*app, c.args), c.expected) << c.args.dump();
  EXPECT_EQ(call_upload(*app, {{"path", 1}, {"url", url}, {"contentType", "x"}})
                .rfind(R"({"err":"invalid args `path` for command `upload_file`: )", 0),
            0u);
}
