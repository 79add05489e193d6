// "plugin:sql|...": the SQL engine behind the bridge. Replies come from the engine's
// worker thread; the responder carries them to the page.
#include <memory>

#include "shell/core/app.h"
#include "shell/core/paths.h"
#include "shell/services/services.h"
#include "shell/services/sql/sql_engine.h"

namespace shell::services {
namespace {

struct SqlState {
  std::unique_ptr<sql::SqlEngine> engine;
};

Json values_of(const Call& c) {
  const Json& v = c.arg("values");
  if (v.is_null()) return Json::array();
  if (!v.is_array()) throw ArgError("values", std::string(c.command()), "expected a list");
  return v;
}

sql::SqlEngine::Done answer(const Call& c) {
  return [r = c.responder](Reply reply) { r.send(std::move(reply)); };
}

}  // namespace

Service sql_service() {
  auto state = std::make_shared<SqlState>();
  Service s{"sql", {}, {}, {}, {}, {}};
  s.on_setup = [state](App& app) {
    std::string id = app.config().identifier;
    state->engine = std::make_unique<sql::SqlEngine>([id] { return shell::paths::app_config_dir(id); });
  };
  s.on_exit = [state](App&) { state->engine.reset(); };
  auto engine = [state]() -> sql::SqlEngine& {
    if (!state->engine) throw CommandError(std::string("the SQL service is not running"));
    return *state->engine;
  };
  s.op("load", deferred_op([engine](Call& c) { engine().load(c.string_arg("db"), answer(c)); }));
  s.op("execute", deferred_op([engine](Call& c) {
    engine().execute(c.string_arg("db"), c.string_arg("query"), values_of(c), answer(c));
  }));
  s.op("select", deferred_op([engine](Call& c) {
    engine().select(c.string_arg("db"), c.string_arg("query"), values_of(c), answer(c));
  }));
  s.op("close", deferred_op([engine](Call& c) { engine().close(c.optional_string_arg("db"), answer(c)); }));
  return s;
}

}  // namespace shell::services
