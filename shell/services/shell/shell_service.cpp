// "plugin:shell|open": hands a path or address to the system's opener, only when the
// whole target matches the configured open scope.
#include <regex.h>

#include "shell/core/app.h"
#include "shell/core/spawn.h"
#include "shell/services/services.h"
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

Service shell_service() {
  Service s{"shell", {}, {}, {}, {}, {}};
  s.op("open", sync_op([](Call& c) -> Json {
    std::string target = c.string_arg("path");
    const Json& settings = c.app->config().plugins;
    std::string pattern;
    if (settings.contains("shell") && settings["shell"].is_object() && settings["shell"].contains("open") &&
        settings["shell"]["open"].is_string())
      pattern = settings["shell"]["open"].get<std::string>();
    if (auto refusal = check_open_target(pattern, target)) throw CommandError(*refusal);
    if (auto with = c.optional_string_arg("with"); with && !with->empty())
      throw CommandError(std::string("opening with a named program is not allowed"));
    if (auto err = spawn_detached("xdg-open", {target})) throw CommandError(err->to_string());
    return nullptr;
  }));
  return s;
}

}  // namespace shell::services
