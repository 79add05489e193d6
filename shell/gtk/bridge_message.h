#pragma once
// Checks one message posted by a page to the bridge, before anything runs.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "shell/core/json.h"

namespace shell::gtk {

struct BridgeMessage {
  std::string cmd;
  Json args;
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

// Accepts a call's text ({"cmd", "args"}) only when the token sent with it is the window's
// and the page showing in the window is on the app's origin; otherwise the refusal text.
std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view sent_token, std::string_view text,
                                                              std::string_view token,
                                                              std::string_view page_uri,
                                                              std::string_view app_origin);

}  // namespace shell::gtk
