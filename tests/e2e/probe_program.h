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
  commands.add(report_command, shell::sync_op([&](shell::Call& call) -> shell::Json {
                 report = call.args;
                 // Ends the program the way closing the window does, after this reply is sent.
                 g_idle_add(
                     [](gpointer app) -> gboolean {
                       static_cast<shell::App*>(app)->exit();
                       return G_SOURCE_REMOVE;
                     },
                     app_ptr);
                 return nullptr;
               }));
  if (more_commands) more_commands(commands, app_ptr);
  builder.command_handler(commands.handler());
  struct Late {
    shell::App* app;
    const char* message;
  } late{nullptr, late_message};
  builder.setup([&](shell::App& app) {
    host::startup_hook(app);
    app_ptr = &app;
    late.app = &app;
    g_timeout_add_seconds(
        limit_s,
        [](gpointer data) -> gboolean {
          auto* l = static_cast<Late*>(data);
          std::fprintf(stderr, "%s\n", l->message);
          l->app->exit();
          return G_SOURCE_REMOVE;
        },
        &late);
  });

  std::unique_ptr<shell::App> app = std::move(builder).build(std::move(ctx));
  if (before_run) before_run(*app);
  if (auto error = shell::gtk::run(*app)) {
    std::fprintf(stderr, "the program failed: %s\n", error->c_str());
    return std::nullopt;
  }
  return report;
}

}  // namespace e2e
