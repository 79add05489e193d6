#pragma once
// The host's file habits, said once: a descriptor that closes itself, opening a regular
// file without blocking, and making folders with their parents.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "shell/core/system_error.h"

namespace shell::files {

// Owns a file descriptor and closes it when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& other) noexcept;
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Whether symbolic links on the way are followed, or refused with ELOOP. Refusing is for a
// path that was resolved and checked: a link found in it now was put there since the check.
enum class Links { follow, refuse };

// Opens `path` (absolute, or relative to the folder `dir`, which may be AT_FDCWD).
int open_at(int dir, const std::string& path, int flags, Links links);

struct RegularFile {
  Fd fd;  // non-blocking
  std::uint64_t size = 0;  // as it was when opened
};

// Opens a regular file to read it, without blocking, so a named pipe cannot hold the thread
// waiting for a writer. A folder is refused with its own error (EISDIR); a pipe, a device or
// a socket, which may never end or never answer, with "not a regular file".
std::variant<RegularFile, SystemError> open_regular_file(const std::string& path, Links links);

// Makes the folder `path` and every missing parent (mode 0777 before the umask); a folder
// already there is no error. Each part is made and entered relative to the one before it,
// so with Links::refuse no link put in the way can lead the walk elsewhere. A plain file
// in the way fails with ENOTDIR, or with EEXIST when it is the last part.
std::optional<SystemError> make_dirs(const std::string& path, Links links);

}  // namespace shell::files
