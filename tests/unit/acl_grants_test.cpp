// The permission set as built into the executable: resolved operations, grant records,
// the access check and its refusals.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "acl_grants.h"
#include "shell/acl/authority.h"

using shell::acl::AccessDecision;
using shell::acl::Authority;
using shell::acl::Caller;

namespace {

const Authority& authority() {
  static Authority a(lunvar::acl::grant_table());
  return a;
}

std::map<std::string, std::set<std::string>> granted_by_service() {
  std::map<std::string, std::set<std::string>> out;
  for (const auto& op : lunvar::acl::grant_table().allowed) {
    std::string name(op.operation);
    auto bar = name.find('|');
    out[name.substr(7, bar - 7)].insert(name.substr(bar + 1));
  }
  return out;
}

TEST(AclGrants, ResolvedOperationsPerService) {
  const std::map<std::string, std::set<std::string>> expected = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               "supports_multiple_windows", "weft_version", "version"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
              "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
              "remove", "rename", "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file",
              "write_text_file"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
      {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"sql", {"close", "execute", "load", "select"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                  "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                  "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                  "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                  "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position",
                  "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "start_dragging",
                  "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize"}},
  };
  auto granted = granted_by_service();
  // The desktop secret store holding the service token is this program's addition.
  granted.erase("secret");
  EXPECT_EQ(granted, expected);
  EXPECT_TRUE(lunvar::acl::grant_table().denied.empty());
}

TEST(AclGrants, RecordsNameTheirCapabilityEntryAndFitOnlyMain) {
  std::vector<std::string> sources;
  for (const auto* r : authority().records("plugin:fs|exists")) {
    sources.emplace_back(r->permission);
    EXPECT_EQ(r->context, shell::acl::ExecutionContext::local);
    ASSERT_EQ(r->windows.size(), 1u);
    EXPECT_EQ(r->windows[0], "main");
    EXPECT_TRUE(r->webviews.empty());
  }
  EXPECT_EQ(sources, (std::vector<std::string>{"fs:default", "fs:allow-app-read", "fs:allow-exists"}));
}

TEST(AclGrants, FileSystemGlobalScope) {
  const auto* scope = authority().scope("fs");
  ASSERT_NE(scope, nullptr);
  const std::vector<std::string> app = {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*",
                                        "$APPLOCALDATA", "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*",
                                        "$APPLOG", "$APPLOG/*"};
  std::vector<std::string> expected = app;
  expected.insert(expected.end(), app.begin(), app.end());
  expected.push_back("**");
  expected.push_back("/**");
  EXPECT_EQ(scope->allow, expected);
  EXPECT_TRUE(scope->deny.empty());
}

TEST(AclGrants, AccessCheck) {
  const Caller main{"main", "main", true};
  struct Case {
    std::string name;
    Caller caller;
    AccessDecision::Kind kind;
  };
  const std::vector<Case> cases = {
      {"plugin:fs|exists", main, AccessDecision::service},
      {"plugin:sql|execute", main, AccessDecision::service},
      {"plugin:dialog|save", main, AccessDecision::service},
      {"plugin:process|restart", main, AccessDecision::service},
      {"plugin:window|start_dragging", main, AccessDecision::service},
      {"plugin:process|exit", main, AccessDecision::refused},
      {"plugin:fs|size", main, AccessDecision::refused},
      {"plugin:window-state|save_window_state", main, AccessDecision::refused},
      {"plugin:window-state|restore_state", main, AccessDecision::refused},
      {"plugin:window-state|filename", main, AccessDecision::refused},
      {"plugin:shell|execute", main, AccessDecision::refused},
      {"plugin:fs", main, AccessDecision::refused},
      // Another window, or a page that is not the app's own content, gets nothing.
      {"plugin:fs|exists", {"other", "other", true}, AccessDecision::refused},
      {"plugin:fs|exists", {"main", "main", false}, AccessDecision::refused},
      // Host commands bypass the grants, whatever they are named, but not the origin and
      // window check.
      {"read_local_file", main, AccessDecision::host_command},
      {"file_size", main, AccessDecision::host_command},
      {"upload_file", main, AccessDecision::host_command},
      {"open_path_external", main, AccessDecision::host_command},
      {"reveal_in_file_manager", main, AccessDecision::host_command},
      {"read_local_file", {"main", "main", false}, AccessDecision::refused},
      {"read_local_file", {"other", "other", true}, AccessDecision::refused},
      {"upload_file", {"mainx", "mainx", true}, AccessDecision::refused},
  };
  for (const auto& c : cases) {
    auto d = authority().check(c.name, c.caller);
    EXPECT_EQ(d.kind, c.kind) << c.name << " from " << c.caller.window;
    if (d.kind == AccessDecision::refused) {
      EXPECT_EQ(d.refusal, "Command " + c.name + " not allowed by ACL");
    }
  }
  EXPECT_NE(authority().check("plugin:fs|exists", main).scope, nullptr);
  EXPECT_EQ(authority().check("plugin:sql|execute", main).scope, nullptr);
}

}  // namespace
