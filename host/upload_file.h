// The `upload_file` command: sends a local file in one PUT to a pre-signed URL of the
// object store, streamed from disk so that a large scan is never held in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "shell/core/files.h"
#include "shell/core/operation.h"
#include "shell/net/http_client.h"
#include "shell/net/url.h"

namespace host {

// The object store's endpoint domain this build accepts uploads for.
extern const std::string_view kObjectStoreDomain;

// A file opened to be sent: its descriptor, and its size as it was when opened, which the
// request announces as its length.
class UploadSource {
 public:
  UploadSource() = default;
  UploadSource(shell::files::Fd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  int fd() const { return fd_.get(); }
  std::uint64_t size() const { return size_; }

 private:
  shell::files::Fd fd_;
  std::uint64_t size_ = 0;
};

struct OpenedUpload {
  UploadSource source;
  std::optional<std::string> error;  // why the file cannot be sent, when it cannot
};

// Opens a regular file for sending (symbolic links followed). Never blocks on a special
// file: a pipe, a device or a socket is refused, and so is a folder.
OpenedUpload open_upload_file(const std::string& path);

struct UploadSettings {
  std::string_view object_store_domain = kObjectStoreDomain;
  shell::net::ClientCell* client = &shell::net::process_client();
  // How the file is opened; the command routes it to the runtime's blocking pool.
  std::function<OpenedUpload(const std::string& path)> open_file = open_upload_file;
  // Ends the transfer when raised (the runtime shutting down).
  const std::atomic<bool>* stop = nullptr;
  // A transfer that moves no byte for this long has stalled and is given up. Not a limit on
  // the whole transfer: a large scan on a slow line still goes through.
  long stall_seconds = 60;
};

// Rust-style debug form of a host for messages: Some("bucket.example.com").
std::string host_debug_form(const std::optional<std::string>& host);

// The parsed URL when it may receive an upload, else the refusal text.
std::variant<shell::net::Url, std::string> check_upload_url(std::string_view url,
                                                            std::string_view domain);

// Runs one upload; nothing when the server took the file, else the error text.
std::optional<std::string> upload(const std::string& path, const std::string& url,
                                  const std::string& content_type,
                                  const UploadSettings& settings = {});

// The command as the host registers it: arguments `path`, `url`, `contentType`; null on
// success. Runs on the async runtime, with the file opened on its blocking pool and sent
// from disk as it goes out.
shell::Operation upload_file_command();

}  // namespace host
