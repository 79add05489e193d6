// A message posted to the bridge, as the page would send it, and the same text as an
// address a frame is about to load.
#include <cstdint>
#include <string_view>

#include "shell/core/json_text.h"
#include "shell/gtk/bridge_message.h"
#include "shell/gtk/bridge_script.h"
#include "shell/services/fs/base64.h"

namespace shell::gtk {
// The injected script is not needed here.
std::string_view bridge_script_template() { return {}; }
std::string_view bridge_channel_script_template() { return {}; }
}  // namespace shell::gtk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The message's elements after the text, as many as the first byte says; each holds the
  // base64 text after the input's first NUL byte, decoded as the host does where the engine cannot.
  const std::size_t parts = size ? data[0] % 3 : 0;
  const auto nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string_view part = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);
  auto parsed =
      shell::gtk::parse_bridge_message("t0k", text, "t0k", "lunvar://localhost/index.html", "lunvar://localhost", parts);
  if (auto* msg = std::get_if<shell::gtk::BridgeMessage>(&parsed)) {
    if (msg->bytes.size() != parts) std::abort();
    for (const auto& name : msg->bytes) {
      if (shell::gtk::set_byte_argument(*msg, name, part)) continue;
      const auto& bytes = msg->args[name].get_binary();
      std::string_view decoded(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (shell::services::base64_decode(shell::services::base64_encode(decoded)) != std::string(decoded)) std::abort();
    }
    shell::Json copy = msg->args;  // what the services do with the arguments
    (void)copy.dump();
  }
  // The bridge's reader agrees with the JSON type's own parser on every text it accepts or refuses
  // (that parser ends a text at a NUL byte, which the bridge's texts never hold).
  if (input.find('\0') == std::string_view::npos) {
    auto fast = shell::parse_json_text(input, 512);
    shell::Json slow = shell::Json::parse(input, nullptr, false);
    if (auto* value = std::get_if<shell::Json>(&fast)) {
      if (slow.is_discarded() || value->dump() != slow.dump()) std::abort();
    } else if (std::get<shell::JsonTextError>(fast) == shell::JsonTextError::syntax && !slow.is_discarded()) {
      std::abort();
    }
  }
  // The same text as a part's header.
  (void)shell::gtk::parse_bridge_part("t0k", text, "t0k", "lunvar://localhost/", "lunvar://localhost");
  // The input as parts, calls and idle time for the held parts: four bytes a step. A call takes
  // only bytes that all arrived, and whatever is refused or taken is no longer held.
  shell::gtk::HeldParts held;
  std::int64_t now = 0;
  static const std::uint8_t filler[16] = {};
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    const std::uint8_t* step = data + at;
    const std::uint64_t call = step[0] % 3, arg = step[1] % 2, index = step[2] % 4, whole = 1 + step[3] % 8;
    switch ((step[0] >> 4) % 4) {
      case 0:
        // An accepted part holds at least its own bytes.
        if (!held.receive({call, arg, index, whole}, filler, 1 + (step[1] >> 4) % 4, now) && held.held() < whole)
          std::abort();
        break;
      case 1: {
        shell::gtk::BridgeMessage msg;
        msg.args = shell::Json::object();
        if (!held.take(msg, call, arg, "data", whole, now) && msg.args["data"].get_binary().size() != whole)
          std::abort();
        break;
      }
      case 2:
        held.drop(call);
        if (held.drop(call)) std::abort();
        break;
      default:
        now += std::int64_t(step[1]) * shell::gtk::kPartsIdleMicroseconds / 64;
    }
    if (held.held() > shell::gtk::kMaxHeldBytes) std::abort();
  }
  held.clear();
  if (held.held() != 0) std::abort();
  auto verdict = shell::gtk::navigation_verdict(input, "lunvar://localhost");
  if (verdict == shell::gtk::Navigation::stay && !input.starts_with("lunvar://localhost") &&
      !input.starts_with("about:") && !input.starts_with("blob:lunvar://localhost"))
    std::abort();  // only the app's own documents are shown
  return 0;
}
