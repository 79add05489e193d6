#include "bundle.h"

#include <set>
#include <stdexcept>

#include "emit.h"

namespace ctxgen {

using nlohmann::json;

namespace {

const json& need(const json& obj, const char* key, json::value_t type, const std::string& where) {
  if (!obj.is_object() || !obj.contains(key)) throw std::runtime_error(where + ": missing \"" + key + "\"");
  const json& v = obj.at(key);
  bool ok = v.type() == type ||
            (type == json::value_t::number_float && v.is_number()) ||
            (type == json::value_t::number_unsigned && v.is_number_integer() && v.get<long long>() >= 0);
  if (!ok) throw std::runtime_error(where + ": \"" + key + "\" has the wrong type");
  return v;
}

std::string text(const json& obj, const char* key, const std::string& where) {
  return cpp_string(need(obj, key, json::value_t::string, where).get<std::string>());
}

struct Field {
  const char* json_name;
  const char* member;
  enum Kind { Text, Number, Flag, OptionalNumber, OptionalText } kind;
};

// Window fields the shell acts on, under the configuration's names.
const Field kWindowFields[] = {
    {"label", "label", Field::Text},
    {"create", "create", Field::Flag},
    {"url", "url", Field::Text},
    {"title", "title", Field::Text},
    {"width", "width", Field::Number},
    {"height", "height", Field::Number},
    {"minWidth", "min_width", Field::OptionalNumber},
    {"minHeight", "min_height", Field::OptionalNumber},
    {"maxWidth", "max_width", Field::OptionalNumber},
    {"maxHeight", "max_height", Field::OptionalNumber},
    {"x", "x", Field::OptionalNumber},
    {"y", "y", Field::OptionalNumber},
    {"center", "center", Field::Flag},
    {"resizable", "resizable", Field::Flag},
    {"maximizable", "maximizable", Field::Flag},
    {"minimizable", "minimizable", Field::Flag},
    {"closable", "closable", Field::Flag},
    {"decorations", "decorations", Field::Flag},
    {"titleBarStyle", "title_bar_style", Field::Text},
    {"hiddenTitle", "hidden_title", Field::Flag},
    {"fullscreen", "fullscreen", Field::Flag},
    {"maximized", "maximized", Field::Flag},
    {"visible", "visible", Field::Flag},
    {"focus", "focus", Field::Flag},
    {"focusable", "focusable", Field::Flag},
    {"transparent", "transparent", Field::Flag},
    {"shadow", "shadow", Field::Flag},
    {"alwaysOnTop", "always_on_top", Field::Flag},
    {"alwaysOnBottom", "always_on_bottom", Field::Flag},
    {"visibleOnAllWorkspaces", "visible_on_all_workspaces", Field::Flag},
    {"contentProtected", "content_protected", Field::Flag},
    {"skipTaskbar", "skip_taskbar", Field::Flag},
    {"theme", "theme", Field::OptionalText},
    {"dragDropEnabled", "drag_drop_enabled", Field::Flag},
    {"acceptFirstMouse", "accept_first_mouse", Field::Flag},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", Field::Flag},
    {"allowLinkPreview", "allow_link_preview", Field::Flag},
    {"incognito", "incognito", Field::Flag},
    {"javascriptDisabled", "javascript_disabled", Field::Flag},
    {"devtools", "devtools", Field::Flag},
    {"userAgent", "user_agent", Field::OptionalText},
};

// Fields of the window definition that have no effect on this platform.
const std::set<std::string> kIgnoredWindowFields = {
    "browserExtensionsEnabled", "useHttpsScheme", "disableInputAccessoryView", "generalAutofillEnabled",
    "trafficLightPosition", "windowClassname", "tabbingIdentifier", "additionalBrowserArgs", "parent",
    "proxyUrl", "dataDirectory", "dataStoreIdentifier", "backgroundColor", "backgroundThrottling",
    "windowEffects", "preventOverflow", "activityName", "createdByActivityName",
    "requestedBySceneIdentifier", "scrollBarStyle"};

std::string window_block(const json& w, std::size_t index) {
  std::string where = "app.windows[" + std::to_string(index) + "]";
  if (!w.is_object()) throw std::runtime_error(where + ": expected an object");
  std::set<std::string> known;
  std::string out = "  {\n    shell::WindowConfig w;\n";
  for (const Field& f : kWindowFields) {
    known.insert(f.json_name);
    if (!w.contains(f.json_name)) continue;
    std::string lhs = std::string("    w.") + f.member + " = ";
    switch (f.kind) {
      case Field::Text:
      case Field::OptionalText:
        out += lhs + text(w, f.json_name, where) + ";\n";
        break;
      case Field::Number:
      case Field::OptionalNumber:
        out += lhs + need(w, f.json_name, json::value_t::number_float, where).dump() + ";\n";
        break;
      case Field::Flag:
        out += lhs + (need(w, f.json_name, json::value_t::boolean, where).get<bool>() ? "true" : "false") + ";\n";
        break;
    }
  }
  if (w.contains("theme") && !w["theme"].is_null() && w["theme"] != "light" && w["theme"] != "dark")
    throw std::runtime_error(where + ": \"theme\" must be \"light\" or \"dark\" (or absent, to follow the system)");
  for (const auto& [k, v] : w.items())
    if (!known.count(k) && !kIgnoredWindowFields.count(k))
      throw std::runtime_error(where + ": unknown window field \"" + k + "\"");
  return out + "    c.windows.push_back(std::move(w));\n  }\n";
}

}  // namespace

std::string app_config_body(const json& bundle) {
  std::string out = "  shell::AppConfig c;\n";
  out += "  c.product_name = " + text(bundle, "productName", "bundle") + ";\n";
  out += "  c.version = " + text(bundle, "version", "bundle") + ";\n";
  out += "  c.identifier = " + text(bundle, "identifier", "bundle") + ";\n";
  if (bundle.contains("build")) {
    const json& b = bundle["build"];
    if (b.contains("frontendDist")) out += "  c.frontend_dist = " + text(b, "frontendDist", "build") + ";\n";
    if (b.contains("devUrl")) out += "  c.dev_url = " + text(b, "devUrl", "build") + ";\n";
  }
  const json& app = need(bundle, "app", json::value_t::object, "bundle");
  const json& windows = need(app, "windows", json::value_t::array, "app");
  for (std::size_t i = 0; i < windows.size(); ++i) out += window_block(windows[i], i);

  const json& security = need(app, "security", json::value_t::object, "app");
  if (security.contains("csp") && !security["csp"].is_null())
    out += "  c.csp = " + text(security, "csp", "app.security") + ";\n";
  if (security.contains("assetProtocol")) {
    const json& ap = security["assetProtocol"];
    if (ap.contains("enable"))
      out += std::string("  c.asset_protocol.enable = ") +
             (need(ap, "enable", json::value_t::boolean, "assetProtocol").get<bool>() ? "true" : "false") + ";\n";
    const json& scope = need(ap, "scope", json::value_t::object, "assetProtocol");
    for (const char* list : {"allow", "deny"}) {
      if (!scope.contains(list)) continue;
      for (const auto& p : need(scope, list, json::value_t::array, "assetProtocol.scope"))
        out += std::string("  c.asset_protocol.") + list + ".push_back(" + cpp_string(p.get<std::string>()) + ");\n";
    }
    if (scope.contains("requireLiteralLeadingDot"))
      out += std::string("  c.asset_protocol.require_literal_leading_dot = ") +
             (need(scope, "requireLiteralLeadingDot", json::value_t::boolean, "assetProtocol.scope").get<bool>()
                  ? "true"
                  : "false") +
             ";\n";
  }
  if (security.contains("capabilities"))
    for (const auto& cap : need(security, "capabilities", json::value_t::array, "app.security"))
      out += "  c.capabilities.push_back(" + cpp_string(cap.get<std::string>()) + ");\n";

  if (bundle.contains("plugins"))
    out += "  c.plugins = " + json_expression(need(bundle, "plugins", json::value_t::object, "bundle")) + ";\n";
  return out + "  return c;\n";
}

std::string package_info_body(const json& bundle) {
  const json& pkg = need(bundle, "package", json::value_t::object, "bundle");
  std::string out = "  shell::PackageInfo p;\n";
  out += "  p.name = " + text(bundle, "productName", "bundle") + ";\n";
  out += "  p.version = " + text(bundle, "version", "bundle") + ";\n";
  out += "  p.description = " + text(pkg, "description", "package") + ";\n";
  out += "  p.crate_name = " + text(pkg, "name", "package") + ";\n";
  return out + "  return p;\n";
}

std::string app_scheme(const json& bundle) {
  const json& app = need(bundle, "app", json::value_t::object, "bundle");
  return need(app, "scheme", json::value_t::string, "app").get<std::string>();
}

std::string default_icon_path(const json& bundle) {
  if (bundle.contains("bundle") && bundle["bundle"].contains("icon"))
    for (const auto& icon : bundle["bundle"]["icon"])
      if (icon.is_string() && icon.get<std::string>().ends_with(".png")) return icon.get<std::string>();
  return {};
}

}  // namespace ctxgen
