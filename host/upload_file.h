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

namespace host {

// The object store's endpoint domain this build accepts uploads for.
extern const std::string_view kObjectStoreDomain;

// Memory for a whole file, mapped directly so that a large file is neither cleared before
// the read fills it nor copied when it has to grow.
class FileBuffer {
 public:
  FileBuffer() = default;
  ~FileBuffer();
  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;

  // Room for at least `capacity` bytes, keeping the ones held; false when out of memory.
  bool reserve(std::size_t capacity);
  char* data() { return data_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return size_; }
  void set_size(std::size_t size) { size_ = size; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

struct FileBytes {
  FileBuffer bytes;
  std::optional<std::string> error;  // the system error text when the file could not be read
};

// Reads a whole file, symbolic links followed.
FileBytes read_whole_file(const std::string& path);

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
