#include "shell/services/updater/fetch.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "shell/services/updater/manifest.h"
#include "shell/services/updater/update_error.h"

namespace shell::services::updater {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct Transfer {
  const FetchOptions* options = nullptr;
  std::string body;
  bool too_large = false;
  std::uint64_t total = 0;  // announced length, 0 when unknown
  std::uint64_t reported = 0;
  std::chrono::steady_clock::time_point last_report{};

  void report(bool final) {
    if (!options->progress || body.size() == reported) return;
    auto now = std::chrono::steady_clock::now();
    if (!final && now - last_report < kProgressInterval) return;
    options->progress(body.size() - reported, total ? std::optional<std::uint64_t>(total) : std::nullopt);
    reported = body.size();
    last_report = now;
  }
};

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* p) {
  auto* t = static_cast<Transfer*>(p);
  if (t->body.size() + size * n > t->options->max_bytes) {
    t->too_large = true;
    return 0;  // ends the transfer
  }
  t->body.append(data, size * n);
  return size * n;
}

int on_progress(void* p, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(p);
  if (t->options->stop && t->options->stop->load()) return 1;  // aborts the transfer
  if (total > 0) t->total = static_cast<std::uint64_t>(total);
  t->report(false);
  return 0;
}

}  // namespace

std::string fetch_https(const std::string& url, const FetchOptions& options) {
  require_https(url, "the address");
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) throw UpdateError("could not fetch " + url + ": the HTTP library could not start");
  Transfer t;
  t.options = &options;
  char error[CURL_ERROR_SIZE] = "";
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  if (!options.ca_file.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);

  const CURLcode rc = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  const std::string where = "could not fetch " + url + ": ";
  if (options.stop && options.stop->load()) throw UpdateError(where + "the updater has stopped");
  if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    throw UpdateError(where + "the answer exceeds " + std::to_string(options.max_bytes) + " bytes");
  if (rc == CURLE_UNSUPPORTED_PROTOCOL || (rc == CURLE_OK && status >= 300 && status <= 399))
    throw UpdateError(where + "a redirect to an address that is not https was refused");
  if (rc != CURLE_OK) throw UpdateError(where + (*error ? error : curl_easy_strerror(rc)));
  if (status < 200 || status > 299) throw UpdateError(where + "the server answered " + std::to_string(status));
  t.report(true);
  return std::move(t.body);
}

}  // namespace shell::services::updater
