#include "shell/services/path/base_dirs.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "shell/core/paths.h"

namespace shell::services::path {
namespace {

using std::filesystem::path;

std::optional<std::string> str(const std::optional<path>& p) {
  if (!p) return std::nullopt;
  return p->string();
}

std::optional<std::string> special(GUserDirectory which) {
  const char* d = g_get_user_special_dir(which);
  if (!d || !*d) return std::nullopt;
  return std::string(d);
}

std::optional<std::string> env_dir(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return std::nullopt;
  return std::string(v);
}

std::optional<std::string> exe_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path().string();
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::optional<std::string> base_directory(std::string_view name, std::string_view id) {
  namespace p = shell::paths;
  const std::string n = lower(name);
  if (n == "appconfig") return str(p::app_config_dir(id));
  if (n == "appdata" || n == "applocaldata") return str(p::app_data_dir(id));
  if (n == "appcache") return str(p::app_cache_dir(id));
  if (n == "applog") return str(p::app_log_dir(id));
  if (n == "home") return str(p::home_dir());
  if (n == "config") return str(p::config_dir());
  if (n == "data" || n == "localdata") return str(p::data_dir());
  if (n == "cache") return str(p::cache_dir());
  if (n == "log") return str(p::state_dir());
  if (n == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (n == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (n == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (n == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (n == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (n == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (n == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (n == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (n == "font") {
    auto d = p::data_dir();
    return d ? std::optional((*d / "fonts").string()) : std::nullopt;
  }
  if (n == "exe") {
    if (auto bin = env_dir("XDG_BIN_HOME")) return bin;
    auto h = p::home_dir();
    return h ? std::optional((*h / ".local/bin").string()) : std::nullopt;
  }
  if (n == "runtime") return env_dir("XDG_RUNTIME_DIR");
  if (n == "temp") return env_dir("TMPDIR").value_or("/tmp");
  if (n == "resource") return exe_folder();
  return std::nullopt;
}

}  // namespace shell::services::path
