#pragma once
// The read-only index of embedded interface files: a table of brotli streams addressed
// through a perfect hash, so a lookup costs one hash and one key comparison.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/serve/brotli.h"

namespace shell::serve {

struct AssetEntry {
  const char* key;  // "/index.html"; not NUL-terminated necessarily
  std::uint32_t key_length;
  const unsigned char* data;  // one brotli stream
  std::uint32_t data_length;
};

// Plain aggregate so a generated index is constant-initialised: no work at start-up.
struct AssetIndex {
  std::uint64_t hash_key;
  const std::uint32_t* displacements;  // bucket_count pairs (d1, d2)
  std::uint32_t bucket_count;
  const AssetEntry* entries;  // placed by the perfect hash
  std::uint32_t entry_count;
};

// The stored entry for a key (exact, case-sensitive), or nullptr.
const AssetEntry* find_asset(const AssetIndex& index, std::string_view key);

// The decompressed bytes of a key; absent when the key is unknown or its stream is damaged.
std::optional<std::vector<std::uint8_t>> lookup_asset(const AssetIndex& index, std::string_view key);

}  // namespace shell::serve
