#include "shell/serve/mime.h"

#include <algorithm>
#include <cstring>

namespace shell::serve {
namespace {

bool starts_with(std::span<const std::uint8_t> c, std::size_t at, std::string_view magic) {
  return c.size() >= at + magic.size() && std::memcmp(c.data() + at, magic.data(), magic.size()) == 0;
}

bool contains_within(std::span<const std::uint8_t> c, std::size_t limit, std::string_view needle) {
  const std::size_t end = std::min(c.size(), limit);
  for (std::size_t i = 0; i + needle.size() <= end; ++i) {
    if (std::memcmp(c.data() + i, needle.data(), needle.size()) == 0) return true;
  }
  return false;
}

using namespace std::string_view_literals;

// ISO base-media files ("....ftyp" + brand).
std::string_view sniff_ftyp(std::span<const std::uint8_t> c) {
  if (!starts_with(c, 4, "ftyp")) return {};
  if (starts_with(c, 8, "avif") || starts_with(c, 8, "avis")) return "image/avif";
  if (starts_with(c, 8, "heic") || starts_with(c, 8, "heix")) return "image/heic";
  if (starts_with(c, 8, "qt  ")) return "video/quicktime";
  if (starts_with(c, 8, "M4A ")) return "audio/mp4";
  if (c.size() >= 12) return "video/mp4";
  return {};
}

}  // namespace

std::string_view sniff_mime(std::span<const std::uint8_t> c) {
  if (starts_with(c, 0, "\0asm"sv)) return "application/wasm";
  if (starts_with(c, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(c, 0, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with(c, 0, "GIF87a") || starts_with(c, 0, "GIF89a")) return "image/gif";
  if (starts_with(c, 0, "RIFF")) {
    if (starts_with(c, 8, "WEBP")) return "image/webp";
    if (starts_with(c, 8, "WAVE")) return "audio/wav";
    if (starts_with(c, 8, "AVI ")) return "video/x-msvideo";
  }
  // "BM" alone is too weak: also require the header's reserved words to be zero.
  if (starts_with(c, 0, "BM") && c.size() >= 14 && starts_with(c, 6, "\0\0\0\0"sv)) return "image/bmp";
  if (starts_with(c, 0, "\0\0\1\0"sv) && c.size() >= 6 && (c[4] | c[5]) != 0) return "image/vnd.microsoft.icon";
  if (starts_with(c, 0, "II*\0"sv) || starts_with(c, 0, "MM\0*"sv)) return "image/tiff";
  if (starts_with(c, 0, "%PDF-")) return "application/pdf";
  if (starts_with(c, 0, "PK\3\4"sv)) return "application/zip";
  if (starts_with(c, 0, "\x1f\x8b\x08"sv)) return "application/gzip";
  if (starts_with(c, 0, "7z\xbc\xaf\x27\x1c"sv)) return "application/x-7z-compressed";
  if (starts_with(c, 0, "wOFF")) return "font/woff";
  if (starts_with(c, 0, "wOF2")) return "font/woff2";
  if (starts_with(c, 0, "\0\1\0\0\0"sv)) return "font/ttf";
  if (starts_with(c, 0, "OTTO")) return "font/otf";
  if (starts_with(c, 0, "OggS")) return "audio/ogg";
  if (starts_with(c, 0, "fLaC")) return "audio/flac";
  if (starts_with(c, 0, "ID3")) return "audio/mpeg";
  if (starts_with(c, 0, "\x1a\x45\xdf\xa3"sv)) {
    return contains_within(c, 64, "webm") ? "video/webm" : "video/x-matroska";
  }
  return sniff_ftyp(c);
}

std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> content) {
  if (path.ends_with(".svg")) return "image/svg+xml";
  const std::string_view sniffed = sniff_mime(content);
  if (!sniffed.empty() && sniffed != "text/plain") return sniffed;

  const std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "html") return "text/html";
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "csv") return "text/csv";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "txt") return "text/plain";
  if (ext == "bin") return "application/octet-stream";
  return "text/html";
}

}  // namespace shell::serve
