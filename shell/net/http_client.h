// The HTTP client (libcurl): HTTPS verified against the system trust store, connections
// kept alive between requests, safe to use from many threads at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::net {

struct HttpClientOptions {
  // PEM file of the only certificates to trust in place of the system store. Set by tests
  // that talk to a loopback server with a certificate made for the test; the product
  // never sets it.
  std::string ca_file;
  // One more certificate (PEM) to trust beside the system store: a development build's
  // local service. Empty in release builds.
  std::string extra_certificate = {};
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent as one body of known length (never chunked). Not copied: it must outlive send().
  std::optional<std::string_view> body;
  // Or a body of `body_length` bytes pulled as it goes out (a file sent from disk), still of
  // known length: fills up to `size` bytes from `offset` and returns how many, or -1 to end
  // the request. May be asked for the same bytes again (a redirect or a retry rewinds).
  std::function<std::ptrdiff_t(char* buffer, std::size_t size, std::uint64_t offset)> body_source;
  std::uint64_t body_length = 0;
  bool follow_redirects = false;
  // Do not keep the body of a 2xx answer (an upload only needs the status).
  bool discard_success_body = false;
  // A larger body fails the request with "response body exceeds {} bytes".
  std::optional<std::uint64_t> max_body_bytes;
  // Keep only the first bytes of the body; the rest is still read, then dropped.
  std::optional<std::uint64_t> keep_body_bytes;
  // Download progress: bytes received so far and the announced length (0 when unknown).
  std::function<void(std::uint64_t received, std::uint64_t total)> on_progress;
  // Only https, for the request and any redirect (otherwise http is allowed, redirects https).
  bool https_only = false;
  // Fail with kTooSlow when fewer than `min_bytes_per_second` move, on average, for
  // `min_rate_seconds` in a row (0: never).
  std::uint64_t min_bytes_per_second = 0;
  long min_rate_seconds = 0;
  // Fail with kTimeLimit when the whole request, connecting included, has not ended in
  // this long (0: never).
  std::chrono::milliseconds time_limit{0};
  // Give up connecting after this many seconds (0: libcurl's default).
  long connect_timeout_seconds = 0;
  // Set from another thread to end the transfer at once.
  const std::atomic<bool>* stop = nullptr;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // False when the transfer broke while the body was being read.
  bool body_complete = true;
};

// Why a request failed, where callers word it themselves.
enum class HttpFailure { kNone, kTooLarge, kStopped, kProtocolRefused, kTimeLimit, kTooSlow, kOther };

struct HttpResult {
  std::optional<HttpResponse> response;  // present once a final status line has arrived
  std::string error;                     // why the request failed, when it did
  HttpFailure failure = HttpFailure::kNone;
  bool ok() const { return response.has_value() && error.empty(); }
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Blocks until the answer's headers and body have arrived or the transfer failed.
  HttpResult send(const HttpRequest& request) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Checks a header the program is about to send; the reason when it may not be sent.
std::optional<std::string> check_header(std::string_view name, std::string_view value);

// A client made on first use and shared afterwards. Callers that arrive together while it
// is being made wait for that one creation.
class ClientCell {
 public:
  using Factory = std::function<std::shared_ptr<HttpClient>()>;
  explicit ClientCell(Factory factory);

  // Throws what the factory throws; a later call then tries again.
  std::shared_ptr<HttpClient> get();

 private:
  Factory factory_;
  std::mutex mutex_;
  std::shared_ptr<HttpClient> client_;
};

// The process's one client, made with the options last given to
// set_process_client_options (the defaults when none were given).
ClientCell& process_client();

// Options for the process's client; the program sets them at start, before any request.
void set_process_client_options(HttpClientOptions options);

}  // namespace shell::net
