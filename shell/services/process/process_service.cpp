// "plugin:process|restart": ends the event loop so the window state is saved and the
// database closed by their services' exit hooks, then, once main has returned and the
// program has cleaned up, starts the executable recorded at start-up in its place.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/core/app.h"
#include "shell/services/process/startup_executable.h"
#include "shell/services/services.h"

namespace shell::services {
namespace {

void restart_at_exit() {
  const std::string& path = startup_executable();
  reexecute(path);
  std::fprintf(stderr, "failed to restart %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace

Service process_service() {
  startup_executable();  // recorded now, before an update can replace the file
  Service s{"process", {}, {}, {}, {}, {}};
  s.op("restart", deferred_op([](Call& c) {
    const std::string& path = startup_executable();
    if (path.empty() || ::access(path.c_str(), X_OK) != 0) {
      c.reject("cannot restart: the executable " + (path.empty() ? std::string("path is unknown") : path + " cannot be run"));
      return;
    }
    static bool requested = false;
    if (!requested) {
      requested = true;
      std::atexit(restart_at_exit);
    }
    // The page goes with the process; its call is kept open rather than dropped, so it
    // never sees a rejection.
    (void)new Responder(c.responder);
    App& app = *c.app;
    for (Window* w : app.windows()) app.window_closing(*w);
    app.exit();
  }));
  return s;
}

}  // namespace shell::services
