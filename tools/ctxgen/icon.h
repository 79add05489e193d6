#pragma once
// A PNG file -> raw RGBA pixels, for the default window icon.
#include <cstdint>
#include <string>

namespace ctxgen {

struct RgbaImage {
  std::string pixels;  // width * height * 4 bytes, rows top to bottom
  std::uint32_t width = 0, height = 0;
};

RgbaImage load_rgba(const std::string& png_path);  // throws std::runtime_error

}  // namespace ctxgen
