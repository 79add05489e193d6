#pragma once
#include <string>
#include <string_view>

namespace shell::gtk {

// The page's bridge: the global the interface calls, in the page's own script world.
std::string_view bridge_script_template();
std::string bridge_script();

// The bridge's channel to the host, run in the script world `kBridgeWorld`, with
// "{{WEFT_TOKEN}}" where the window's token goes.
inline constexpr const char* kBridgeWorld = "weft-bridge";
std::string_view bridge_channel_script_template();
// The channel script for one window.
std::string bridge_channel_script(const std::string& token);

}  // namespace shell::gtk
