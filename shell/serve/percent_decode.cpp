#include "shell/serve/percent_decode.h"

namespace shell::serve {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xbf; }

}  // namespace

std::string utf8_lossy(std::string_view s) {
  static constexpr char replacement[] = "\xef\xbf\xbd";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      out += s[i++];
      continue;
    }
    // Length and the allowed range of the second byte exclude overlongs and surrogates.
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) lo = 0xa0;
      if (lead == 0xed) hi = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) lo = 0x90;
      if (lead == 0xf4) hi = 0x8f;
    }
    // An invalid sequence is replaced once for its longest valid-looking prefix.
    std::size_t taken = 1;
    if (length != 0 && i + 1 < s.size()) {
      const auto second = static_cast<unsigned char>(s[i + 1]);
      if (second >= lo && second <= hi) {
        taken = 2;
        while (taken < length && i + taken < s.size() && continuation(static_cast<unsigned char>(s[i + taken]))) {
          ++taken;
        }
      }
    }
    if (length != 0 && taken == length) {
      out.append(s.substr(i, length));
    } else {
      out += replacement;
    }
    i += taken;
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return utf8_lossy(bytes);
}

}  // namespace shell::serve
