// The open scope: which targets the shell's open service may hand to the system.
#include <regex.h>

#include "shell/services/shell/open_scope.h"

namespace shell::services {

std::optional<std::string> check_open_target(const std::string& pattern, const std::string& target) {
  // The C library's matcher runs in time and memory linear in the target and never
  // recurses per character, so no target, however long, can exhaust the main thread's
  // stack (a backtracking matcher does at a few tens of kilobytes). "." does not match a
  // line break, and the match must cover the whole target, as the anchors say.
  bool allowed = false;
  regex_t compiled;
  if (!pattern.empty() && target.find('\0') == std::string::npos &&
      ::regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NEWLINE) == 0) {
    regmatch_t whole{};
    allowed = ::regexec(&compiled, target.c_str(), 1, &whole, 0) == 0 && whole.rm_so == 0 &&
              static_cast<std::size_t>(whole.rm_eo) == target.size();
    ::regfree(&compiled);
  }
  if (allowed) return std::nullopt;
  return "Scoped command argument at position 0 was found, but failed regex validation " + pattern;
}

std::string open_scope_of(const Json& plugins) {
  if (plugins.contains("shell") && plugins["shell"].is_object() && plugins["shell"].contains("open") &&
      plugins["shell"]["open"].is_string())
    return plugins["shell"]["open"].get<std::string>();
  return {};
}

}  // namespace shell::services
