#pragma once
// An asset index built in memory from tests/fixtures/serve: every file of dist/ compressed,
// plus the already-stored (deliberately damaged) streams of damaged/, keyed without ".br".
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shell/serve/asset_index.h"
#include "shell/serve/brotli.h"
#include "shell/serve/perfect_hash.h"

namespace serve_test {

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path fixture_dir() { return SERVE_FIXTURE_DIR; }

// Key -> stored stream.
using Streams = std::map<std::string, std::vector<std::uint8_t>>;

inline Streams fixture_streams() {
  namespace fs = std::filesystem;
  Streams streams;
  const fs::path dist = fixture_dir() / "dist", damaged = fixture_dir() / "damaged";
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (e.is_regular_file()) {
      streams["/" + fs::relative(e.path(), dist).generic_string()] = shell::serve::brotli_encode(read_bytes(e.path()));
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(damaged)) {
    if (e.is_regular_file()) {
      std::string key = "/" + fs::relative(e.path(), damaged).generic_string();
      key.resize(key.size() - 3);
      streams[key] = read_bytes(e.path());
    }
  }
  return streams;
}

class OwnedIndex {
 public:
  explicit OwnedIndex(Streams streams) : streams_(std::move(streams)) {
    for (const auto& [key, _] : streams_) keys_.push_back(key);
    const auto hash = shell::serve::build_perfect_hash(keys_);
    displacements_ = hash.displacements;
    entries_.resize(keys_.size());
    std::size_t i = 0;
    for (const auto& [key, stream] : streams_) {
      entries_[hash.slot_of[i++]] = {key.data(), static_cast<std::uint32_t>(key.size()), stream.data(),
                                     static_cast<std::uint32_t>(stream.size())};
    }
    index_ = {hash.hash_key, displacements_.data(), static_cast<std::uint32_t>(displacements_.size() / 2),
              entries_.data(), static_cast<std::uint32_t>(entries_.size())};
  }
  OwnedIndex(const OwnedIndex&) = delete;
  OwnedIndex& operator=(const OwnedIndex&) = delete;

  const shell::serve::AssetIndex& index() const { return index_; }

 private:
  Streams streams_;
  std::vector<std::string> keys_;
  std::vector<std::uint32_t> displacements_;
  std::vector<shell::serve::AssetEntry> entries_;
  shell::serve::AssetIndex index_{};
};

}  // namespace serve_test
