#pragma once
// What the program's window tests share: their steps, run one per tick of the program's
// event loop until all are done or the time is up; the list of files a drag source offers;
// and a screenshot of a window into the build folder.
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/context.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "tests/e2e/window_pointer.h"

namespace e2e {

// A step answers true once it is done; until then it is asked again at the next tick.
using Steps = std::vector<std::pair<std::string, std::function<bool()>>>;

struct StepRun {
  std::vector<std::string> done;
  std::string failure;
  std::optional<std::string> error;
};

// Builds the program from `builder` and runs it; `setup` runs first in the program's own
// start-up. The run ends when the last step is done or at `limit`, where `on_timeout` runs
// first (a screenshot of where it stopped, say).
inline StepRun run_steps(shell::Builder& builder, Steps& steps, std::function<void(shell::App&)> setup,
                         std::chrono::seconds limit, std::function<void()> on_timeout = {}) {
  StepRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  size_t current = 0;
  shell::App* app_ptr = nullptr;
  std::function<bool()> tick;
  builder.setup([&](shell::App& app) {
    setup(app);
    app_ptr = &app;
    tick = [&]() -> bool {
      if (std::chrono::steady_clock::now() > deadline) {
        run.failure = "timed out at: " + steps[current].first;
        if (on_timeout) on_timeout();
        app_ptr->exit();
        return false;
      }
      if (steps[current].second()) {
        run.done.push_back(steps[current].first);
        if (++current == steps.size()) {
          app_ptr->exit();
          return false;
        }
      }
      return true;
    };
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
          return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        &tick);
  });
  std::unique_ptr<shell::App> app = std::move(builder).build(lunvar::generate_context());
  run.error = shell::gtk::run(*app);
  return run;
}

}  // namespace e2e
