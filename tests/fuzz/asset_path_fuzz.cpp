// Percent-decoding and the local-file protocol's request path: a path it gives is absolute
// and free of NUL; the lossy decoding is valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/net/utf8.h"
#include "shell/serve/percent_decode.h"
#include "shell/services/asset/asset_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string path = shell::services::asset_path(input);
  if (!path.empty() && (path[0] != '/' || path.find('\0') != std::string::npos)) std::abort();
  if (shell::serve::percent_decode(input).size() > input.size()) std::abort();
  std::string lossy = shell::serve::percent_decode_lossy(input);
  if (shell::net::utf8_lossy(lossy) != lossy) std::abort();
  return 0;
}
