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
#include <utility>
#include <variant>

#include "shell/core/files.h"
#include "shell/core/system_error.h"

namespace shell::services::fs {
namespace {

using files::Fd;
using files::Links;

template <class T = Unit>
Result<T> fail(const std::string& what, int code) {
  return {std::nullopt, what + ": " + SystemError::from_errno(code).to_string()};
}

template <class T = Unit>
Result<T> fail(const std::string& what, const SystemError& error) {
  return {std::nullopt, what + ": " + error.to_string()};
}

// The place an operation acts on: the folder that holds it, opened once without following
// a link anywhere on the way, and the name in that folder. Acting relative to the folder
// means acting on the folder that was checked, even if a link is swapped in meanwhile.
struct Place {
  Fd dir;
  std::string name;
};

// Nullopt with errno set when the folder cannot be opened.
std::optional<Place> place_of(const std::string& path) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name = ".";  // the root itself
  Fd fd(files::open_at(AT_FDCWD, dir, O_PATH | O_DIRECTORY | O_CLOEXEC, Links::refuse));
  if (!fd) return std::nullopt;
  return Place{std::move(fd), std::move(name)};
}

int renameat2_noreplace(const Place& from, const Place& to) {
#ifdef SYS_renameat2
  return static_cast<int>(::syscall(SYS_renameat2, from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str(),
                                    RENAME_NOREPLACE));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Without renameat2 support on the file system: a hard link fails atomically when the
// target exists; folders fall back to a checked rename.
int move_noreplace(const Place& from, const Place& to) {
  if (renameat2_noreplace(from, to) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  struct stat st;
  if (::fstatat(from.dir.get(), from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    if (::linkat(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str(), 0) != 0) return -1;
    if (::unlinkat(from.dir.get(), from.name.c_str(), 0) != 0) {
      int e = errno;
      ::unlinkat(to.dir.get(), to.name.c_str(), 0);
      errno = e;
      return -1;
    }
    return 0;
  }
  if (::fstatat(to.dir.get(), to.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(from.dir.get(), from.name.c_str(), to.dir.get(), to.name.c_str());
}

// The longest name most file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;

// A free-looking hidden name beside `name` in the same folder.
std::string temp_name(const std::string& name, const char* tag) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
  // A name that itself fits must still get a temporary one: the base is shortened to leave
  // room for the dot, the tag and the suffix, cut before a UTF-8 continuation byte.
  std::string base = name;
  const size_t room = kMaxNameBytes - (2 + std::strlen(tag) + 1 + 16);
  if (base.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return "." + base + "." + tag + "-" + suffix;
}

}  // namespace

bool exists(const std::string& path) {
  return static_cast<bool>(Fd(files::open_at(AT_FDCWD, path, O_PATH | O_CLOEXEC, Links::refuse)));
}

Result<Unit> rename_no_replace(const std::string& from, const std::string& to) {
  const std::string what = "failed to rename " + from + " to " + to;
  auto source = place_of(from);
  if (!source) return fail(what, errno);
  auto target = place_of(to);
  if (!target) return fail(what, errno);
  if (move_noreplace(*source, *target) == 0) return {Unit{}, {}};
  if (errno != EEXIST && errno != ENOTEMPTY) return fail(what, errno);
  struct stat a, b;
  if (::fstatat(source->dir.get(), source->name.c_str(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstatat(target->dir.get(), target->name.c_str(), &b, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(what, EEXIST);
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return fail(what, EEXIST);
  if (from == to) return {Unit{}, {}};
  // Same file under two spellings: a case-insensitive disk, or two hard links. Going
  // through a free temporary name changes only the spelling; if the second step finds
  // a separate entry (a hard link) the file is put back.
  Place tmp{Fd(::dup(target->dir.get())), temp_name(target->name, "rename")};
  if (!tmp.dir) return fail(what, errno);
  if (move_noreplace(*source, tmp) != 0) return fail(what, errno);
  if (move_noreplace(tmp, *target) != 0) {
    int e = errno;
    move_noreplace(tmp, *source);
    return fail(what, e);
  }
  return {Unit{}, {}};
}

Result<Unit> make_dir(const std::string& path, bool recursive) {
  const std::string what = "failed to create directory " + path;
  if (recursive) {
    if (auto error = files::make_dirs(path, Links::refuse)) return fail(what, *error);
    return {Unit{}, {}};
  }
  auto place = place_of(path);
  if (!place || ::mkdirat(place->dir.get(), place->name.c_str(), 0777) != 0) return fail(what, errno);
  return {Unit{}, {}};
}

Result<Unit> write_file_atomic(const std::string& path, std::string_view bytes) {
  const std::string what = "failed to write file " + path;
  auto place = place_of(path);
  if (!place) return fail(what, errno);
  const int dir = place->dir.get();
  struct stat existing;
  bool had = ::fstatat(dir, place->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (had && S_ISDIR(existing.st_mode)) return fail(what, EISDIR);
  // The path was resolved before it was checked: a link in its place now came since.
  if (had && S_ISLNK(existing.st_mode)) return fail(what, ELOOP);

  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 8 && !fd; ++attempt) {
    tmp = temp_name(place->name, "write");
    fd = Fd(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd && errno != EEXIST) return fail(what, errno);
  }
  if (!fd) return fail(what, EEXIST);
  auto abandon = [&](int e) {
    fd = Fd();
    ::unlinkat(dir, tmp.c_str(), 0);
    return fail(what, e);
  };
  if (had && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) return abandon(errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    p += n, left -= static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return abandon(errno);
  if (::close(fd.release()) != 0) return abandon(errno);
  if (::renameat(dir, tmp.c_str(), dir, place->name.c_str()) != 0) return abandon(errno);
  return {Unit{}, {}};
}

Result<std::string> read_file(const std::string& path) {
  const std::string what = "failed to read file " + path;
  auto opened = files::open_regular_file(path, Links::refuse);
  if (auto* error = std::get_if<SystemError>(&opened)) return fail<std::string>(what, *error);
  const auto& [fd, size_at_open] = std::get<files::RegularFile>(opened);
  // No more than the size the file had when it was opened, so a file that keeps growing
  // cannot take all memory.
  const auto size = static_cast<std::size_t>(size_at_open);
  std::string out;
  out.reserve(size);
  char buf[1 << 16];
  while (out.size() < size) {
    ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, size - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail<std::string>(what, errno);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return {std::move(out), {}};
}

Result<FileInfo> stat_path(const std::string& path) {
  const std::string what = "failed to get metadata of " + path;
  Fd fd(files::open_at(AT_FDCWD, path, O_PATH | O_CLOEXEC, Links::refuse));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0) return fail<FileInfo>(what, errno);
  FileInfo info;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.is_file = S_ISREG(st.st_mode);
  info.is_directory = S_ISDIR(st.st_mode);
  info.mtime_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return {info, {}};
}

Result<std::vector<DirEntry>> list_dir(const std::string& path) {
  const std::string what = "failed to read directory " + path;
  Fd fd(files::open_at(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, Links::refuse));
  if (!fd) return fail<std::vector<DirEntry>>(what, errno);
  DIR* dir = ::fdopendir(fd.get());
  if (!dir) return fail<std::vector<DirEntry>>(what, errno);
  fd.release();  // the stream owns it now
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
