#include "shell/gtk/bridge_message.h"

#include <algorithm>
#include <iterator>
#include <utility>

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
  if (auto id = msg.find("id"); id != msg.end() && id->is_number_unsigned()) out.id = id->get<std::uint64_t>();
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

std::variant<BridgePart, std::string> parse_bridge_part(std::string_view sent_token, std::string_view header,
                                                        std::string_view token, std::string_view page_uri,
                                                        std::string_view app_origin) {
  if (origin_of(page_uri) != app_origin || sent_token != token)
    return std::string("calls are accepted only from the app's own pages");
  const std::string malformed = "a part of a call's bytes must name its call, argument, index and size";
  auto parsed = parse_json_text(header, 2);
  if (!std::holds_alternative<Json>(parsed)) return malformed;
  const Json& h = std::get<Json>(parsed);
  if (!h.is_object() || h.size() != 4) return malformed;
  BridgePart part;
  const std::pair<const char*, std::uint64_t*> fields[] = {
      {"part", &part.call}, {"arg", &part.arg}, {"index", &part.index}, {"size", &part.size}};
  for (auto [key, field] : fields) {
    auto at = h.find(key);
    if (at == h.end() || !at->is_number_unsigned()) return malformed;
    *field = at->get<std::uint64_t>();
  }
  if (part.arg >= kMaxByteArguments) return malformed;
  if (part.size == 0 || part.size > kMaxHeldBytes)
    return "a call's bytes sent in parts may be at most " + std::to_string(kMaxHeldBytes) + " bytes";
  return part;
}

void HeldParts::erase(std::map<std::pair<std::uint64_t, std::uint64_t>, Held>::iterator at) {
  reserved_ -= at->second.size;
  calls_.erase(at);
}

bool HeldParts::drop(std::uint64_t call) {
  bool any = false;
  for (auto at = calls_.lower_bound({call, 0}); at != calls_.end() && at->first.first == call;) {
    auto next = std::next(at);
    erase(at);
    at = next;
    any = true;
  }
  return any;
}

void HeldParts::clear() {
  calls_.clear();
  reserved_ = 0;
}

void HeldParts::expire(std::int64_t now) {
  for (auto at = calls_.begin(); at != calls_.end();) {
    auto next = std::next(at);
    if (now - at->second.touched > kPartsIdleMicroseconds) erase(at);
    at = next;
  }
}

std::optional<std::string> HeldParts::receive(const BridgePart& part, const std::uint8_t* data, std::size_t size,
                                              std::int64_t now) {
  expire(now);
  auto refuse = [&](std::string why) {
    drop(part.call);
    return std::optional<std::string>(std::move(why));
  };
  if (size == 0) return refuse("a part of a call's bytes must carry some");
  auto at = calls_.find({part.call, part.arg});
  if (at == calls_.end()) {
    if (part.index != 0)
      return refuse("part " + std::to_string(part.index) + " of a call's bytes came without the parts before it");
    if (part.size > kMaxHeldBytes - reserved_)
      return refuse("calls being sent may hold at most " + std::to_string(kMaxHeldBytes) + " bytes at once");
    at = calls_.emplace(std::pair{part.call, part.arg}, Held{}).first;
    at->second.size = part.size;
    at->second.bytes.reserve(part.size);
    reserved_ += part.size;
  } else if (part.index != at->second.next || part.size != at->second.size) {
    return refuse("the parts of a call's bytes must come in order, each naming the same size (part " +
                  std::to_string(part.index) + " came where part " + std::to_string(at->second.next) + " was due)");
  }
  Held& held = at->second;
  if (size > held.size - held.bytes.size())
    return refuse("the parts of a call's bytes carry more than the size they name (" + std::to_string(held.size) +
                  " bytes)");
  held.bytes.insert(held.bytes.end(), data, data + size);
  ++held.next;
  held.touched = now;
  return std::nullopt;
}

std::optional<std::string> HeldParts::take(BridgeMessage& msg, std::uint64_t call, std::uint64_t arg,
                                           const std::string& name, std::uint64_t size, std::int64_t now) {
  expire(now);
  auto at = calls_.find({call, arg});
  if (at == calls_.end() || at->second.size != size || at->second.bytes.size() != size) {
    const std::uint64_t got = at == calls_.end() ? 0 : at->second.bytes.size();
    drop(call);
    return "the bytes of argument `" + name + "` did not all arrive (" + std::to_string(got) + " of " +
           std::to_string(size) + " bytes)";
  }
  msg.args[name] = Json::binary(std::move(at->second.bytes));
  erase(at);
  return std::nullopt;
}

}  // namespace shell::gtk
