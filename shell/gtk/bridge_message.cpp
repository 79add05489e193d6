#include "shell/gtk/bridge_message.h"

#include "shell/gtk/bridge_script.h"

namespace shell::gtk {

std::string bridge_script() { return std::string(bridge_script_template()); }

std::string bridge_channel_script(const std::string& token) {
  std::string script(bridge_channel_script_template());
  const std::string mark = "{{WEFT_TOKEN}}";
  auto at = script.find(mark);
  if (at != std::string::npos) script.replace(at, mark.size(), token);
  return script;
}

std::string origin_of(std::string_view uri) {
  auto sep = uri.find("://");
  if (sep == std::string_view::npos) return {};
  auto end = uri.find_first_of("/?#", sep + 3);
  return std::string(uri.substr(0, end));
}

Navigation navigation_verdict(std::string_view uri, std::string_view app_origin) {
  if (origin_of(uri) == app_origin) return Navigation::stay;
  if (uri.starts_with("about:")) return Navigation::stay;  // blank and srcdoc frames inherit the page's origin
  if (uri.starts_with("blob:") && origin_of(uri.substr(5)) == app_origin) return Navigation::stay;
  if (uri.starts_with("https://") || uri.starts_with("http://")) return Navigation::elsewhere;
  return Navigation::refuse;
}

bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view text, std::string_view token,
                                                              std::string_view page_uri,
                                                              std::string_view app_origin) {
  if (origin_of(page_uri) != app_origin) return std::string("calls are accepted only from the app's own pages");
  // Copying and walking a value recurses once per level; a page must not be able to
  // exhaust the main thread's stack with one message.
  if (json_nesting_exceeds(text, kMaxMessageDepth))
    return "a call may nest arrays and objects at most " + std::to_string(kMaxMessageDepth) + " levels deep";
  Json msg = Json::parse(text, nullptr, false);
  if (!msg.is_object() || !msg.contains("token") || msg["token"] != token)
    return std::string("calls are accepted only from the app's own pages");
  if (!msg.contains("cmd") || !msg["cmd"].is_string()) return std::string("a call needs a command name");
  BridgeMessage out;
  out.cmd = msg["cmd"].get<std::string>();
  out.args = msg.contains("args") ? msg["args"] : Json::object();
  return out;
}

}  // namespace shell::gtk
