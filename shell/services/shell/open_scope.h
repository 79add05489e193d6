#pragma once
// The open scope of the shell's open service: a regular expression the whole target must
// match before it is handed to the system. It is read as a POSIX extended expression; the
// configured pattern uses only the syntax that this and ECMAScript share.
#include <optional>
#include <string>

namespace shell::services {

// Null when `target` may be opened; otherwise the refusal text. An empty or malformed
// pattern admits nothing.
std::optional<std::string> check_open_target(const std::string& pattern, const std::string& target);

}  // namespace shell::services
