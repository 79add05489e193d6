#pragma once
// Fetching the manifest and the archive: https only (redirects too), a size cap, an
// overall time limit and a minimum rate, and a stop flag checked while bytes arrive, so a
// slow or hostile host costs minutes at most and a download never holds up the end of the
// program or a restart.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace shell::services::updater {

// Bytes received since the last report, and the announced total when there is one.
using ProgressFn = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

// How long one fetch may take and how slowly its bytes may come (0: no limit).
struct FetchLimits {
  std::chrono::seconds overall{0};
  std::uint64_t min_bytes_per_second = 0;
  std::chrono::seconds min_rate_window{0};  // the rate is averaged over this long
};

struct FetchOptions {
  std::string ca_file;  // tests: the only certificates to trust
  std::string extra_certificate;  // PEM trusted beside the system's
  std::uint64_t max_bytes = 0;
  FetchLimits limits{};
  const std::atomic<bool>* stop = nullptr;
  ProgressFn progress;  // at most every 100 ms, and once at the end
};

// The body of a 2xx answer; throws UpdateError otherwise.
std::string fetch_https(const std::string& url, const FetchOptions& options);

}  // namespace shell::services::updater
