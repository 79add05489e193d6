#include "shell/services/fs/fs_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "shell/core/paths.h"
#include "shell/core/system_error.h"

namespace shell::services::fs {
namespace {

template <class T = Unit>
Result<T> fail(const std::string& what, int code) {
  return {std::nullopt, what + ": " + SystemError::from_errno(code).to_string()};
}

int renameat2_noreplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Without renameat2 support on the file system: a hard link fails atomically when the
// target exists; folders fall back to a checked rename.
int move_noreplace(const std::string& from, const std::string& to) {
  if (renameat2_noreplace(from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    if (::unlink(from.c_str()) != 0) {
      int e = errno;
      ::unlink(to.c_str());
      errno = e;
      return -1;
    }
    return 0;
  }
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

std::string dir_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest name most file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;

std::string temp_name(const std::string& path, const char* tag) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
  std::string dir = dir_of(path);
  // A name that itself fits must still get a temporary one: the base is shortened to leave
  // room for the dot, the tag and the suffix, cut before a UTF-8 continuation byte.
  std::string base = base_of(path);
  const size_t room = kMaxNameBytes - (2 + std::strlen(tag) + 1 + 16);
  if (base.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return (dir == "/" ? "" : dir) + "/." + base + "." + tag + "-" + suffix;
}

}  // namespace

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Result<Unit> rename_no_replace(const std::string& from, const std::string& to) {
  const std::string what = "failed to rename " + from + " to " + to;
  if (move_noreplace(from, to) == 0) return {Unit{}, {}};
  if (errno != EEXIST && errno != ENOTEMPTY) return fail(what, errno);
  struct stat a, b;
  if (::lstat(from.c_str(), &a) != 0 || ::lstat(to.c_str(), &b) != 0) return fail(what, EEXIST);
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return fail(what, EEXIST);
  if (from == to) return {Unit{}, {}};
  // Same file under two spellings: a case-insensitive disk, or two hard links. Going
  // through a free temporary name changes only the spelling; if the second step finds
  // a separate entry (a hard link) the file is put back.
  std::string tmp = temp_name(to, "rename");
  if (move_noreplace(from, tmp) != 0) return fail(what, errno);
  if (move_noreplace(tmp, to) != 0) {
    int e = errno;
    move_noreplace(tmp, from);
    return fail(what, e);
  }
  return {Unit{}, {}};
}

Result<Unit> make_dir(const std::string& path, bool recursive) {
  const std::string what = "failed to create directory " + path;
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) != 0) return fail(what, errno);
    return {Unit{}, {}};
  }
  // Create each missing component in turn; one that exists as a folder is fine.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0777) == 0) continue;
    int e = errno;
    struct stat st;
    if (e == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return fail(what, e == EEXIST ? ENOTDIR : e);
  }
  return {Unit{}, {}};
}

Result<Unit> write_file_atomic(const std::string& path, std::string_view bytes) {
  const std::string what = "failed to write file " + path;
  // Write through a symbolic link to the file it names, keeping the link.
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat existing;
  bool had = ::stat(target.c_str(), &existing) == 0;
  if (had && S_ISDIR(existing.st_mode)) return fail(what, EISDIR);

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    tmp = temp_name(target, "write");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(what, errno);
  }
  if (fd < 0) return fail(what, EEXIST);
  auto abandon = [&](int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(what, e);
  };
  if (had && ::fchmod(fd, existing.st_mode & 07777) != 0) return abandon(errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    p += n, left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(what, e);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(what, e);
  }
  return {Unit{}, {}};
}

Result<std::string> read_file(const std::string& path) {
  const std::string what = "failed to read file " + path;
  // Without blocking, so a named pipe cannot hold the thread waiting for a writer.
  int fd = paths::open_resolved(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail<std::string>(what, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = errno;
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return fail<std::string>(what, EISDIR);
    // A device or a pipe may never end (/dev/zero) or never answer.
    if (st.st_mode) return {std::nullopt, what + ": not a regular file"};
    return fail<std::string>(what, e);
  }
  // No more than the size the file had when it was opened, so a file that keeps growing
  // cannot take all memory.
  const auto size = static_cast<std::size_t>(st.st_size);
  std::string out;
  out.reserve(size);
  char buf[1 << 16];
  while (out.size() < size) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, size - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail<std::string>(what, e);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(out), {}};
}

Result<FileInfo> stat_path(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail<FileInfo>("failed to get metadata of " + path, errno);
  FileInfo info;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.is_file = S_ISREG(st.st_mode);
  info.is_directory = S_ISDIR(st.st_mode);
  info.mtime_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return {info, {}};
}

Result<std::vector<DirEntry>> list_dir(const std::string& path) {
  const std::string what = "failed to read directory " + path;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return fail<std::vector<DirEntry>>(what, errno);
  std::vector<DirEntry> entries;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{name, e->d_type == DT_DIR, e->d_type == DT_REG, e->d_type == DT_LNK};
    struct stat st;
    if (e->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.is_directory = S_ISDIR(st.st_mode);
      entry.is_file = S_ISREG(st.st_mode);
      entry.is_symlink = S_ISLNK(st.st_mode);
    }
    entries.push_back(std::move(entry));
    errno = 0;
  }
  int e = errno;
  ::closedir(dir);
  if (e != 0) return fail<std::vector<DirEntry>>(what, e);
  return {std::move(entries), {}};
}

}  // namespace shell::services::fs
