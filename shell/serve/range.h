#pragma once
// The pure part of the local-file protocol: the "range" header and what to answer for a
// file of a known size. The caller streams [offset, offset + length) of the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::serve {

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
};

enum class RangeKind {
  none,           // no header, a malformed one, or several ranges: answer with the whole file
  satisfiable,    // one range, clamped to the file
  unsatisfiable,  // starts at or past the end (or a zero-length suffix)
};

struct RangeResult {
  RangeKind kind = RangeKind::none;
  ByteRange range{0, 0};  // meaningful when satisfiable
};

// Parses "bytes=first-last", "bytes=first-" or "bytes=-suffix" against a file size.
RangeResult parse_range(std::string_view header, std::uint64_t file_size);

enum class FileOpen { ok, not_found, forbidden };

// Maps an errno from opening or stat-ing the file: EACCES/EPERM forbid, the rest is missing.
FileOpen file_open_from_errno(int error);

struct LocalFileResponse {
  int status = 200;  // 200, 206, 416, 404 or 403
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // bytes of the file to stream (0 for errors)
  // Lower-case names: "content-length", "accept-ranges", "content-range".
  std::vector<std::pair<std::string, std::string>> headers;
};

// Decides the answer for a file (size meaningful when open == ok) and the request's
// "range" header (nullopt when absent).
LocalFileResponse decide_local_file(FileOpen open, std::uint64_t file_size,
                                    std::optional<std::string_view> range_header);

}  // namespace shell::serve
