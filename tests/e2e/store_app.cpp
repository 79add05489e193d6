// The program as it ships (its services, commands, start-up hook and permission set) showing
// a test page instead of the interface. Usage: <app> <phase> [<query> [<kill>]].
// Prints the page's report on one line and exits 0 once the page has reported, 1 on failure.
// <kill> ("N:before", "N:during:US" or "N:after", see probe_kill.h) kills the program with
// SIGKILL at its Nth file or SQL operation.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/context.h"
#include PROBE_PAGE_ASSETS_HEADER
#include "probe_kill.h"
#include "store_run.h"
#include "tests/e2e/probe_program.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <phase> [<query> [<kill>]]\n", argv[0]);
    return 2;
  }
  const std::string phase = argv[1];
  const std::string query = argc > 2 ? argv[2] : "";
  const int limit_s = std::getenv("STORE_E2E_LIMIT_S") ? std::atoi(std::getenv("STORE_E2E_LIMIT_S")) : 60;
  const probe::KillPlan kill = probe::parse_kill(argc > 3 ? argv[3] : "");

  shell::Context ctx = lunvar::generate_context(PROBE_PAGE_ASSETS());
  // The query goes through as given; the page reads only the keys it knows.
  ctx.config.windows.at(0).url = "index.html?phase=" + phase + query;

  std::optional<shell::Json> report =
      e2e::run_probe_program(std::move(ctx), "store_probe_report", limit_s, "the test page did not report in time", {},
                             [&](shell::App& app) { probe::count_operations(app, kill); });
  if (!report) return 1;
  (*report)["operations"] = probe::operations_counted();
  std::printf("%s%s\n", store_e2e::kReportPrefix, report->dump().c_str());
  std::fflush(stdout);
  return report->value("ok", false) ? 0 : 1;
}
