#include "host/startup_hook.h"

#include "shell/core/files.h"
#include "shell/core/paths.h"
#include "shell/core/system_error.h"
#include "shell/net/http_client.h"

namespace host {

std::optional<std::string> ensure_app_data_dir(const std::string& identifier) {
  auto dir = shell::paths::app_data_dir(identifier);
  if (!dir) return "failed to get app data dir: " + shell::SystemError::custom("no home directory").debug();
  if (auto err = shell::files::make_dirs(dir->lexically_normal().string(), shell::files::Links::follow))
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
