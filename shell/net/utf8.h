// UTF-8 helpers for text that comes from outside the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell::net {

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace shell::net
