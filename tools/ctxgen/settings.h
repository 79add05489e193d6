#pragma once
// Build settings substituted into the configuration: "${NAME}" inside any string.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace ctxgen {

using Settings = std::map<std::string, std::string>;

// The open scope: absolute local paths, and https addresses on the web domain or one
// sub-domain level of it.
std::string open_scope_pattern(const std::string& web_domain);

// Adds the settings derived from others (OPEN_SCOPE_PATTERN from SERVICE_WEB_DOMAIN).
void derive_settings(Settings& settings);

// Replaces every "${NAME}" in every string of `doc`; an unknown name is an error.
void substitute(nlohmann::json& doc, const Settings& settings);

}  // namespace ctxgen
