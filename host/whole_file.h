#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell {
class Runtime;
}

namespace host {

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

// The same on the runtime's pool for blocking work, waited for; a pool that is shutting down
// gives the "background task failed" error.
FileBytes read_whole_file_blocking(shell::Runtime& runtime, const std::string& path);

}  // namespace host
