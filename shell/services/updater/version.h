#pragma once
// Semantic versions and their precedence (build metadata ignored).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::services::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;
};

// Accepts "1.2.3", "1.2.3-beta.2+build.5" and a leading "v"; nullopt for anything else.
std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as `a` is older than, as old as, or newer than `b`.
int compare(const Version& a, const Version& b);

}  // namespace shell::services::updater
