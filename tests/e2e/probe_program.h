#pragma once
// The program as it ships (its services, commands, start-up hook and permission set) with a
// test page in its window: runs it until the page calls the report command, or until the
// time limit, and gives back what the page reported.
#include <glib.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "tests/e2e/loop_timer.h"

namespace e2e {

// `more_commands` adds the page's other test commands; the app is set once the window runs.
// `before_run` sees the app once it is built, before its window opens.
inline std::optional<shell::Json> run_probe_program(
    shell::Context ctx, const std::string& report_command, int limit_s, const char* late_message,
    const std::function<void(shell::CommandRegistry&, shell::App*&)>& more_commands = {},
    const std::function<void(shell::App&)>& before_run = {}) {
  std::optional<shell::Json> report;
  shell::Builder builder;
  host::register_services(builder);
  shell::CommandRegistry commands = host::host_commands();
  shell::App* app_ptr = nullptr;
  // Both go with this run: a later run in the same process must not see them fire.
  LoopTimer end, late;
  commands.add(report_command, shell::sync_op([&](shell::Call& call) -> shell::Json {
                 report = call.args;
                 // Ends the program the way closing the window does, after this reply is sent.
                 end.start(0, [&] {
                   app_ptr->exit();
                   return false;
                 });
                 return nullptr;
               }));
  if (more_commands) more_commands(commands, app_ptr);
  builder.command_handler(commands.handler());
  builder.setup([&](shell::App& app) {
    host::startup_hook(app);
    app_ptr = &app;
    late.start(limit_s * 1000, [&] {
      std::fprintf(stderr, "%s\n", late_message);
      app_ptr->exit();
      return false;
    });
  });

  std::unique_ptr<shell::App> app = std::move(builder).build(std::move(ctx));
  if (before_run) before_run(*app);
  auto error = shell::gtk::run(*app);
  end.stop();
  late.stop();
  if (error) {
    std::fprintf(stderr, "the program failed: %s\n", error->c_str());
    return std::nullopt;
  }
  return report;
}

}  // namespace e2e
