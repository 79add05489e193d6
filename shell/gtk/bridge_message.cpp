#include "shell/gtk/bridge_message.h"

#include <algorithm>

#include "shell/core/json_text.h"
#include "shell/gtk/bridge_script.h"
#include "shell/services/fs/base64.h"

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

std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view sent_token, std::string_view text,
                                                              std::string_view token,
                                                              std::string_view page_uri,
                                                              std::string_view app_origin, std::size_t parts) {
  if (origin_of(page_uri) != app_origin || sent_token != token)
    return std::string("calls are accepted only from the app's own pages");
  // Copying and walking a value recurses once per level; a page must not be able to
  // exhaust the main thread's stack with one message. The reader stops at that depth.
  auto parsed = parse_json_text(text, kMaxMessageDepth);
  if (std::holds_alternative<JsonTextError>(parsed)) {
    if (std::get<JsonTextError>(parsed) == JsonTextError::too_deep)
      return "a call may nest arrays and objects at most " + std::to_string(kMaxMessageDepth) + " levels deep";
    return std::string("calls are accepted only from the app's own pages");
  }
  Json& msg = std::get<Json>(parsed);
  if (!msg.is_object()) return std::string("calls are accepted only from the app's own pages");
  if (!msg.contains("cmd") || !msg["cmd"].is_string()) return std::string("a call needs a command name");
  BridgeMessage out;
  out.cmd = msg["cmd"].get<std::string>();
  // Moved, not copied: the arguments may carry megabytes of file bytes.
  out.args = msg.contains("args") ? std::move(msg["args"]) : Json::object();
  if (auto named = msg.find("bytes"); named != msg.end()) {
    const std::string malformed = "the byte arguments of a call must be named by distinct new argument names";
    if (!named->is_array() || named->size() > kMaxByteArguments || !out.args.is_object()) return malformed;
    for (auto& name : *named) {
      if (!name.is_string()) return malformed;
      auto& text = name.get_ref<std::string&>();
      if (out.args.contains(text) || std::find(out.bytes.begin(), out.bytes.end(), text) != out.bytes.end())
        return malformed;
      out.bytes.push_back(std::move(text));
    }
  }
  if (out.bytes.size() != parts)
    return "a call must send one element for each byte argument it names (it names " +
           std::to_string(out.bytes.size()) + ", it sent " + std::to_string(parts) + ")";
  return out;
}

std::string not_base64_refusal(const std::string& name) {
  return "the bytes of argument `" + name + "` are not base64";
}

std::optional<std::string> set_byte_argument(BridgeMessage& msg, const std::string& name, std::string_view base64) {
  auto bytes = services::base64_decode(base64);
  if (!bytes) return not_base64_refusal(name);
  msg.args[name] = Json::binary(Json::binary_t::container_type(bytes->begin(), bytes->end()));
  return std::nullopt;
}

}  // namespace shell::gtk
