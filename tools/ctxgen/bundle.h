#pragma once
// The bundle configuration (config/bundle.json) -> C++ statements filling the shell's
// configuration records.
#include <string>

#include <nlohmann/json.hpp>

namespace ctxgen {

// Body of `shell::AppConfig app_config()`; throws std::runtime_error on a field of the
// wrong type or an unknown window field.
std::string app_config_body(const nlohmann::json& bundle);
// Body of `shell::PackageInfo package_info()`.
std::string package_info_body(const nlohmann::json& bundle);
// The app's own URI scheme.
std::string app_scheme(const nlohmann::json& bundle);
// The path (relative to the bundle) of the icon used as the default window icon.
std::string default_icon_path(const nlohmann::json& bundle);

}  // namespace ctxgen
