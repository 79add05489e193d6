#include "shell/serve/serve_request.h"

#include <array>
#include <utility>

#include "shell/net/utf8.h"
#include "shell/serve/mime.h"
#include "shell/serve/percent_decode.h"

namespace shell::serve {

namespace {

// The request's path, decoded, and the index keys it may name, in the order they are tried.
std::pair<std::string, std::array<std::string, 4>> candidate_keys(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode_lossy(request_path);
  const std::string name = path.empty() ? "index.html" : path.starts_with('/') ? path.substr(1) : path;
  return {std::move(path), {"/" + name, "/" + name + ".html", "/" + name + "/index.html", "/index.html"}};
}

}  // namespace

bool is_prepared(const AssetIndex& index, std::string_view request_path, PreparedAssets& prepared) {
  for (const auto& key : candidate_keys(request_path).second)
    if (find_asset(index, key)) return prepared.ready(key);
  return false;
}

Response serve_request(const AssetIndex& index, std::string_view request_path, PreparedAssets* prepared) {
  const auto [path, candidates] = candidate_keys(request_path);

  Response response;
  for (const auto& candidate : candidates) {
    std::string key = candidate;
    if (auto bytes = prepared ? prepared->take(key) : lookup_asset(index, key)) {
      response.body = std::move(*bytes);
      response.key = std::move(key);
      break;
    }
  }
  if (response.key.empty()) {
    // Only a build without a readable start page gets here.
    response.status = 404;
    response.content_type = "text/html";
    return response;
  }
  if (response.key.ends_with(".html")) {
    const std::string text =
        shell::net::utf8_lossy({reinterpret_cast<const char*>(response.body.data()), response.body.size()});
    response.body.assign(text.begin(), text.end());
  }
  response.content_type = content_type_for(path, response.body);
  return response;
}

}  // namespace shell::serve
