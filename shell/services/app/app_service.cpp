// "plugin:app|...": facts about the application, answered from the context.
#include "shell/core/app.h"
#include "shell/services/services.h"

namespace shell::services {

// The version of this shell library, reported beside the application's own.
inline constexpr const char* kShellVersion = "1.0.0";

Service app_service() {
  Service s{"app", {}, {}, {}, {}, {}};
  s.op("name", sync_op([](Call& c) -> Json { return c.app->config().product_name; }));
  s.op("version", sync_op([](Call& c) -> Json { return c.app->config().version; }));
  s.op("identifier", sync_op([](Call& c) -> Json { return c.app->config().identifier; }));
  s.op("weft_version", sync_op([](Call&) -> Json { return kShellVersion; }));
  s.op("bundle_type", sync_op([](Call&) -> Json { return nullptr; }));
  s.op("supports_multiple_windows", sync_op([](Call&) -> Json { return true; }));
  // Listeners live in the page's script; the host only acknowledges them.
  s.op("register_listener", sync_op([](Call&) -> Json { return nullptr; }));
  s.op("remove_listener", sync_op([](Call&) -> Json { return nullptr; }));
  return s;
}

}  // namespace shell::services
