#pragma once
// The local-file ("asset") protocol: asset://localhost/<percent-encoded absolute path>
// answers with the file's bytes, whole (200) or the requested range (206), streamed from
// the open file rather than read into memory.
#include <string>

#include "shell/core/context.h"

namespace shell::services {

// The absolute path an asset address names, or empty when it names none.
std::string asset_path(std::string_view request_path);

// `origin` is the app's own origin, the one page allowed to read the answers.
SchemeHandler asset_protocol(std::string origin, AssetProtocolConfig scope);

}  // namespace shell::services
