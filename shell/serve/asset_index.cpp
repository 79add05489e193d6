#include "shell/serve/asset_index.h"

#include <cstring>

#include "shell/serve/perfect_hash.h"

namespace shell::serve {

const AssetEntry* find_asset(const AssetIndex& index, std::string_view key) {
  if (index.entry_count == 0 || index.bucket_count == 0) return nullptr;
  const KeyHashes h = hash_key(key, index.hash_key);
  const std::uint32_t bucket = h.g % index.bucket_count;
  const std::uint32_t slot = place_key(h, index.displacements[2 * bucket], index.displacements[2 * bucket + 1],
                                       index.entry_count);
  const AssetEntry& e = index.entries[slot];
  if (e.key_length != key.size() || std::memcmp(e.key, key.data(), key.size()) != 0) return nullptr;
  return &e;
}

std::optional<std::vector<std::uint8_t>> lookup_asset(const AssetIndex& index, std::string_view key) {
  const AssetEntry* e = find_asset(index, key);
  if (!e) return std::nullopt;
  return brotli_decode(e->data, e->data_length);
}

}  // namespace shell::serve
