// The program as it ships (its services, commands, start-up hook and permission set) showing
// the dialogs' test page instead of the interface. Usage:
//   dialogs_e2e_app <page> <query>     e.g. index.html "scenario=restore&path=...&original=..."
// The page reports through "dialogs_probe_report"; the program prints that report on one line
// and exits, 0 when the report says ok.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/context.h"
#include "dialogs_pages.h"
#include "host/command_handler.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include "tests/e2e/preview_report.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <page> <query>\n", argv[0]);
    return 2;
  }
  shell::Context ctx = lunvar::generate_context(dialogs_pages());
  ctx.config.windows.at(0).url = std::string(argv[1]) + "?" + argv[2];

  std::optional<shell::Json> report;
  shell::Builder builder;
  host::register_services(builder);
  shell::CommandRegistry commands = host::host_commands();
  shell::App* app_ptr = nullptr;
  commands.add("dialogs_probe_report", shell::sync_op([&](shell::Call& call) -> shell::Json {
                 report = call.args;
                 g_idle_add(
                     [](gpointer app) -> gboolean {
                       static_cast<shell::App*>(app)->exit();
                       return G_SOURCE_REMOVE;
                     },
                     app_ptr);
                 return nullptr;
               }));
  builder.command_handler(commands.handler());
  builder.setup([&](shell::App& app) {
    host::startup_hook(app);
    app_ptr = &app;
    g_timeout_add_seconds(
        120,
        [](gpointer app) -> gboolean {
          std::fputs("the dialogs page did not report in time\n", stderr);
          static_cast<shell::App*>(app)->exit();
          return G_SOURCE_REMOVE;
        },
        &app);
  });

  std::unique_ptr<shell::App> app = std::move(builder).build(std::move(ctx));
  if (auto error = shell::gtk::run(*app)) {
    std::fprintf(stderr, "the program failed: %s\n", error->c_str());
    return 1;
  }
  if (!report) return 1;
  std::printf("%s%s\n", preview_e2e::kReportPrefix, report->dump().c_str());
  std::fflush(stdout);
  return report->value("ok", false) ? 0 : 1;
}
