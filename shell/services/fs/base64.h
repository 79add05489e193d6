#pragma once
// Standard base64 (RFC 4648, with padding): how file contents cross the bridge.
#include <optional>
#include <string>
#include <string_view>

namespace shell::services {

std::string base64_encode(std::string_view bytes);
// Strict: nullopt for characters outside the alphabet or a wrong length or padding.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace shell::services
