// The host's upload through the real HTTP client to the service double over HTTPS, as the
// program does it: an upload address from the service, one PUT of known length to the
// object store, then the confirmation.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "host/upload_file.h"
#include "shell/net/http_client.h"
#include "tests/integration/service_double.h"

namespace {

using shell::net::ClientCell;
using shell::net::HttpClient;
using shell::net::HttpClientOptions;

constexpr const char* kToken = "service-double-token";

class UploadToDouble : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { double_ = new double_test::ServiceDouble(NODE_EXECUTABLE, SERVICE_DOUBLE_MAIN); }
  static void TearDownTestSuite() {
    delete double_;
    double_ = nullptr;
  }

  // The program's client in a development build: the system's certificates and the double's.
  static std::shared_ptr<HttpClient> development_client() {
    HttpClientOptions options;
    options.extra_certificate = double_->certificate();
    return std::make_shared<HttpClient>(options);
  }

  static nlohmann::json call(const std::string& method, const std::string& url, const std::string& body = "") {
    shell::net::HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"},
                       {"Authorization", std::string("Bearer ") + kToken}};
    if (!body.empty()) request.body = body;
    auto result = development_client()->send(request);
    EXPECT_TRUE(result.ok()) << result.error;
    if (!result.ok()) return nullptr;
    EXPECT_EQ(result.response->status, 200) << result.response->body;
    return nlohmann::json::parse(result.response->body);
  }

  static std::string drawing() {
    std::ifstream in(LUNVAR_FIXTURES "/pdf/A-101.pdf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static double_test::ServiceDouble* double_;
};

double_test::ServiceDouble* UploadToDouble::double_ = nullptr;

TEST_F(UploadToDouble, TheRealUploadReachesTheDoubleOverHttpsAndIsConfirmed) {
  const std::string bytes = drawing();
  ASSERT_FALSE(bytes.empty());
  const auto ticket = call("POST", double_->api_base() + "/documents/upload-url",
                           nlohmann::ordered_json{{"filename", "A-101.pdf"}, {"file_size", bytes.size()},
                                          {"content_type", "application/pdf"}, {"app_version", "0.6.1"}}
                               .dump());
  const std::string url = ticket.value("upload_url", "");
  ASSERT_EQ(url.rfind("https://uploads.localhost:", 0), 0u) << url;

  ClientCell cell(&UploadToDouble::development_client);
  host::UploadSettings settings;
  settings.object_store_domain = "localhost";
  settings.client = &cell;
  EXPECT_EQ(host::upload(LUNVAR_FIXTURES "/pdf/A-101.pdf", url, "application/pdf", settings), std::nullopt);

  const std::string id = ticket.value("document_id", "");
  call("POST", double_->api_base() + "/documents/confirm", nlohmann::ordered_json{{"document_id", id}, {"uploaded", true}}.dump());
  bool found = false;
  for (const auto& doc : call("GET", double_->origin() + "/__control/documents")) {
    if (doc.value("id", "") != id) continue;
    found = true;
    EXPECT_EQ(doc.value("uploadedBytes", 0u), bytes.size());
    EXPECT_TRUE(doc.value("confirmed", false));
  }
  EXPECT_TRUE(found);
}

TEST_F(UploadToDouble, WithoutTheExtraCertificateTheUploadIsRefusedByTls) {
  const auto ticket = call("POST", double_->api_base() + "/documents/upload-url",
                           R"({"filename":"a.pdf","file_size":3,"content_type":"application/pdf","app_version":null})");
  ClientCell cell([] { return std::make_shared<HttpClient>(); });
  host::UploadSettings settings;
  settings.object_store_domain = "localhost";
  settings.client = &cell;
  const auto error = host::upload(LUNVAR_FIXTURES "/pdf/A-101.pdf", ticket.value("upload_url", ""), "application/pdf", settings);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("PUT failed: ", 0), 0u) << *error;
}

}  // namespace
