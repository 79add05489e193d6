#pragma once
// The one step runner of the program's window tests: steps run one per tick of the program's
// event loop until all are done or the time is up.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/context.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "tests/e2e/loop_timer.h"
#include "tests/e2e/window_pointer.h"

namespace e2e {

// A step answers true once it is done; until then it is asked again at the next tick. One
// with a `limit` of its own fails when it is not done that long after it started.
struct Step {
  Step(std::string name, std::function<bool()> run, std::optional<std::chrono::milliseconds> limit = std::nullopt)
      : name(std::move(name)), run(std::move(run)), limit(limit) {}
  std::string name;
  std::function<bool()> run;
  std::optional<std::chrono::milliseconds> limit;
};
using Steps = std::vector<Step>;

inline std::vector<std::string> step_names(const Steps& steps, size_t count = size_t(-1)) {
  std::vector<std::string> names;
  for (size_t i = 0; i < steps.size() && i < count; ++i) names.push_back(steps[i].name);
  return names;
}

// A step that does `act` at its first tick and is done once `until` holds, asked from the
// next tick on; with `again_every`, it acts again every that many ticks while it does not.
inline std::function<bool()> act_then(std::function<void()> act, std::function<bool()> until, int again_every = 0) {
  auto ticks = std::make_shared<int>(0);
  return [ticks, act = std::move(act), until = std::move(until), again_every] {
    const int tick = (*ticks)++;
    if (tick > 0 && until()) return true;
    if (tick == 0 || (again_every > 0 && tick % again_every == 0)) act();
    return false;
  };
}

struct StepRun {
  std::vector<std::string> done;
  std::string failure;
  std::optional<std::string> error;
};

// Builds the program from `builder` and runs it; `setup` runs first in the program's own
// start-up. The run ends when the last step is done, when the program's window closes, or at
// `limit` (or a step's own), where `on_timeout` runs first (a screenshot of where it stopped,
// say).
inline StepRun run_steps(shell::Builder& builder, Steps& steps, std::function<void(shell::App&)> setup,
                         std::chrono::seconds limit, std::function<void()> on_timeout = {},
                         shell::Context context = lunvar::generate_context()) {
  using Clock = std::chrono::steady_clock;
  StepRun run;
  const auto deadline = Clock::now() + limit;
  auto step_started = Clock::now();
  size_t current = 0;
  shell::App* app_ptr = nullptr;
  LoopTimer ticks;  // goes with this run, however it ends
  builder.setup([&](shell::App& app) {
    setup(app);
    app_ptr = &app;
    step_started = Clock::now();
    ticks.start(100, [&]() -> bool {
      if (current >= steps.size()) {
        app_ptr->exit();
        return false;
      }
      const Step& step = steps[current];
      const auto now = Clock::now();
      if (now > deadline || (step.limit && now - step_started > *step.limit)) {
        run.failure = "timed out at: " + step.name;
        if (on_timeout) on_timeout();
        app_ptr->exit();
        return false;
      }
      if (step.run()) {
        run.done.push_back(step.name);
        step_started = Clock::now();
        if (++current == steps.size()) {
          app_ptr->exit();
          return false;
        }
      }
      return true;
    });
  });
  std::unique_ptr<shell::App> app = std::move(builder).build(std::move(context));
  run.error = shell::gtk::run(*app);
  ticks.stop();
  return run;
}

}  // namespace e2e
