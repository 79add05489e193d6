#pragma once
// Fetching the manifest and the archive: https only (redirects too), a size cap, a
// stall limit, and a stop flag checked while bytes arrive, so a download never holds
// up the end of the program or a restart.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace shell::services::updater {

// Bytes received since the last report, and the announced total when there is one.
using ProgressFn = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

struct FetchOptions {
  std::string ca_file;  // tests: the only certificates to trust
  std::string extra_certificate;  // PEM trusted beside the system's
  std::uint64_t max_bytes = 0;
  long stall_seconds = 60;  // fail when no byte arrives for this long
  const std::atomic<bool>* stop = nullptr;
  ProgressFn progress;  // at most every 100 ms, and once at the end
};

// The body of a 2xx answer; throws UpdateError otherwise.
std::string fetch_https(const std::string& url, const FetchOptions& options);

}  // namespace shell::services::updater
