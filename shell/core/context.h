#pragma once
// The application context: everything the shell needs, fixed at build time and handed
// over once before the app runs. Generated from the configuration by the build.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/json.h"

namespace shell {

struct Call;

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";  // app-relative address, or an absolute URL
  std::string title;
  double width = 800, height = 600;  // content area, logical pixels
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  std::string title_bar_style = "visible";  // "visible" | "overlay" | "transparent"
  bool hidden_title = false;
  bool fullscreen = false, maximized = false;
  bool visible = true, focus = true, focusable = true;
  bool transparent = false, shadow = true;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  std::optional<std::string> theme;  // absent: follow the system
  bool drag_drop_enabled = true;
  bool accept_first_mouse = false;
  bool zoom_hotkeys_enabled = false;
  bool allow_link_preview = true;
  bool incognito = false;
  bool javascript_disabled = false;
  bool devtools = false;
  std::optional<std::string> user_agent;
};

struct AssetProtocolConfig {
  bool enable = false;
  std::vector<std::string> allow;  // glob patterns
  std::vector<std::string> deny;
  bool require_literal_leading_dot = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::optional<std::string> csp;  // content security policy; none when absent
  AssetProtocolConfig asset_protocol;
  std::vector<std::string> capabilities;  // capability identifiers
  Json plugins = Json::object();          // per-service settings, keyed by service name
  std::string frontend_dist;              // build folder of the interface
  std::string dev_url;                    // development server
};

struct PackageInfo {
  std::string name;         // product name
  std::string version;      // semantic version
  std::string description;
  std::string crate_name;   // package name
};

struct Icon {
  std::string rgba;  // width * height * 4 bytes
  std::uint32_t width = 0, height = 0;
};

// A request to one of the app's URI schemes and its answer.
struct WebRequest {
  std::string method = "GET";
  std::string uri;   // the whole address
  std::string path;  // the part after scheme and host, as sent (still percent-encoded)
  std::map<std::string, std::string> headers;  // names in lower case
};

// Fills up to `size` bytes of a streamed body and returns how many; 0 at the end, -1 on
// a read error. Called off the main thread.
using BodyReader = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

struct WebResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is pulled from here (reader_length bytes) instead of `body`, so a
  // large file is never held whole in memory.
  BodyReader reader;
  std::uint64_t reader_length = 0;
};

// Answers scheme requests; must be safe to call from any thread.
using SchemeHandler = std::function<WebResponse(const WebRequest&)>;

// Decides whether a service call may run: nullopt allows it, a text rejects the call
// with that text. Called on the main thread before the operation is looked up.
using PermissionCheck = std::function<std::optional<std::string>(const Call&)>;

// A certificate the web views accept for the named hosts beyond what the system trusts:
// a development build's local service. Empty (no pem) in release builds.
struct ExtraCertificate {
  std::string pem;
  std::vector<std::string> hosts;
};

struct Context {
  AppConfig config;
  std::string app_scheme = "app";  // the app's own origin is <app_scheme>://localhost
  PackageInfo package;
  std::optional<Icon> default_window_icon;
  SchemeHandler app_protocol;  // the app's own origin ("index.html" and everything it loads)
  // Whether app_protocol answers a request at once, from memory, without reading or
  // decompressing anything (the start page made ahead): such a request is answered on the
  // main thread as it comes. Empty: every request goes through a thread.
  std::function<bool(const WebRequest&)> app_protocol_ready;
  PermissionCheck permissions; // empty: every service call is refused
  ExtraCertificate extra_certificate;
};

}  // namespace shell
