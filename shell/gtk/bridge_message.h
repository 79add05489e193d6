#pragma once
// Checks one message posted by a page to the bridge, before anything runs.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/json.h"

namespace shell::gtk {

struct BridgeMessage {
  std::string cmd;
  Json args;
  // The arguments that travel as bytes, beside the text: their names, in the order of the
  // message's elements after the text. Each is set in `args` once its element is decoded.
  std::vector<std::string> bytes;
};

// "scheme://host[:port]" of an address; empty when it has none.
std::string origin_of(std::string_view uri);

// What a frame of the window may do with an address it is about to load.
enum class Navigation {
  stay,       // the app's own pages, and the blank and blob documents they make
  elsewhere,  // a web address: never shown, at most handed to the system's opener
  refuse,     // anything else
};
Navigation navigation_verdict(std::string_view uri, std::string_view app_origin);

// Deepest nesting of arrays and objects a message may have, the message object included.
inline constexpr std::size_t kMaxMessageDepth = 64;

// Most byte arguments one call may carry.
inline constexpr std::size_t kMaxByteArguments = 16;

// Accepts a call's text ({"cmd", "args", "bytes"}) only when the token sent with it is the
// window's and the page showing in the window is on the app's origin; otherwise the refusal
// text. `parts` is how many elements the message carried after the text: exactly one for
// each name in "bytes", an argument that is not in "args" itself.
std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view sent_token, std::string_view text,
                                                              std::string_view token,
                                                              std::string_view page_uri,
                                                              std::string_view app_origin, std::size_t parts = 0);

// Decodes the base64 text of byte argument `name` of `msg` and sets it in the arguments;
// the refusal text when it is not base64 (padded, as the bridge writes it). The host
// decodes with the engine where it can; this is the way where it cannot.
std::optional<std::string> set_byte_argument(BridgeMessage& msg, const std::string& name, std::string_view base64);

// The refusal of a byte argument whose element is not base64 text.
std::string not_base64_refusal(const std::string& name);

}  // namespace shell::gtk
