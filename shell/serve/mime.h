#pragma once
// Content types of served assets: recognised from leading bytes, else from the extension.
#include <cstdint>
#include <span>
#include <string_view>

namespace shell::serve {

// The type recognised from the content's leading bytes, or empty when none is.
std::string_view sniff_mime(std::span<const std::uint8_t> content);

// The type of a response for a request path and the content served for it.
std::string_view content_type_for(std::string_view request_path, std::span<const std::uint8_t> content);

}  // namespace shell::serve
