#pragma once
// The perfect hash of the asset index: keys hash into buckets of about five; each bucket's
// displacement pair (d1, d2) places its keys at f1 + d1 * f2 + d2 (mod n) without collision.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell::serve {

struct KeyHashes {
  std::uint32_t g, f1, f2;
};

KeyHashes hash_key(std::string_view key, std::uint64_t hash_key);

// Slot of a key among entry_count slots.
std::uint32_t place_key(const KeyHashes& h, std::uint32_t d1, std::uint32_t d2, std::uint32_t entry_count);

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<std::uint32_t> displacements;  // pairs
  std::vector<std::uint32_t> slot_of;        // slot_of[i] = slot of keys[i]
};

// Build-time: finds a hash key and displacements for distinct keys.
PerfectHash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace shell::serve
