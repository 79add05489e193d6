// The `upload_file` command: sends a local file in one PUT to a pre-signed URL of the
// object store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/core/operation.h"
#include "shell/net/http_client.h"
#include "shell/net/url.h"

#include "host/whole_file.h"

namespace host {

// The object store's endpoint domain this build accepts uploads for.
extern const std::string_view kObjectStoreDomain;


struct UploadSettings {
  std::string_view object_store_domain = kObjectStoreDomain;
  shell::net::ClientCell* client = &shell::net::process_client();
  // How the file is read; the command routes it to the runtime's blocking pool.
  std::function<FileBytes(const std::string& path)> read_file = read_whole_file;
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
// success. Runs on the async runtime, with the file read on its blocking pool.
shell::Operation upload_file_command();

}  // namespace host
