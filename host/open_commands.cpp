#include "host/open_commands.h"

#include <gio/gio.h>

#include <filesystem>

#include "shell/core/spawn.h"

namespace host {

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";

std::string parent_folder(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// True when a file manager owns, or can be started for, the FileManager1 name.
bool file_manager_available(GDBusConnection* bus) {
  auto has = [bus](const char* method, bool list) {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        list ? nullptr : g_variant_new("(s)", kFileManagerName), nullptr, G_DBUS_CALL_FLAGS_NONE, 1000,
        nullptr, &error);
    if (!r) {
      g_clear_error(&error);
      return false;
    }
    bool found = false;
    if (list) {
      GVariantIter* names = nullptr;
      const char* name = nullptr;
      g_variant_get(r, "(as)", &names);
      while (g_variant_iter_loop(names, "&s", &name))
        if (g_strcmp0(name, kFileManagerName) == 0) found = true;
      g_variant_iter_free(names);
    } else {
      gboolean owned = FALSE;
      g_variant_get(r, "(b)", &owned);
      found = owned;
    }
    g_variant_unref(r);
    return found;
  };
  return has("NameHasOwner", false) || has("ListActivatableNames", true);
}

void show_items_done(GObject* source, GAsyncResult* result, gpointer data) {
  char* folder = static_cast<char*>(data);
  GError* error = nullptr;
  GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (r) {
    g_variant_unref(r);
  } else {
    // The file manager did not take it after all: show the folder instead.
    g_clear_error(&error);
    shell::spawn_detached(kOpener, {folder});
  }
  g_free(folder);
}

// Asks the file manager to show the item selected; false when none is there to ask.
bool reveal_through_file_manager(const std::string& path) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  bool available = file_manager_available(bus);
  if (available) {
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    g_object_unref(file);
    const char* uris[] = {uri, nullptr};
    g_dbus_connection_call(bus, kFileManagerName, "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, show_items_done, g_strdup(parent_folder(path).c_str()));
    g_free(uri);
  }
  g_object_unref(bus);
  return available;
}

}  // namespace

shell::Operation open_path_external_command() {
  return shell::sync_op([](shell::Call& call) -> shell::Json {
    std::string path = call.string_arg("path");
    if (auto err = shell::spawn_detached(kOpener, {path})) throw shell::CommandError("open failed: " + err->to_string());
    return nullptr;
  });
}

shell::Operation reveal_in_file_manager_command() {
  return shell::sync_op([](shell::Call& call) -> shell::Json {
    std::string path = call.string_arg("path");
    if (reveal_through_file_manager(path)) return nullptr;
    if (auto err = shell::spawn_detached(kOpener, {parent_folder(path)}))
      throw shell::CommandError("reveal failed: " + err->to_string());
    return nullptr;
  });
}

}  // namespace host
