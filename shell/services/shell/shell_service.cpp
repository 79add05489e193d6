// "plugin:shell|open": hands a path or address to the system's opener, only when the
// whole target matches the configured open scope.
#include <regex>

#include "shell/core/app.h"
#include "shell/core/spawn.h"
#include "shell/services/services.h"
#include "shell/services/shell/open_scope.h"

namespace shell::services {

std::optional<std::string> check_open_target(const std::string& pattern, const std::string& target) {
  bool allowed = false;
  if (!pattern.empty()) {
    try {
      allowed = std::regex_match(target, std::regex(pattern, std::regex::ECMAScript));
    } catch (const std::regex_error&) {
      allowed = false;
    }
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
