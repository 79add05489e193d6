#include "shell/core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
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

}  // namespace shell::paths
