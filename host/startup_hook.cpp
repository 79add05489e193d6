#include "host/startup_hook.h"

#include <glib.h>
#include <malloc.h>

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

namespace {

// Freed memory goes back to the system soon after a burst of work: the upload, file and
// bridge threads free their buffers in the middle of the heap, where free() alone never
// returns them (10-20 MB after twenty files). Trimmed once 4 MB or more is held free; a trim
// of a heap this size takes a millisecond or two.
constexpr guint kTrimSeconds = 5;
constexpr size_t kTrimFromBytes = 4 * 1024 * 1024;

gboolean trim_heap(gpointer) {
  const struct mallinfo2 heap = mallinfo2();
  if (heap.fordblks >= kTrimFromBytes) malloc_trim(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void startup_hook(shell::App& app) {
  static const guint trim = g_timeout_add_seconds(kTrimSeconds, trim_heap, nullptr);
  (void)trim;
  if (auto fatal = ensure_app_data_dir(app.config().identifier)) shell::fatal(*fatal);
  // Uploads trust the web view's extra certificate too (a development build's; none in release).
  shell::net::HttpClientOptions client_options;
  client_options.extra_certificate = app.context().extra_certificate.pem;
  shell::net::set_process_client_options(std::move(client_options));
}

}  // namespace host
