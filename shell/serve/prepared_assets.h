#pragma once
// Decompressed copies of the start page and the files it names, made on a thread while the
// window and its web engine start, so the first requests of a start do not wait for brotli.
// Each copy goes to its first request and is then dropped: later requests (a reload) decompress
// as before, and nothing stays held for the life of the process.
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/serve/asset_index.h"

namespace shell::serve {

class PreparedAssets {
 public:
  explicit PreparedAssets(const AssetIndex& index) : index_(index) {}

  // Decompresses "/index.html", then every "/..." file its src and href attributes name that the
  // index holds. Blocking: run it on a thread of its own. Call it once.
  void prepare_start_page();

  // The bytes of a key as lookup_asset gives them: the prepared copy (waiting while it is being
  // made), else decompressed now.
  std::optional<std::vector<std::uint8_t>> take(std::string_view key);

  // Whether the copy of `key` is made and not yet taken, so take() gives it at once.
  bool ready(std::string_view key);

  // Copies made (or being made) and not yet taken.
  std::size_t held();

 private:
  using Bytes = std::optional<std::vector<std::uint8_t>>;
  void prepare(const std::string& key, Bytes* keep_copy);

  const AssetIndex& index_;
  std::mutex mutex_;
  std::map<std::string, std::future<Bytes>, std::less<>> ready_;
  std::set<std::string, std::less<>> taken_;  // served already: not worth preparing any more
};

}  // namespace shell::serve
