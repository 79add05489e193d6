#pragma once
#include <string>
#include <string_view>

namespace shell::serve {

// Decodes %XX escapes byte for byte (a "%" not followed by two hex digits stays as it is).
std::string percent_decode(std::string_view text);

// The same, then replaces invalid UTF-8 rather than refusing it.
std::string percent_decode_lossy(std::string_view text);

}  // namespace shell::serve
