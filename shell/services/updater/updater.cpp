#include "shell/services/updater/updater.h"

#include "shell/services/updater/minisign.h"
#include "shell/services/updater/release_archive.h"
#include "shell/services/updater/replace_file.h"
#include "shell/services/updater/update_error.h"

namespace shell::services::updater {
namespace {

// Offers are made on every check (hourly while an update waits); only the newest few
// stay addressable.
constexpr std::size_t kKeptOffers = 8;

// The signature says which version it was made for ("version:X.Y.Z" among the trusted
// comment's blank-separated tokens), so a validly signed older release cannot be offered
// under a newer version. The comment is covered by the global signature, which `verify`
// checks before anything is kept.
void require_signed_version(const Signature& signature, const std::string& version) {
  std::string_view rest = signature.trusted_comment;
  std::optional<std::string_view> signed_version;
  while (!rest.empty()) {
    auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    auto token = rest.substr(0, rest.find_first_of(" \t"));
    rest.remove_prefix(token.size());
    if (!token.starts_with("version:")) continue;
    token.remove_prefix(8);
    if (signed_version && *signed_version != token)
      throw UpdateError("the release's signature names two versions");
    signed_version = token;
  }
  if (!signed_version) throw UpdateError("the release's signature does not name its version");
  if (*signed_version != version)
    throw UpdateError("the release's signature is for version " + std::string(*signed_version) +
                      ", not for the offered " + version);
}

}  // namespace

Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {}

Updater::~Updater() = default;

std::string Updater::fetch(const std::string& url, std::uint64_t cap, const FetchLimits& limits,
                           const ProgressFn& progress) const {
  FetchOptions f;
  f.ca_file = options_.ca_file;
  f.extra_certificate = options_.extra_certificate;
  f.max_bytes = cap;
  f.limits = limits;
  f.stop = &stopped_;
  f.progress = progress;
  return fetch_https(url, f);
}

void Updater::stop() { stopped_ = true; }

std::optional<UpdateOffer> Updater::check() {
  if (options_.endpoints.empty()) throw UpdateError("no update endpoint is configured");
  auto current = parse_version(options_.current_version);
  if (!current) throw UpdateError("the running version is not a semantic version: " + options_.current_version);

  std::string last_error;
  for (const auto& endpoint : options_.endpoints) {
    Release release;
    try {
      release = parse_manifest(fetch(endpoint, options_.max_manifest_bytes, options_.manifest_limits, {}), options_.platform);
    } catch (const UpdateError& e) {
      last_error = e.what();
      continue;
    }
    if (compare(release.parsed_version, *current) <= 0) return std::nullopt;

    std::lock_guard lock(mutex_);
    UpdateOffer out{next_rid_++, release.version, options_.current_version, release.date, release.notes};
    offers_[out.rid] = std::move(release);
    while (offers_.size() > kKeptOffers) offers_.erase(offers_.begin());
    return out;
  }
  throw UpdateError(last_error);
}

Release Updater::offer(std::int64_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(rid);
  if (it == offers_.end()) throw UpdateError("no update with resource id " + std::to_string(rid));
  return it->second;
}

void Updater::download(std::int64_t rid, const ProgressFn& progress) {
  Release release = offer(rid);
  auto key = parse_public_key(options_.public_key);
  auto signature = parse_signature(release.signature);
  require_signed_version(signature, release.version);
  {
    // The same archive with the same signature was verified already: keep its bytes.
    std::lock_guard lock(mutex_);
    if (staged_ && staged_->url == release.url && staged_->signature == release.signature) {
      staged_->rid = rid;
      return;
    }
  }
  auto archive = std::make_shared<const std::string>(fetch(release.url, options_.max_archive_bytes, options_.archive_limits, progress));
  verify(*archive, signature, key);

  std::lock_guard lock(mutex_);
  // The bytes of a replaced download are freed here (unless an install still reads them).
  staged_ = Staged{rid, release.url, release.signature, std::move(archive)};
}

void Updater::install(std::int64_t rid) {
  std::unique_lock install_lock(install_mutex_, std::try_to_lock);
  if (!install_lock.owns_lock()) throw UpdateError("an update is already being installed");
  std::shared_ptr<const std::string> archive;
  {
    std::lock_guard lock(mutex_);
    if (!staged_ || staged_->rid != rid) throw UpdateError("the update has not been downloaded");
    archive = staged_->archive;
  }
  if (options_.target.empty()) throw UpdateError("the running executable is not known");
  std::string executable = extract_executable(*archive, options_.member, options_.max_executable_bytes);
  replace_file(options_.target, executable, 0755);
}

std::optional<std::int64_t> Updater::staged_rid() const {
  std::lock_guard lock(mutex_);
  return staged_ ? std::optional(staged_->rid) : std::nullopt;
}

std::size_t Updater::staged_bytes() const {
  std::lock_guard lock(mutex_);
  return staged_ ? staged_->archive->size() : 0;
}

}  // namespace shell::services::updater
