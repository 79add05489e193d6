#include "shell/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "shell/core/paths.h"

namespace shell::files {

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Fd::Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int open_at(int dir, const std::string& path, int flags, Links links) {
  if (links == Links::refuse) return paths::open_resolved_at(dir, path, flags);
  return ::openat(dir, path.c_str(), flags);
}

std::variant<RegularFile, SystemError> open_regular_file(const std::string& path, Links links) {
  Fd fd(open_at(AT_FDCWD, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, links));
  if (!fd) return SystemError::last();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return SystemError::last();
  if (S_ISDIR(st.st_mode)) return SystemError::from_errno(EISDIR);
  if (!S_ISREG(st.st_mode)) return SystemError::custom("not a regular file");
  return RegularFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

std::optional<SystemError> make_dirs(const std::string& path, Links links) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i && path.compare(i, j - i, ".") != 0) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  Fd here(open_at(AT_FDCWD, path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC, links));
  if (!here) return SystemError::last();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool made = ::mkdirat(here.get(), part.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) return SystemError::last();
    if (i + 1 == parts.size()) {
      struct stat st {};
      // A folder already there, or a link to one (kept in place, its target checked).
      if (made || (::fstatat(here.get(), part.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))) return std::nullopt;
      return SystemError::from_errno(EEXIST);
    }
    Fd next(open_at(here.get(), part, O_PATH | O_DIRECTORY | O_CLOEXEC, links));
    if (!next) return SystemError::last();
    here = std::move(next);
  }
  return std::nullopt;
}

}  // namespace shell::files
