// "plugin:shell|open": hands a path or address to the system's opener, only when the
// whole target matches the configured open scope.
#include "shell/core/app.h"
#include "shell/core/spawn.h"
#include "shell/services/services.h"
#include "shell/services/shell/open_scope.h"

namespace shell::services {

Service shell_service() {
  Service s{"shell", {}, {}, {}, {}, {}};
  s.op("open", sync_op([](Call& c) -> Json {
    std::string target = c.string_arg("path");
    if (auto refusal = check_open_target(open_scope_of(c.app->config().plugins), target)) throw CommandError(*refusal);
    if (auto with = c.optional_string_arg("with"); with && !with->empty())
      throw CommandError(std::string("opening with a named program is not allowed"));
    if (auto err = spawn_detached("xdg-open", {target})) throw CommandError(err->to_string());
    return nullptr;
  }));
  return s;
}

}  // namespace shell::services
