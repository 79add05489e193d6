#pragma once
#include <string>
#include <string_view>

namespace shell::gtk {

// The injected bridge script, with "{{WEFT_TOKEN}}" where the window's token goes.
std::string_view bridge_script_template();
// The script for one window.
std::string bridge_script(const std::string& token);

}  // namespace shell::gtk
