#pragma once
// Answers one request of the page on the app's own scheme from the embedded index.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/serve/asset_index.h"
#include "shell/serve/prepared_assets.h"

namespace shell::serve {

struct Response {
  int status = 200;  // 200; 404 only when even the start page is missing or damaged
  std::string content_type;
  std::vector<std::uint8_t> body;
  std::string key;  // the index key that was served, empty for 404
  // Deliberately no header list: these responses carry no security-policy header.
};

// request_path is the URI's path as sent (percent-encoded, without query or fragment),
// e.g. webkit_uri_scheme_request_get_path(). Never fails: unknown paths get the start page.
// `prepared`, when given, holds copies of the same index's files decompressed ahead.
Response serve_request(const AssetIndex& index, std::string_view request_path, PreparedAssets* prepared = nullptr);

// Whether serve_request(index, request_path, &prepared) would answer from a copy already made,
// without waiting or decompressing. Does not block.
bool is_prepared(const AssetIndex& index, std::string_view request_path, PreparedAssets& prepared);

}  // namespace shell::serve
