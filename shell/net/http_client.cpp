#include "shell/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace shell::net {

namespace {

void global_init() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
}

// The system's certificates as libcurl would load them, so that one more can be added
// without dropping them.
std::string system_certificates() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  const char* path = info && info->cainfo ? info->cainfo : "/etc/ssl/certs/ca-certificates.crt";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_token_char(unsigned char c) {
  return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

struct Transfer {
  const HttpRequest* request;
  CURL* easy;
  std::string_view body;
  std::uint64_t length = 0;  // of the body, whichever way it is given
  std::uint64_t sent = 0;
  HttpResponse response;
  bool final_headers = false;
  bool too_large = false;
};

std::size_t read_body(char* out, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (const auto& source = t->request->body_source) {
    const std::uint64_t want = std::min<std::uint64_t>(size * count, t->length - t->sent);
    const std::ptrdiff_t got = want == 0 ? 0 : source(out, static_cast<std::size_t>(want), t->sent);
    if (got < 0) return CURL_READFUNC_ABORT;
    t->sent += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }
  const std::size_t n = std::min<std::size_t>(size * count, t->body.size() - t->sent);
  std::memcpy(out, t->body.data() + t->sent, n);
  t->sent += n;
  return n;
}

// Lets curl rewind the body, which it needs to send it again after a redirect or an
// authentication round.
int seek_body(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > t->length)
    return CURL_SEEKFUNC_CANTSEEK;
  t->sent = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n == 2 && data[0] == '\r' && data[1] == '\n') {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // Interim answers (100 Continue) end with a blank line too.
    if (status >= 200) {
      t->final_headers = true;
      t->response.status = status;
    }
  } else if (n > 5 && std::memcmp(data, "HTTP/", 5) == 0) {
    t->final_headers = false;  // a new answer begins (after an interim one or a redirect)
    t->response.body.clear();
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const HttpRequest& r = *t->request;
  const long s = t->response.status;
  if (r.discard_success_body && s >= 200 && s <= 299) return n;
  if (r.max_body_bytes && t->response.body.size() + n > *r.max_body_bytes) {
    t->too_large = true;
    return 0;
  }
  std::size_t keep = n;
  if (r.keep_body_bytes)
    keep = static_cast<std::size_t>(
        std::min<std::uint64_t>(n, *r.keep_body_bytes -
                                       std::min<std::uint64_t>(*r.keep_body_bytes,
                                                               t->response.body.size())));
  t->response.body.append(data, keep);
  return n;
}

int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->stop && t->request->stop->load()) return 1;  // aborts the transfer
  if (t->request->on_progress)
    t->request->on_progress(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(dltotal));
  return 0;
}

// libcurl ends the overall limit, the rate limit and a slow connect with the same code;
// the time spent and whether a connection was made tell them apart.
HttpFailure timed_out(CURL* easy, const HttpRequest& request) {
  curl_off_t total_us = 0, connected_us = 0;
  curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &total_us);
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected_us);
  const auto limit_us = std::chrono::duration_cast<std::chrono::microseconds>(request.time_limit).count();
  // The two clocks start a little apart.
  if (limit_us > 0 && total_us + 50'000 >= limit_us) return HttpFailure::kTimeLimit;
  if (connected_us > 0 && request.min_bytes_per_second > 0) return HttpFailure::kTooSlow;
  return HttpFailure::kOther;
}

}  // namespace

std::optional<std::string> check_header(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return is_token_char(static_cast<unsigned char>(c));
      }))
    return "invalid HTTP header name";
  for (unsigned char c : value) {
    // Header values may hold visible characters, blanks, tabs and non-ASCII octets; any
    // other control character could end the header and inject another.
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      return "invalid HTTP header value for " + std::string(name);
  }
  return std::nullopt;
}

struct HttpClient::Impl {
  HttpClientOptions options;
  // The system's certificates followed by the extra one, when there is one.
  std::string trusted;
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  // Idle handles, each holding its own cache of open connections.
  std::mutex idle_mutex;
  std::vector<CURL*> idle;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[data].unlock();
  }

  CURL* take() {
    {
      std::lock_guard<std::mutex> guard(idle_mutex);
      if (!idle.empty()) {
        CURL* easy = idle.back();
        idle.pop_back();
        curl_easy_reset(easy);
        return easy;
      }
    }
    return curl_easy_init();
  }

  void give_back(CURL* easy) {
    std::lock_guard<std::mutex> guard(idle_mutex);
    idle.push_back(easy);
  }
};

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>()) {
  global_init();
  impl_->options = std::move(options);
  if (!impl_->options.extra_certificate.empty())
    impl_->trusted = system_certificates() + "\n" + impl_->options.extra_certificate + "\n";
  impl_->share = curl_share_init();
  if (!impl_->share) throw std::runtime_error("cannot create the HTTP client");
  // Name lookups and TLS sessions are shared; connections stay with their handle, since
  // libcurl does not support sharing a connection cache between threads.
  curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
  for (CURL* easy : impl_->idle) curl_easy_cleanup(easy);
  curl_share_cleanup(impl_->share);
}

HttpResult HttpClient::send(const HttpRequest& request) const {
  for (const auto& [name, value] : request.headers)
    if (auto reason = check_header(name, value)) return {std::nullopt, *reason};

  CURL* easy = impl_->take();
  if (!easy) return {std::nullopt, "cannot create an HTTP transfer"};

  Transfer t{&request, easy, request.body.value_or(std::string_view()), 0, 0, {}, false, false};
  const bool has_body = request.body || request.body_source;
  t.length = request.body_source ? request.body_length : t.body.size();
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    headers = curl_slist_append(headers, line.c_str());
  }

  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(easy, CURLOPT_SHARE, impl_->share);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, request.https_only ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  if (request.follow_redirects) curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  if (request.min_bytes_per_second > 0 && request.min_rate_seconds > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.min_bytes_per_second));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, request.min_rate_seconds);
  }
  if (request.time_limit.count() > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit.count()));
  if (request.connect_timeout_seconds > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, request.connect_timeout_seconds);
  // An announced length over the cap is refused before the body arrives.
  if (request.max_body_bytes)
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.max_body_bytes));
  if (!impl_->options.ca_file.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, impl_->options.ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  } else if (!impl_->trusted.empty()) {
    curl_blob blob{impl_->trusted.data(), impl_->trusted.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  if (request.on_progress || request.stop) {
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  }

  const std::string& method = request.method;
  if (has_body) {
    const auto length = static_cast<curl_off_t>(t.length);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &read_body);
    curl_easy_setopt(easy, CURLOPT_READDATA, &t);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &seek_body);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
    if (method == "POST") {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, length);
    } else {
      curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, length);
      // Larger chunks than the default keep big uploads at the speed of the link.
      curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
      if (method != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  const CURLcode code = curl_easy_perform(easy);
  curl_slist_free_all(headers);

  HttpResult result;
  if (code == CURLE_OK) {
    result.response = std::move(t.response);
  } else if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    result.failure = HttpFailure::kTooLarge;
    result.error = "response body exceeds " + std::to_string(*request.max_body_bytes) + " bytes";
  } else {
    result.failure = code == CURLE_ABORTED_BY_CALLBACK ? HttpFailure::kStopped
                     : code == CURLE_UNSUPPORTED_PROTOCOL ? HttpFailure::kProtocolRefused
                     : code == CURLE_OPERATION_TIMEDOUT   ? timed_out(easy, request)
                                                           : HttpFailure::kOther;
    if (t.final_headers) {
      // The status arrived but the body broke off.
      t.response.body_complete = false;
      result.response = std::move(t.response);
    }
    result.error = error_text[0] ? std::string(error_text) : curl_easy_strerror(code);
  }
  impl_->give_back(easy);
  return result;
}

ClientCell::ClientCell(Factory factory) : factory_(std::move(factory)) {}

std::shared_ptr<HttpClient> ClientCell::get() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!client_) client_ = factory_();
  return client_;
}

namespace {
std::mutex process_options_mutex;
HttpClientOptions& process_options() {
  static HttpClientOptions options;
  return options;
}
}  // namespace

void set_process_client_options(HttpClientOptions options) {
  std::lock_guard<std::mutex> guard(process_options_mutex);
  process_options() = std::move(options);
}

ClientCell& process_client() {
  static ClientCell cell([] {
    std::lock_guard<std::mutex> guard(process_options_mutex);
    return std::make_shared<HttpClient>(process_options());
  });
  return cell;
}

}  // namespace shell::net
