#pragma once
// The release manifest served at the update endpoint:
//   {"version", "date"?, "notes"?, "platforms": {"linux-x86_64": {"url", "signature"}}}
// where "signature" is the base64 of the archive's whole ".minisig" file.
#include <optional>
#include <string>
#include <string_view>

#include "shell/services/updater/version.h"

namespace shell::services::updater {

struct Release {
  std::string version;
  Version parsed_version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  std::string url;        // https only
  std::string signature;  // base64 of the .minisig file, checked to parse
};

// Throws UpdateError for text that is not JSON, a missing field, no entry for `platform`,
// a url that is not https or a signature that does not parse.
Release parse_manifest(std::string_view json_text, std::string_view platform);

// Throws UpdateError unless `url` is an absolute https address.
void require_https(std::string_view url, std::string_view what);

}  // namespace shell::services::updater
