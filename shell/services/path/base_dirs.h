#pragma once
// The application's and the user's base directories by name ("AppConfig", "Download"),
// compared without regard to case, so file-system scope variables ("$APPCONFIG") use the
// same table.
#include <optional>
#include <string>
#include <string_view>

namespace shell::services::path {

std::optional<std::string> base_directory(std::string_view name, std::string_view identifier);

}  // namespace shell::services::path
