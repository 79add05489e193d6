#pragma once
// A shell service: a named set of operations ("plugin:<name>|<op>") plus lifecycle hooks.
// Services are initialised in registration order; a service not built yet can be
// registered as a placeholder with a name and no operations.
#include <functional>
#include <map>
#include <string>

#include "shell/core/operation.h"

namespace shell {

class App;
class Window;

struct Service {
  std::string name;  // "fs", "sql", "window", ...
  std::map<std::string, Operation, std::less<>> operations;

  // After the context is taken, before any window exists (main thread).
  std::function<void(App&)> on_setup;
  // A window has been created and is not shown yet (main thread).
  std::function<void(App&, Window&)> on_window_created;
  // A window is about to close (main thread); it still has its geometry.
  std::function<void(App&, Window&)> on_window_close;
  // The event loop has ended.
  std::function<void(App&)> on_exit;

  Service& op(std::string operation, Operation o) {
    operations[std::move(operation)] = std::move(o);
    return *this;
  }
  static Service placeholder(std::string name) { return Service{std::move(name), {}, {}, {}, {}, {}}; }
};

}  // namespace shell
