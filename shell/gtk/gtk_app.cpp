#include "shell/gtk/gtk_app.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "shell/core/dispatch.h"
#include "shell/core/paths.h"
#include "shell/core/spawn.h"
#include "shell/services/asset/asset_protocol.h"
#include "shell/gtk/bridge_message.h"
#include "shell/gtk/pull_stream.h"
#include "shell/gtk/web_window.h"

namespace shell::gtk {

namespace {

struct SchemeEntry {
  App* app;
  SchemeHandler handler;
  bool app_scheme;  // the app's own origin; others answer only pages of that origin
  std::function<bool(const WebRequest&)> ready;  // answers at once, see Context::app_protocol_ready
};

// The part of an address after scheme and host, without query or fragment, still encoded.
std::string request_path(std::string_view uri) {
  auto sep = uri.find("://");
  std::string_view rest = sep == std::string_view::npos ? uri : uri.substr(sep + 3);
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) return "/";
  rest = rest.substr(slash);
  auto end = rest.find_first_of("?#");
  return std::string(rest.substr(0, end));
}

void finish(WebKitURISchemeRequest* request, const WebResponse& response) {
  GBytes* bytes = nullptr;
  GInputStream* stream = nullptr;
  gint64 length = 0;
  if (response.reader) {
    stream = pull_stream_new(response.reader);
    length = static_cast<gint64>(response.reader_length);
  } else {
    auto* body = new std::string(response.body);
    bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                       [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    stream = g_memory_input_stream_new_from_bytes(bytes);
    length = static_cast<gint64>(g_bytes_get_size(bytes));
  }
  WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(r, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) webkit_uri_scheme_response_set_content_type(r, response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // Once headers are set, fetch() reads the type from them rather than from the response's
  // MIME type; streaming compilation of wasm insists on it.
  if (!response.content_type.empty() && !soup_message_headers_get_one(headers, "Content-Type"))
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(r, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, r);
  g_object_unref(r);
  g_object_unref(stream);
  if (bytes) g_bytes_unref(bytes);
}

void fail(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<SchemeEntry*>(data);
  WebRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  req.path = request_path(req.uri);
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) req.method = method;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, h);
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      std::string key = name;
      for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
      req.headers[key] = value;
    }
  }
  if (!entry->app_scheme) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!page || origin_of(page) != entry->app->origin()) {
      fail(request, "not available to this page");
      return;
    }
  }
  // An answer already in memory (the start page and its files, made ahead) is given now: sent
  // through a thread and back, it could wait behind the window's first frame, and the page too.
  if (entry->ready && entry->ready(req)) {
    finish(request, entry->handler(req));
    return;
  }
  // Decompressing or reading files is kept off the main thread; WebKit is answered on it.
  g_object_ref(request);
  SchemeHandler handler = entry->handler;
  bool queued = entry->app->runtime().blocking().submit([request, handler, req = std::move(req)] {
    auto response = std::make_shared<WebResponse>(handler(req));
    dispatch([request, response] {
      finish(request, *response);
      g_object_unref(request);
    });
  });
  if (!queued) {
    fail(request, "shutting down");
    g_object_unref(request);
  }
}

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(App& app) : app_(app) {}
  ~GtkPlatform() override {
    windows_.clear();
    if (context_) g_object_unref(context_);
  }

  Window& create_window(App& app, const WindowConfig& config) override {
    windows_.push_back(std::make_unique<WebWindow>(app, web_context(config), config));
    return *windows_.back();
  }

  void load(Window& window, const WindowConfig& config) override {
    std::string uri = config.url.find("://") != std::string::npos
                          ? config.url
                          : app_.origin() + "/" + (config.url.starts_with("/") ? config.url.substr(1) : config.url);
    static_cast<WebWindow&>(window).load(uri);
  }

  void post(std::function<void()> fn) override {
    auto* task = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        task, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  std::optional<std::string> run_loop() override {
    if (app_.windows().empty()) return std::nullopt;
    gtk_main();
    return std::nullopt;
  }

  void quit() override {
    if (gtk_main_level() > 0) gtk_main_quit();
  }

 private:
  WebKitWebContext* web_context(const WindowConfig& config) {
    if (context_) return context_;
    limit_network_process_memory();
    WebKitWebsiteDataManager* data = nullptr;
    if (config.incognito) {
      data = webkit_website_data_manager_new_ephemeral();
    } else {
      // Local storage and the page caches live beside the app's other files.
      const std::string& id = app_.config().identifier;
      auto data_dir = paths::app_data_dir(id);
      auto cache_dir = paths::app_cache_dir(id);
      std::string data_path = data_dir ? (*data_dir / "webview").string() : "";
      std::string cache_path = cache_dir ? (*cache_dir / "webview").string() : "";
      data = webkit_website_data_manager_new("base-data-directory", data_path.empty() ? nullptr : data_path.c_str(),
                                             "base-cache-directory", cache_path.empty() ? nullptr : cache_path.c_str(),
                                             nullptr);
    }
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    allow_extra_certificate();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    auto add = [&](const std::string& name, SchemeHandler handler, bool own) {
      auto* entry = new SchemeEntry{&app_, std::move(handler), own, own ? app_.context().app_protocol_ready : nullptr};
      webkit_web_context_register_uri_scheme(context_, name.c_str(), on_scheme_request, entry,
                                             [](gpointer p) { delete static_cast<SchemeEntry*>(p); });
      webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
      // Only pages of a local scheme may load a local scheme's addresses, so a page of any
      // other origin, in a frame of the app's page too, gets nothing from the app's schemes
      // (the local files among them) and cannot tell a present file from a missing one. The
      // app's own scheme is local as well, so its pages keep them.
      webkit_security_manager_register_uri_scheme_as_local(security, name.c_str());
    };
    SchemeHandler own = app_.context().app_protocol;
    if (!own)
      own = [](const WebRequest&) {
        WebResponse r;
        r.status = 404;
        r.content_type = "text/plain";
        return r;
      };
    add(app_.scheme(), own, true);
    bool asset_taken = false;
    for (const auto& [name, handler] : app_.schemes()) {
      add(name, handler, false);
      asset_taken = asset_taken || name == "asset";
    }
    // The local-file protocol, unless the program brings its own handler of that name.
    if (!asset_taken)
      add("asset", services::asset_protocol(app_.origin(), app_.config().asset_protocol), false);
    return context_;
  }

  // The web processes keep WebKit's own settings (a limit of the machine's memory, up to 3 GB).
  // Limits of 160-250 MB polled every 2 s gave the road no memory back: relief (caches
  // dropped, compiled script thrown away, a collection, free memory returned) runs at every
  // poll while the process stays over a threshold, and what the page holds then is live (a
  // full collection leaves it as it was); with relief from 112 MB the code thrown away was
  // compiled again, and the page grew by 80 MB more. Each poll reads the process's whole
  // memory map on the page's thread: an idle page's timer ran 15-17 ms late, 2-10 ms without.
  //
  // The network process keeps the heap its requests used long after they are answered (20 MB
  // after twenty files' calls). Past the strict threshold (26 MB; it starts at 11-20) it
  // gives its free memory back to the system, which only a strict release does; it only
  // serves the page's calls, so nothing waits on the page's thread, and it is never killed
  // (kill threshold 0).
  static void limit_network_process_memory() {
    static bool done = false;
    if (done) return;
    done = true;
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, 64);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.3);
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.4);
    webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
    webkit_memory_pressure_settings_set_poll_interval(settings, 10);
    webkit_website_data_manager_set_memory_pressure_settings(settings);
    webkit_memory_pressure_settings_free(settings);
  }

  void allow_extra_certificate() {
    const ExtraCertificate& extra = app_.context().extra_certificate;
    if (extra.pem.empty()) return;
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(extra.pem.c_str(), -1, &error);
    if (!certificate) {
      g_warning("the extra certificate cannot be read: %s", error ? error->message : "unknown error");
      if (error) g_error_free(error);
      return;
    }
    for (const std::string& host : extra.hosts)
      webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host.c_str());
    g_object_unref(certificate);
  }

  App& app_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<WebWindow>> windows_;
};

}  // namespace

namespace {

// glibc maps a block of 128 KB or more on its own, but raises that threshold to the size of the
// largest such block freed (up to 32 MB): the page bitmaps, the drawings' bytes and the bridge's
// large messages then come from the heap, where each stays held once freed (the program and
// its web process kept 40-50 MB more after the road's export). A fixed threshold keeps them
// mapped, so freeing one gives it back. The engine's processes start with this environment,
// and glibc reads it when a process starts; this process is set by the calls. A user's own
// tunables are left as they are (this process's too), and programs started for the user do
// not get ours.
constexpr int kMapFromBytes = 128 * 1024;
constexpr const char* kEngineTunables = "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=131072";

void keep_large_blocks_mapped() {
  if (!set_variable_for_own_processes("GLIBC_TUNABLES", kEngineTunables)) return;
  mallopt(M_MMAP_THRESHOLD, kMapFromBytes);
  mallopt(M_TRIM_THRESHOLD, kMapFromBytes);
}

// The web process's script engine hands a function to its optimizing compiler once it has run
// about a thousand times, which hundreds of the interface's functions (React's and the
// toolkit's) reach within a few screens; each optimized function's code and the data kept to
// run it stayed for the life of the page: 7-28 MB at each moment of the road. Twenty
// times as many runs first keeps that compiler for what is truly hot, such as the renderer's
// decoding loops, which reach it within microseconds: the previews took the same time. Set for
// the engine's processes alone, and only where the user has not set them.
constexpr const char* kOptimizeAfterRuns = "20000";
constexpr const char* kOptimizingThresholds[] = {
    "JSC_thresholdForOptimizeAfterWarmUp",
    "JSC_thresholdForOptimizeAfterLongWarmUp",
    "JSC_thresholdForOptimizeSoon",
};

void optimize_only_hot_script() {
  for (const char* name : kOptimizingThresholds) set_variable_for_own_processes(name, kOptimizeAfterRuns);
}

}  // namespace

std::optional<std::string> run(App& app) {
  keep_large_blocks_mapped();
  optimize_only_hot_script();
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) return std::string("failed to initialise gtk: cannot open the display");
  GtkPlatform platform(app);
  return app.run(platform);
}

}  // namespace shell::gtk
