#pragma once
// The open scope of the shell's open service: a regular expression the whole target must
// match before it is handed to the system. It is read as a POSIX extended expression; the
// configured pattern uses only the syntax that this and ECMAScript share.
#include <optional>
#include <string>

#include "shell/core/json.h"

namespace shell::services {

// Null when `target` may be opened; otherwise the refusal text. An empty or malformed
// pattern admits nothing.
std::optional<std::string> check_open_target(const std::string& pattern, const std::string& target);

// The configured pattern among the services' settings; empty (admitting nothing) when none is.
std::string open_scope_of(const Json& plugins);

}  // namespace shell::services
