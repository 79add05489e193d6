#pragma once
// Checks one message posted by a page to the bridge, before anything runs.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/json.h"

namespace shell::gtk {

struct BridgeMessage {
  std::optional<std::uint64_t> id;  // the page's number for the call, when it sent one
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

// A byte argument too large to post in one piece without holding up the page comes ahead of
// its call in parts, each a message of its own: [token, {"part", "arg", "index", "size"}, base64].
// "part" is the call's id, "arg" the argument's place among the call's byte arguments, "index"
// the part's place, "size" the argument's whole length in bytes. The call's element for that
// argument is then its size, a number, in place of its base64.
struct BridgePart {
  std::uint64_t call = 0;
  std::uint64_t arg = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
};

// Most base64 one part may carry (the bridge sends 1 MiB).
inline constexpr std::size_t kMaxPartText = 2u << 20;

// Most bytes a window holds at once for calls whose parts are still coming; a single message
// can carry no more than about 1.5 GiB (an engine string's longest, as base64).
inline constexpr std::uint64_t kMaxHeldBytes = std::uint64_t(1) << 30;

// A call's parts are dropped once no part of it has come for this long: the page gave it up.
inline constexpr std::int64_t kPartsIdleMicroseconds = std::int64_t(60) * 1000 * 1000;

// Accepts a part's header, as parse_bridge_message accepts a call's text; otherwise the refusal.
std::variant<BridgePart, std::string> parse_bridge_part(std::string_view sent_token, std::string_view header,
                                                        std::string_view token, std::string_view page_uri,
                                                        std::string_view app_origin);

// The parts a window holds, per call and argument, decoded as they arrive, until their call
// takes them. Every refusal also drops what the call had sent, so nothing refused stays held.
// `now` is a monotonic time in microseconds; parts left idle too long are dropped on the way.
class HeldParts {
 public:
  // Adds the decoded bytes of `part`; the refusal when it is not the next part of its argument
  // (or a first one), would carry more than its size, or would hold more than the window may.
  std::optional<std::string> receive(const BridgePart& part, const std::uint8_t* data, std::size_t size,
                                     std::int64_t now);
  // Gives byte argument `name` (at place `arg`) of call `call` the bytes of its parts, which
  // must be all of `size`; the refusal otherwise, the call's parts dropped.
  std::optional<std::string> take(BridgeMessage& msg, std::uint64_t call, std::uint64_t arg, const std::string& name,
                                   std::uint64_t size, std::int64_t now);
  // Drops whatever call `call` sent; whether it had sent anything.
  bool drop(std::uint64_t call);
  void clear();
  std::uint64_t held() const { return reserved_; }  // bytes held or promised, by the parts' sizes

 private:
  struct Held {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    std::uint64_t next = 0;  // the index of the part expected
    std::int64_t touched = 0;
  };
  void expire(std::int64_t now);
  void erase(std::map<std::pair<std::uint64_t, std::uint64_t>, Held>::iterator at);
  std::map<std::pair<std::uint64_t, std::uint64_t>, Held> calls_;  // (call id, argument place)
  std::uint64_t reserved_ = 0;
};

}  // namespace shell::gtk
