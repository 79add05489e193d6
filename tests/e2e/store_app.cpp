// The program as it ships (its services, commands, start-up hook and permission set) showing
// a test page instead of the interface. Usage: <app> <phase> [<query> [<kill>]].
// Prints the page's report on one line and exits 0 once the page has reported, 1 on failure.
// <kill> ("N:before" or "N:after") kills the program with SIGKILL at its Nth file or SQL
// operation, before it starts or once it is done but not yet answered.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/context.h"
#include "host/command_handler.h"
#include "host/services.h"
#include "host/startup_hook.h"
#include "shell/core/app.h"
#include "shell/gtk/gtk_app.h"
#include PROBE_PAGE_ASSETS_HEADER
#include "probe_kill.h"
#include "store_run.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <phase> [<query> [<kill>]]\n", argv[0]);
    return 2;
  }
  const std::string phase = argv[1];
  const std::string query = argc > 2 ? argv[2] : "";
  const int limit_s = std::getenv("STORE_E2E_LIMIT_S") ? std::atoi(std::getenv("STORE_E2E_LIMIT_S")) : 60;

  shell::Context ctx = lunvar::generate_context(PROBE_PAGE_ASSETS());
  // The query goes through as given; the page reads only the keys it knows.
  ctx.config.windows.at(0).url = "index.html?phase=" + phase + query;

  std::optional<shell::Json> report;
  shell::Builder builder;
  host::register_services(builder);
  shell::CommandRegistry commands = host::host_commands();
  shell::App* app_ptr = nullptr;
  commands.add("store_probe_report", shell::sync_op([&](shell::Call& call) -> shell::Json {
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
  builder.command_handler(commands.handler());
  builder.setup([&](shell::App& app) {
    host::startup_hook(app);
    app_ptr = &app;
    g_timeout_add_seconds(
        limit_s,
        [](gpointer app) -> gboolean {
          std::fputs("the test page did not report in time\n", stderr);
          static_cast<shell::App*>(app)->exit();
          return G_SOURCE_REMOVE;
        },
        &app);
  });

  std::unique_ptr<shell::App> app = std::move(builder).build(std::move(ctx));
  const probe::KillPlan kill = probe::parse_kill(argc > 3 ? argv[3] : "");
  probe::count_operations(*app, kill);
  if (auto error = shell::gtk::run(*app)) {
    std::fprintf(stderr, "the program failed: %s\n", error->c_str());
    return 1;
  }
  if (!report) return 1;
  (*report)["operations"] = probe::operations_counted();
  std::printf("%s%s\n", store_e2e::kReportPrefix, report->dump().c_str());
  std::fflush(stdout);
  return report->value("ok", false) ? 0 : 1;
}
