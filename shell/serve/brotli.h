#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace shell::serve {

// Decodes one complete brotli stream; absent on any damage, truncation or trailing bytes.
std::optional<std::vector<std::uint8_t>> brotli_decode(const unsigned char* data, std::size_t length);

// One brotli stream of the content (build time: assetgen, tests).
std::vector<std::uint8_t> brotli_encode(std::span<const std::uint8_t> content, int quality = 11);

}  // namespace shell::serve
