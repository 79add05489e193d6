#include "host/whole_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <variant>

#include "shell/core/files.h"
#include "shell/core/runtime.h"
#include "shell/core/system_error.h"

namespace host {

FileBuffer::~FileBuffer() {
  if (data_) ::munmap(data_, capacity_);
}

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool FileBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  void* p = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                  : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  // Faulting in a large file's pages one by one during the read costs more than the read
  // itself: ask for large pages and make them present at once. Both are only hints.
  ::madvise(p, capacity, MADV_HUGEPAGE);
  ::madvise(p, capacity, MADV_POPULATE_WRITE);
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
  return true;
}

FileBytes read_whole_file(const std::string& path) {
  FileBytes file;
  auto opened = shell::files::open_regular_file(path, shell::files::Links::follow);
  if (auto* error = std::get_if<shell::SystemError>(&opened)) {
    file.error = error->to_string();
    return file;
  }
  const auto& [fd, file_size] = std::get<shell::files::RegularFile>(opened);
  // No more than the size the file had when it was opened: a file that keeps growing
  // while it is read cannot take all memory.
  const std::size_t size = static_cast<std::size_t>(file_size);
  FileBuffer& buffer = file.bytes;
  std::size_t used = 0;
  if (size > 0 && !buffer.reserve(size)) file.error = shell::SystemError::from_errno(ENOMEM).to_string();
  while (!file.error && used < size) {
    const ssize_t n = ::read(fd.get(), buffer.data() + used, size - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      file.error = shell::SystemError::last().to_string();
      break;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  buffer.set_size(file.error ? 0 : used);
  return file;
}

FileBytes read_whole_file_blocking(shell::Runtime& runtime, const std::string& path) {
  return shell::wait_blocking(runtime, [path] { return read_whole_file(path); },
                              FileBytes{{}, std::string(shell::kBackgroundTaskFailed)});
}

}  // namespace host
