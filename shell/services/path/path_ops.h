#pragma once
// POSIX path arithmetic as the interface's path bindings expect it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::services::path {

// Folds ".", ".." and repeated "/"; keeps a trailing "/" and leading ".." of relative
// paths; "" becomes ".".
std::string normalize(std::string_view p);
std::string join(const std::vector<std::string>& parts);
// Absolute from the last absolute part (or the working directory), normalised.
std::string resolve(const std::vector<std::string>& parts);
bool is_absolute(std::string_view p);
std::optional<std::string> dirname(std::string_view p);   // nullopt: no parent
std::optional<std::string> basename(std::string_view p);  // nullopt: no final name
std::optional<std::string> extname(std::string_view p);   // without the dot; nullopt: none

}  // namespace shell::services::path
