#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "host/upload_file.h"
#include "shell/net/http_client.h"
#include "tests/integration/upload_server.h"

using host::upload;
using host::UploadSettings;
using shell::net::ClientCell;
using shell::net::HttpClient;
using shell::net::HttpClientOptions;

namespace {

class UploadPut : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = new upload_test::LoopbackStore(NODE_EXECUTABLE, UPLOAD_SERVER_SCRIPT);
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }

  void SetUp() override { seen_before_ = requests().size(); }

  // A client that trusts the loopback store's certificate.
  static std::shared_ptr<HttpClient> trusting_client() {
    return std::make_shared<HttpClient>(HttpClientOptions{store_->cert_file()});
  }

  UploadSettings settings() {
    UploadSettings s;
    s.object_store_domain = "localhost";
    s.client = &cell_;
    return s;
  }

  std::string write_file(const std::string& name, const std::string& bytes) {
    const std::string path = store_->dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Requests the store received during this test.
  nlohmann::json seen() {
    auto all = requests();
    return nlohmann::json(std::vector<nlohmann::json>(all.begin() + seen_before_, all.end()));
  }

  static nlohmann::json requests() {
    shell::net::HttpRequest get;
    get.url = store_->url("/__requests");
    auto r = trusting_client()->send(get);
    EXPECT_TRUE(r.ok()) << r.error;
    return nlohmann::json::parse(r.ok() ? r.response->body : "[]");
  }

  static upload_test::LoopbackStore* store_;
  ClientCell cell_{&UploadPut::trusting_client};
  std::size_t seen_before_ = 0;
};

upload_test::LoopbackStore* UploadPut::store_ = nullptr;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

TEST_F(UploadPut, SendsOnePutWithTheFileAsABodyOfKnownLength) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 256);
  const auto path = write_file("drawing.pdf", bytes);
  const std::string type = "application/pdf; name=\"A 101.pdf\"";

  EXPECT_EQ(upload(path, store_->url("/status/204?X-Amz-Signature=abc"), type, settings()),
            std::nullopt);

  const auto got = seen();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["method"], "PUT");
  EXPECT_EQ(got[0]["url"], "/status/204?X-Amz-Signature=abc");
  EXPECT_EQ(got[0]["contentType"], type);
  EXPECT_EQ(got[0]["contentLength"], std::to_string(bytes.size()));
  EXPECT_TRUE(got[0]["transferEncoding"].is_null());
  EXPECT_EQ(got[0]["hex"], hex(bytes));
}

TEST_F(UploadPut, AFileThatChangesSizeWhileSentFailsTheUpload) {
  // The length announced is the size at open; the file then shrinks or grows under the send.
  const std::string bytes(300000, 'd');
  const struct {
    const char* name;
    void (*change)(const std::string& path);
    std::string expected_tail;
  } cases[] = {
      {"shrinks", [](const std::string& p) { ::truncate(p.c_str(), 1000); },
       "file changed size while it was sent (300000 bytes when opened, 1000 now)"},
      {"grows", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; },
       "file changed size while it was sent (300000 bytes when opened, 300004 now)"},
  };
  for (const auto& c : cases) {
    const auto path = write_file(std::string(c.name) + ".pdf", bytes);
    UploadSettings s = settings();
    s.open_file = [&](const std::string& p) {
      auto opened = host::open_upload_file(p);
      c.change(p);
      return opened;
    };
    EXPECT_EQ(upload(path, store_->url("/status/200"), "application/pdf", s), "read " + path + ": " + c.expected_tail)
        << c.name;
  }
}

TEST_F(UploadPut, AStoreThatStopsTakingBytesEndsTheUploadAtTheStallLimit) {
  // Small enough to sit in the socket's buffers, and large enough that it cannot: either way
  // nothing moves once the store stops, and the upload ends instead of holding its slot.
  for (std::size_t size : {std::size_t{1000}, std::size_t{16} << 20}) {
    const auto path = write_file("stalled.pdf", std::string(size, 's'));
    UploadSettings s = settings();
    s.stall_seconds = 1;
    const auto started = std::chrono::steady_clock::now();
    const auto error = upload(path, store_->url("/hang"), "application/pdf", s);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(error.has_value()) << size;
    EXPECT_TRUE(error->starts_with("PUT failed: ")) << *error;
    EXPECT_LT(took, std::chrono::seconds(20)) << size;
  }
}

TEST_F(UploadPut, AnEmptyFileIsSentWithLengthZero) {
  const auto path = write_file("empty.pdf", "");
  EXPECT_EQ(upload(path, store_->url("/status/200"), "application/pdf", settings()), std::nullopt);
  const auto got = seen();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["contentLength"], "0");
  EXPECT_EQ(got[0]["received"], 0);
}

TEST_F(UploadPut, SendsAnEmptyContentTypeAsGiven) {
  EXPECT_EQ(upload(write_file("f.pdf", "%PDF"), store_->url("/status/204"), "", settings()),
            std::nullopt);
  const auto got = seen();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["contentType"], "");
}

TEST_F(UploadPut, RejectsAnswersOutside2xxWithStatusAndBodyStart) {
  const auto path = write_file("a.pdf", "%PDF-1.7");
  const std::string xml = [] {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>AccessDenied</Code><Message>";
    return head + std::string(200 - head.size(), 'x');
  }();
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"/status/403", "S3 403: " + xml},
      {"/status/500", "S3 500: "},
      {"/status/413", "S3 413: " + [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "\u00e9";
         return s;
       }()},
      {"/broken", "S3 500: "},  // the body broke off: its text counts as empty
      {"/status/307", "S3 307: "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(upload(path, store_->url(c.path), "application/pdf", settings()), c.expected)
        << c.path;
}

TEST_F(UploadPut, RefusesControlCharactersInTheContentTypeBeforeSending) {
  const auto path = write_file("b.pdf", "%PDF");
  for (const char* type : {"application/pdf\r\nX-Injected: 1", "application/pdf\n", "a\x01pdf"}) {
    const auto error = upload(path, store_->url("/status/204"), type, settings());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "PUT failed: invalid HTTP header value for Content-Type");
  }
  EXPECT_TRUE(seen().empty());
}

TEST_F(UploadPut, VerifiesTheServerAgainstTheSystemTrustStore) {
  const auto path = write_file("c.pdf", "%PDF");
  ClientCell system_trust([] { return std::make_shared<HttpClient>(); });
  auto s = settings();
  s.client = &system_trust;
  const auto error = upload(path, store_->url("/status/204"), "application/pdf", s);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("PUT failed: ", 0), 0u) << *error;
  EXPECT_NE(error->find("certificate"), std::string::npos) << *error;
  EXPECT_TRUE(seen().empty());
}

TEST_F(UploadPut, UploadsStartedTogetherShareOneClient) {
  std::atomic<int> made{0};
  ClientCell fresh([&made] {
    ++made;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the others pile up
    return trusting_client();
  });
  auto s = settings();
  s.client = &fresh;
  const auto path = write_file("d.pdf", std::string(100000, 'd'));

  std::vector<std::optional<std::string>> results(6);
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back([&, r = &result] {
      *r = upload(path, store_->url("/status/204"), "application/pdf", s);
    });
  for (auto& t : threads) t.join();

  EXPECT_EQ(made.load(), 1);
  for (const auto& r : results) EXPECT_EQ(r, std::nullopt);
  EXPECT_EQ(seen().size(), 6u);
}

// The same client serves downloads: a size cap and progress reports.
using HttpClientOnLoopback = UploadPut;

TEST_F(HttpClientOnLoopback, CapsTheBodyAndReportsProgress) {
  ASSERT_EQ(upload(write_file("e.pdf", "%PDF"), store_->url("/status/204"), "application/pdf",
                   settings()),
            std::nullopt);
  shell::net::HttpRequest get;
  get.url = store_->url("/__requests");
  std::uint64_t last = 0;
  get.on_progress = [&last](std::uint64_t received, std::uint64_t) { last = received; };
  const auto full = trusting_client()->send(get);
  ASSERT_TRUE(full.ok()) << full.error;
  EXPECT_EQ(full.response->status, 200);
  EXPECT_EQ(last, full.response->body.size());

  get.on_progress = nullptr;
  get.keep_body_bytes = 10;
  const auto kept = trusting_client()->send(get);
  ASSERT_TRUE(kept.ok()) << kept.error;
  EXPECT_EQ(kept.response->body, full.response->body.substr(0, 10));

  get.keep_body_bytes.reset();
  get.max_body_bytes = 10;
  const auto capped = trusting_client()->send(get);
  EXPECT_FALSE(capped.ok());
  EXPECT_EQ(capped.error, "response body exceeds 10 bytes");
}
