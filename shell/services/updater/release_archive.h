#pragma once
// The release archive: a gzip-compressed tar whose only member is the executable.
// Absolute paths, ".." components, links and any other member are refused, so the
// archive can never write anywhere but the one file it is meant to replace.
#include <cstddef>
#include <string>
#include <string_view>

namespace shell::services::updater {

// Inflates a gzip stream; throws UpdateError when it is damaged, truncated or would
// grow beyond `max_size` bytes.
std::string gunzip(std::string_view compressed, std::size_t max_size);

// The bytes of `member` ("lunvar", also accepted as "./lunvar") from an uncompressed tar.
// Pax extended headers are read (their name and size replace the next header's), and the
// "./" folder entry that packing a folder writes is passed over.
std::string tar_single_member(std::string_view tar, std::string_view member);

// Both steps.
std::string extract_executable(std::string_view archive, std::string_view member, std::size_t max_size);

}  // namespace shell::services::updater
