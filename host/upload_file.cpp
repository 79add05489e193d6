#include "host/upload_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "shell/core/app.h"
#include "shell/core/call.h"
#include "shell/core/runtime.h"
#include "shell/core/system_error.h"
#include "shell/net/utf8.h"

#ifndef LUNVAR_OBJECT_STORE_DOMAIN
#define LUNVAR_OBJECT_STORE_DOMAIN "amazonaws.com"
#endif

namespace host {

const std::string_view kObjectStoreDomain = LUNVAR_OBJECT_STORE_DOMAIN;

namespace {

constexpr std::size_t kBodyExcerpt = 200;
// Enough bytes to decode the excerpt exactly (four per character at the most), so a server
// that answers an error with an endless body cannot fill the memory.
constexpr std::uint64_t kBodyKept = 64 * 1024;

std::string escape_debug(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace

OpenedUpload open_upload_file(const std::string& path) {
  OpenedUpload opened;
  auto file = shell::files::open_regular_file(path, shell::files::Links::follow);
  if (auto* error = std::get_if<shell::SystemError>(&file)) {
    opened.error = error->to_string();
    return opened;
  }
  auto& [fd, size] = std::get<shell::files::RegularFile>(file);
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  opened.source = UploadSource(std::move(fd), size);
  return opened;
}

std::string host_debug_form(const std::optional<std::string>& host) {
  return host ? "Some(\"" + escape_debug(*host) + "\")" : "None";
}

std::variant<shell::net::Url, std::string> check_upload_url(std::string_view url,
                                                            std::string_view domain) {
  auto parsed = shell::net::parse_url(url);
  if (auto* error = std::get_if<shell::net::UrlError>(&parsed))
    return "invalid upload URL: " + std::string(shell::net::describe(*error));
  auto& u = std::get<shell::net::Url>(parsed);
  if (u.scheme != "https") return std::string("refusing non-https upload URL");
  std::string suffix = ".";
  suffix += domain;
  if (!u.host || u.host->size() <= domain.size() || !std::string_view(*u.host).ends_with(suffix))
    return "refusing upload to unexpected host: " + host_debug_form(u.host);
  return std::move(u);
}

std::optional<std::string> upload(const std::string& path, const std::string& url,
                                  const std::string& content_type,
                                  const UploadSettings& settings) {
  auto checked = check_upload_url(url, settings.object_store_domain);
  if (auto* refusal = std::get_if<std::string>(&checked)) return *refusal;
  const auto& target = std::get<shell::net::Url>(checked);

  // The file is touched only once the URL has passed.
  OpenedUpload opened = settings.open_file(path);
  if (opened.error) return "read " + path + ": " + *opened.error;
  const UploadSource& file = opened.source;

  std::shared_ptr<shell::net::HttpClient> client;
  try {
    client = settings.client->get();
  } catch (const std::exception& e) {
    return "PUT failed: " + std::string(e.what());
  }

  shell::net::HttpRequest request;
  request.method = "PUT";
  request.url = target.href();
  request.headers = {{"Content-Type", content_type}};
  // The bytes go from the file as they are sent; the length announced is the size at open,
  // so a file that changes meanwhile ends the request instead of sending something else.
  std::optional<std::string> read_error;
  request.body_length = file.size();
  request.body_source = [&](char* buffer, std::size_t size, std::uint64_t offset) -> std::ptrdiff_t {
    ssize_t n;
    do n = ::pread(file.fd(), buffer, size, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      read_error = shell::SystemError::last().to_string();
      return -1;
    }
    struct stat st {};
    const bool same_size = ::fstat(file.fd(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == file.size();
    if (n == 0 || !same_size) {
      read_error = "file changed size while it was sent (" + std::to_string(file.size()) + " bytes when opened, " +
                   std::to_string(st.st_size) + " now)";
      return -1;
    }
    return n;
  };
  request.discard_success_body = true;
  request.keep_body_bytes = kBodyKept;
  request.stop = settings.stop;
  request.min_bytes_per_second = 1;
  request.min_rate_seconds = settings.stall_seconds;
  const auto result = client->send(request);
  if (read_error) return "read " + path + ": " + *read_error;
  if (!result.response) return "PUT failed: " + result.error;

  const auto& response = *result.response;
  if (response.status >= 200 && response.status <= 299) return std::nullopt;
  const std::string text = response.body_complete ? shell::net::utf8_lossy(response.body) : "";
  return "S3 " + std::to_string(response.status) + ": " +
         std::string(shell::net::utf8_prefix(text, kBodyExcerpt));
}

shell::Operation upload_file_command() {
  return shell::async_op([](shell::Call& call) -> shell::Json {
    const std::string path = call.string_arg("path");
    const std::string url = call.string_arg("url");
    const std::string content_type = call.string_arg("contentType");
    UploadSettings settings;
    if (call.app) {
      shell::Runtime& runtime = call.app->runtime();
      settings.open_file = [&runtime](const std::string& p) {
        return shell::wait_blocking(runtime, [p] { return open_upload_file(p); },
                                    OpenedUpload{{}, std::string(shell::kBackgroundTaskFailed)});
      };
      settings.stop = &runtime.stopping();
    }
    if (auto error = upload(path, url, content_type, settings)) throw shell::CommandError(*error);
    return nullptr;
  });
}

}  // namespace host
