#include "shell/services/updater/fetch.h"

#include <chrono>

#include "shell/net/http_client.h"
#include "shell/services/updater/manifest.h"
#include "shell/services/updater/update_error.h"

namespace shell::services::updater {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

std::string seconds_text(long long n) { return std::to_string(n) + (n == 1 ? " second" : " seconds"); }

// Turns the client's running totals into the chunks the page is told about, at most every
// 100 ms and once at the end.
struct Progress {
  const ProgressFn& report;
  std::uint64_t reported = 0;
  std::chrono::steady_clock::time_point last{};

  void update(std::uint64_t received, std::uint64_t total, bool final) {
    if (!report || received <= reported) return;
    auto now = std::chrono::steady_clock::now();
    if (!final && now - last < kProgressInterval) return;
    report(received - reported, total ? std::optional<std::uint64_t>(total) : std::nullopt);
    reported = received;
    last = now;
  }
};

}  // namespace

std::string fetch_https(const std::string& url, const FetchOptions& options) {
  require_https(url, "the address");
  // Its own client: a test's certificate file must not reach the process's shared one.
  net::HttpClient client(net::HttpClientOptions{options.ca_file, options.extra_certificate});
  Progress progress{options.progress};
  std::uint64_t total = 0;

  net::HttpRequest request;
  request.url = url;
  request.follow_redirects = true;
  request.https_only = true;
  request.max_body_bytes = options.max_bytes;
  request.time_limit = options.limits.overall;
  request.min_bytes_per_second = options.limits.min_bytes_per_second;
  request.min_rate_seconds = static_cast<long>(options.limits.min_rate_window.count());
  request.connect_timeout_seconds = 30;
  request.stop = options.stop;
  if (options.progress)
    request.on_progress = [&](std::uint64_t received, std::uint64_t announced) {
      if (announced) total = announced;
      progress.update(received, total, false);
    };

  net::HttpResult result = client.send(request);
  const std::string where = "could not fetch " + url + ": ";
  if (options.stop && options.stop->load()) throw UpdateError(where + "the updater has stopped");
  if (result.failure == net::HttpFailure::kTooLarge)
    throw UpdateError(where + "the answer exceeds " + std::to_string(options.max_bytes) + " bytes");
  const long status = result.response ? result.response->status : 0;
  if (result.failure == net::HttpFailure::kProtocolRefused || (result.ok() && status >= 300 && status <= 399))
    throw UpdateError(where + "a redirect to an address that is not https was refused");
  if (result.failure == net::HttpFailure::kTimeLimit)
    throw UpdateError(where + "the transfer did not end within " + seconds_text(options.limits.overall.count()));
  if (result.failure == net::HttpFailure::kTooSlow)
    throw UpdateError(where + "the host is too slow: under " + std::to_string(options.limits.min_bytes_per_second) +
                      " bytes a second for " + seconds_text(options.limits.min_rate_window.count()));
  if (!result.ok()) throw UpdateError(where + result.error);
  if (status < 200 || status > 299) throw UpdateError(where + "the server answered " + std::to_string(status));
  std::string& body = result.response->body;
  progress.update(body.size(), total, true);
  return std::move(body);
}

}  // namespace shell::services::updater
