#include "host/startup_hook.h"

#include <sys/stat.h>

#include <cerrno>

#include "shell/core/paths.h"
#include "shell/core/system_error.h"
#include "shell/net/http_client.h"

namespace host {

namespace {

// mkdir -p with mode 0777 (before the umask); an existing directory is fine.
std::optional<shell::SystemError> create_dir_all(const std::string& path) {
  std::string partial;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty() || partial == "/") continue;
    if (::mkdir(partial.c_str(), 0777) == 0) continue;
    int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // A plain file in the way is reported as what it is, not as "exists".
    if (err == EEXIST && pos != std::string::npos) err = ENOTDIR;
    return shell::SystemError::from_errno(err);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ensure_app_data_dir(const std::string& identifier) {
  auto dir = shell::paths::app_data_dir(identifier);
  if (!dir) return "failed to get app data dir: " + shell::SystemError::custom("no home directory").debug();
  if (auto err = create_dir_all(dir->lexically_normal().string()))
    return "failed to create app data dir: " + err->debug();
  return std::nullopt;
}

void startup_hook(shell::App& app) {
  if (auto fatal = ensure_app_data_dir(app.config().identifier)) shell::fatal(*fatal);
  // Uploads trust the web view's extra certificate too (a development build's; none in release).
  shell::net::HttpClientOptions client_options;
  client_options.extra_certificate = app.context().extra_certificate.pem;
  shell::net::set_process_client_options(std::move(client_options));
}

}  // namespace host
