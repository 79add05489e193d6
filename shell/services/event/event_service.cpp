// "plugin:event|...": the page keeps its own listeners (window.__WEFT__.listen), so the
// host side acknowledges listen/unlisten and relays emits from the page.
#include "shell/core/app.h"
#include "shell/services/services.h"

namespace shell::services {

Service event_service() {
  Service s{"event", {}, {}, {}, {}, {}};
  s.op("listen", sync_op([](Call&) -> Json { return nullptr; }));
  s.op("unlisten", sync_op([](Call&) -> Json { return nullptr; }));
  s.op("emit", sync_op([](Call& c) -> Json {
    c.app->emit(c.string_arg("event"), c.arg("payload"));
    return nullptr;
  }));
  s.op("emit_to", sync_op([](Call& c) -> Json {
    const Json& target = c.arg("target");
    std::string label = target.is_string() ? target.get<std::string>()
                        : target.is_object() ? target.value("label", "") : "";
    c.app->emit_to(label, c.string_arg("event"), c.arg("payload"));
    return nullptr;
  }));
  return s;
}

}  // namespace shell::services
