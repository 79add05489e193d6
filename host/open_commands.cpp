#include "host/open_commands.h"

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "shell/core/spawn.h"

namespace host {

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";

std::string parent_folder(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// One reveal in flight. The D-Bus steps run on the main context without blocking it; the
// first of the answer, a failure and the time-out settles the call, later ones find it settled.
struct Reveal {
  std::string path;
  std::function<void(std::optional<std::string>)> done;
  GCancellable* cancel = g_cancellable_new();
  guint timer = 0;
  int refs = 1;  // the D-Bus steps', then one more for the timer
  bool settled = false;

  void unref() {
    if (--refs > 0) return;
    g_object_unref(cancel);
    delete this;
  }

  void shown() {
    if (settle()) answer(std::nullopt);
  }

  // Shows the parent folder instead; the error text when not even that could start.
  void fall_back() {
    if (!settle()) return;
    if (auto err = shell::spawn_detached(kOpener, {parent_folder(path)}))
      answer("reveal failed: " + err->to_string());
    else
      answer(std::nullopt);
  }

 private:
  // True for the first outcome only; it ends the other pending steps.
  bool settle() {
    if (settled) return false;
    settled = true;
    if (timer) g_source_remove(std::exchange(timer, 0));
    g_cancellable_cancel(cancel);
    return true;
  }
  void answer(std::optional<std::string> error) {
    if (auto fn = std::move(done)) fn(std::move(error));
  }
};

void show_items_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (answer) {
    g_variant_unref(answer);
    r->shown();
  } else {
    // No file manager on the bus, or it refused: show the folder instead.
    g_clear_error(&error);
    r->fall_back();
  }
  r->unref();
}

void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus || r->settled) {
    g_clear_error(&error);
    r->fall_back();
    if (bus) g_object_unref(bus);
    r->unref();
    return;
  }
  GFile* file = g_file_new_for_path(r->path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  const char* uris[] = {uri, nullptr};
  // A file manager that can be started on demand is started by the bus; a name nobody
  // owns or provides fails at once.
  g_dbus_connection_call(bus, kFileManagerName, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                         "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         r->cancel, show_items_done, r);  // passes our reference on
  g_free(uri);
  g_object_unref(bus);
}

}  // namespace

void reveal(const std::string& path, std::chrono::milliseconds timeout,
            std::function<void(std::optional<std::string>)> done) {
  auto* r = new Reveal{path, std::move(done)};
  // The bus may accept the connection and never answer it, or a file manager may take the
  // request and never reply: the time-out falls back on its own.
  ++r->refs;
  r->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(timeout.count()),
      [](gpointer data) -> gboolean {
        auto* rv = static_cast<Reveal*>(data);
        rv->timer = 0;
        rv->fall_back();
        return G_SOURCE_REMOVE;
      },
      r, [](gpointer data) { static_cast<Reveal*>(data)->unref(); });
  g_bus_get(G_BUS_TYPE_SESSION, r->cancel, bus_ready, r);  // takes the first reference
}

shell::Operation open_path_external_command() {
  return shell::sync_op([](shell::Call& call) -> shell::Json {
    std::string path = call.string_arg("path");
    if (auto err = shell::spawn_detached(kOpener, {path})) throw shell::CommandError("open failed: " + err->to_string());
    return nullptr;
  });
}

shell::Operation reveal_in_file_manager_command() {
  return shell::deferred_op([](shell::Call& call) {
    std::string path = call.string_arg("path");
    reveal(path, kRevealTimeout, [responder = call.responder](std::optional<std::string> error) {
      if (error) responder.reject(*error);
      else responder.resolve(nullptr);
    });
  });
}

}  // namespace host
