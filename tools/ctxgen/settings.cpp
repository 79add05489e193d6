#include "settings.h"

#include <stdexcept>

namespace ctxgen {

std::string open_scope_pattern(const std::string& web_domain) {
  std::string escaped;
  for (char c : web_domain) {
    if (c == '.') escaped += "\\.";
    else escaped += c;
  }
  return "^(/.+|https://([a-z0-9-]+\\.)?" + escaped + "(/.*)?)$";
}

void derive_settings(Settings& settings) {
  auto domain = settings.find("SERVICE_WEB_DOMAIN");
  if (domain != settings.end()) settings["OPEN_SCOPE_PATTERN"] = open_scope_pattern(domain->second);
}

namespace {
std::string substitute_text(const std::string& text, const Settings& settings) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t start = text.find("${", pos);
    if (start == std::string::npos) break;
    std::size_t end = text.find('}', start);
    if (end == std::string::npos) break;
    std::string name = text.substr(start + 2, end - start - 2);
    auto it = settings.find(name);
    if (it == settings.end()) throw std::runtime_error("no value for the build setting " + name);
    out += text.substr(pos, start - pos) + it->second;
    pos = end + 1;
  }
  return out + text.substr(pos);
}
}  // namespace

void substitute(nlohmann::json& doc, const Settings& settings) {
  if (doc.is_string()) {
    doc = substitute_text(doc.get<std::string>(), settings);
  } else if (doc.is_array() || doc.is_object()) {
    for (auto& v : doc) substitute(v, settings);
  }
}

}  // namespace ctxgen
