#pragma once
// The self-updater: reads the release manifest, downloads and verifies the archive it
// names, and replaces the executable with the one inside. Safe to call from several
// threads; at most one verified download is kept, so repeated checks do not add up.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/services/updater/fetch.h"
#include "shell/services/updater/manifest.h"

namespace shell::services::updater {

struct UpdaterOptions {
  std::vector<std::string> endpoints;  // manifest addresses, tried in order
  std::string public_key;              // base64 of the minisign public-key file
  std::string current_version;
  std::string target;                  // the executable an install replaces
  std::string platform = "linux-x86_64";
  std::string member = "lunvar";       // the executable's name inside the archive
  std::string ca_file;                 // tests: the only certificates to trust
  std::string extra_certificate;       // PEM trusted beside the system's (a development build's)
  std::uint64_t max_manifest_bytes = 1 << 20;
  std::uint64_t max_archive_bytes = 256ull << 20;
  std::uint64_t max_executable_bytes = 512ull << 20;
  // A manifest is a few hundred bytes: half a minute is plenty even on a poor link, and a
  // quarter of a minute under 1 KiB/s is a stalled host.
  FetchLimits manifest_limits{std::chrono::seconds(30), 1024, std::chrono::seconds(15)};
  // An archive is a few MiB (the compressed executable, about 4 MiB): ten minutes is enough
  // down to about 7 KiB/s and bounds a host that sends just above the minimum rate. Under
  // 1 KiB/s for half a minute is a stalled or dripping host, not a slow link.
  FetchLimits archive_limits{std::chrono::minutes(10), 1024, std::chrono::seconds(30)};
};

struct UpdateOffer {
  std::int64_t rid = 0;
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
};

class Updater {
 public:
  explicit Updater(UpdaterOptions options);
  ~Updater();

  // The newer release the manifest offers, or nullopt when it is not newer.
  std::optional<UpdateOffer> check();
  // Fetches and verifies the archive of offer `rid`; only verified bytes are kept.
  void download(std::int64_t rid, const ProgressFn& progress = {});
  // Replaces the target with the executable of the verified download of offer `rid`.
  void install(std::int64_t rid);

  // Ends running fetches and refuses new ones (the program is ending). Any thread.
  void stop();

  // The offer whose verified archive is held, if any, and the number of bytes held.
  std::optional<std::int64_t> staged_rid() const;
  std::size_t staged_bytes() const;

 private:
  struct Staged {
    std::int64_t rid;
    std::string url, signature;
    std::shared_ptr<const std::string> archive;
  };

  Release offer(std::int64_t rid) const;
  std::string fetch(const std::string& url, std::uint64_t cap, const FetchLimits& limits,
                    const ProgressFn& progress) const;

  UpdaterOptions options_;
  std::atomic<bool> stopped_{false};
  mutable std::mutex mutex_;
  std::int64_t next_rid_ = 1;
  std::map<std::int64_t, Release> offers_;
  std::optional<Staged> staged_;
  std::mutex install_mutex_;
};

}  // namespace shell::services::updater
