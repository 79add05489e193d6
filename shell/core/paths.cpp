#include "shell/core/paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace shell::paths {

namespace {
std::optional<path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  path p(v);
  if (!p.is_absolute()) return std::nullopt;  // relative values are to be ignored
  return p;
}

std::optional<path> xdg(const char* name, const char* fallback_under_home) {
  if (auto p = absolute_env(name)) return p;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / fallback_under_home;
}

std::optional<path> joined(std::optional<path> base, std::string_view identifier) {
  if (!base) return std::nullopt;
  return *base / std::string(identifier);
}
}  // namespace

std::optional<path> home_dir() {
  if (auto p = absolute_env("HOME")) return p;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] == '/')
    return path(result->pw_dir);
  return std::nullopt;
}

std::optional<path> data_dir() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::optional<path> config_dir() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::optional<path> cache_dir() { return xdg("XDG_CACHE_HOME", ".cache"); }
std::optional<path> state_dir() { return xdg("XDG_STATE_HOME", ".local/state"); }

std::optional<path> app_data_dir(std::string_view identifier) { return joined(data_dir(), identifier); }
std::optional<path> app_config_dir(std::string_view identifier) { return joined(config_dir(), identifier); }
std::optional<path> app_cache_dir(std::string_view identifier) { return joined(cache_dir(), identifier); }
std::optional<path> app_log_dir(std::string_view identifier) {
  auto p = joined(state_dir(), identifier);
  if (p) *p /= "logs";
  return p;
}

namespace {

// Puts the parts of `text` in front of `parts`; returns how many are not ".".
std::size_t push_parts(std::deque<std::string>& parts, std::string_view text) {
  std::vector<std::string> split;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t j = text.find('/', i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) split.emplace_back(text.substr(i, j - i));
    i = j + 1;
  }
  parts.insert(parts.begin(), split.begin(), split.end());
  return static_cast<std::size_t>(std::count_if(split.begin(), split.end(), [](const auto& p) { return p != "."; }));
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace

std::optional<std::string> resolve_path(std::string_view text, bool follow_last) {
  if (text.empty() || text[0] != '/' || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::deque<std::string> todo;
  std::size_t named = push_parts(todo, text);  // parts of `todo` other than "."
  std::vector<std::string> done;
  int links = 0;
  bool missing = false;
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == ".") continue;
    --named;
    if (part == "..") {
      if (!done.empty()) done.pop_back();
      continue;
    }
    const bool last = named == 0;
    done.push_back(part);
    if (missing || (last && !follow_last)) continue;
    std::string here = joined(done);
    struct stat st;
    if (::lstat(here.c_str(), &st) != 0) {
      missing = true;  // nothing further exists to resolve against
      continue;
    }
    if (!S_ISLNK(st.st_mode)) continue;
    if (++links > 40) return std::nullopt;  // the kernel's own limit
    std::string target(std::max<std::size_t>(static_cast<std::size_t>(st.st_size), 4096) + 1, '\0');
    ssize_t n = ::readlink(here.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    done.pop_back();
    if (!target.empty() && target[0] == '/') done.clear();
    named += push_parts(todo, target);
  }
  return joined(done);
}

int open_resolved(const std::string& path, int flags) { return open_resolved_at(AT_FDCWD, path, flags); }

int open_resolved_at(int dir, const std::string& path, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return ::openat(dir, path.c_str(), flags | O_NOFOLLOW);
}

}  // namespace shell::paths
