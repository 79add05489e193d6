#pragma once
// The one JSON type of the shell: arguments, results and configuration documents.
#include <nlohmann/json.hpp>

namespace shell {
using Json = nlohmann::json;
}  // namespace shell
