#include "shell/serve/perfect_hash.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>
#include <stdexcept>
#include <tuple>

namespace shell::serve {
namespace {

std::uint64_t fmix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ULL;

}  // namespace

KeyHashes hash_key(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = fmix(seed ^ (key.size() * golden));
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, key.data() + i, 8);
    h = fmix(h ^ chunk) + golden;
  }
  std::uint64_t tail = 0;
  for (std::size_t k = 0; i + k < key.size(); ++k) {
    tail |= std::uint64_t(static_cast<unsigned char>(key[i + k])) << (8 * k);
  }
  std::uint64_t a = fmix(h ^ tail ^ 0x5bd1e995ULL);
  std::uint64_t b = fmix(a + golden);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
}

std::uint32_t place_key(const KeyHashes& h, std::uint32_t d1, std::uint32_t d2, std::uint32_t entry_count) {
  std::uint64_t mixed = std::uint64_t(h.f1) + std::uint64_t(d1) * h.f2 + d2;
  return static_cast<std::uint32_t>(mixed % entry_count);
}

namespace {

// One attempt with a given hash key; false when some bucket cannot be placed.
bool try_build(const std::vector<std::string>& keys, std::uint64_t seed, PerfectHash& out) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  const std::uint32_t buckets = (n + 4) / 5;
  std::vector<KeyHashes> hashes;
  hashes.reserve(n);
  for (const auto& k : keys) hashes.push_back(hash_key(k, seed));

  std::vector<std::vector<std::uint32_t>> members(buckets);
  for (std::uint32_t i = 0; i < n; ++i) members[hashes[i].g % buckets].push_back(i);
  std::vector<std::uint32_t> order(buckets);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](auto a, auto b) { return members[a].size() > members[b].size(); });

  std::vector<bool> taken(n, false);
  out.hash_key = seed;
  out.displacements.assign(2 * std::size_t(buckets), 0);
  out.slot_of.assign(n, 0);
  std::vector<std::uint32_t> slots;
  for (auto bucket : order) {
    const auto& in = members[bucket];
    if (in.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        bool ok = true;
        for (auto i : in) {
          auto s = place_key(hashes[i], d1, d2, n);
          if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
            ok = false;
            break;
          }
          slots.push_back(s);
        }
        if (!ok) continue;
        for (std::size_t j = 0; j < in.size(); ++j) {
          taken[slots[j]] = true;
          out.slot_of[in[j]] = slots[j];
        }
        out.displacements[2 * bucket] = d1;
        out.displacements[2 * bucket + 1] = d2;
        placed = true;
      }
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
  if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) {
    throw std::invalid_argument("duplicate keys");
  }
  PerfectHash result;
  if (keys.empty()) return result;
  // Deterministic seeds, so the same folder always gives the same index.
  std::uint64_t seed = 0x6c756e766172ULL;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (try_build(keys, seed, result)) return result;
    seed = fmix(seed + golden);
  }
  throw std::runtime_error("no perfect hash found");
}

}  // namespace shell::serve
