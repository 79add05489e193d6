/*
 * Decompresses embedded files ahead of their requests and hands each prepared copy out once. The
 * preparing thread and the requests meet in a map of futures under one mutex: an entry appears
 * before its bytes exist, and taking it removes it.
 */
#include "shell/serve/prepared_assets.h"

#include <chrono>
#include <regex>

namespace shell::serve {

void PreparedAssets::prepare(const std::string& key, Bytes* keep_copy) {
  std::promise<Bytes> promise;
  {
    std::lock_guard lock(mutex_);
    if (taken_.contains(key) || ready_.contains(key) || !find_asset(index_, key)) {
      if (keep_copy) *keep_copy = lookup_asset(index_, key);
      return;
    }
    // Published before decompressing, so a take() arriving meanwhile waits for this result instead
    // of decoding the stream again.
    ready_.emplace(key, promise.get_future());
  }
  Bytes bytes = lookup_asset(index_, key);
  if (keep_copy) *keep_copy = bytes;
  promise.set_value(std::move(bytes));
}

void PreparedAssets::prepare_start_page() {
  Bytes page;
  prepare("/index.html", &page);
  if (!page) return;
  const std::string html(page->begin(), page->end());
  // src="/app.js" yields "/app.js"; "//host/x.js" does not match, as the second character may not
  // be a slash.
  static const std::regex named(R"re((?:src|href)="(/[^"/][^"]*)")re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), named); it != std::sregex_iterator(); ++it)
    prepare((*it)[1].str(), nullptr);
}

PreparedAssets::Bytes PreparedAssets::take(std::string_view key) {
  if (!find_asset(index_, key)) return std::nullopt;
  std::future<Bytes> prepared;
  {
    std::lock_guard lock(mutex_);
    // Recorded even when no copy exists, so a later prepare() skips the key.
    taken_.emplace(key);
    auto it = ready_.find(key);
    if (it == ready_.end()) return lookup_asset(index_, key);
    prepared = std::move(it->second);
    ready_.erase(it);
  }
  return prepared.get();
}

bool PreparedAssets::ready(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = ready_.find(key);
  return it != ready_.end() && it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::size_t PreparedAssets::held() {
  std::lock_guard lock(mutex_);
  return ready_.size();
}

}  // namespace shell::serve
